#include "kit/ui/TextInput.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "kit/core/Text.h"
#include "kit/ui/GestureRecognizer.h"

namespace kit {

namespace {

// Grapheme boundaries of a UTF-16 text (ICU's character break iterator), always including 0
// and the length.
std::vector<size_t> graphemeBoundaries(const std::u16string& text) {
  std::vector<size_t> out{0};
  if (text.empty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.data()),
                                 static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status) || !it) {
    // No break data: fall back to code points, which at least keeps surrogate pairs whole.
    for (size_t i = 0; i < text.size();) {
      bool pair =
          i + 1 < text.size() && (text[i] & 0xFC00) == 0xD800 && (text[i + 1] & 0xFC00) == 0xDC00;
      i += pair ? 2 : 1;
      out.push_back(i);
    }
    return out;
  }
  std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> guard(it, ubrk_close);
  for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it))
    out.push_back(static_cast<size_t>(b));
  if (out.back() != text.size()) out.push_back(text.size());
  return out;
}

// Moves an offset that falls inside a surrogate pair to the pair's start, and into the text.
size_t snap(std::string_view text, size_t offset16) {
  return utf16Length(text.substr(0, utf16ToUtf8Offset(text, offset16)));
}

}  // namespace

size_t previousGraphemeBoundary(std::string_view text, size_t offset16) {
  auto bounds = graphemeBoundaries(toUtf16(text));
  size_t prev = 0;
  for (size_t b : bounds) {
    if (b >= offset16) break;
    prev = b;
  }
  return prev;
}

size_t nextGraphemeBoundary(std::string_view text, size_t offset16) {
  auto bounds = graphemeBoundaries(toUtf16(text));
  for (size_t b : bounds)
    if (b > offset16) return b;
  return bounds.back();
}

size_t graphemeCount(std::string_view text) {
  return graphemeBoundaries(toUtf16(text)).size() - 1;
}

bool isOtherViewsSingleTap(const GestureRecognizer* recognizer, const View* input) {
  if (recognizer->view() == input) return false;
  auto* tap = dynamic_cast<const TapGestureRecognizer*>(recognizer);
  return tap && tap->numberOfTapsRequired == 1 && tap->numberOfTouchesRequired == 1;
}

// --- TextEditBuffer ---

TextRange TextEditBuffer::clamp(TextRange range) const {
  size_t start = snap(text_.string(), std::min(range.location, text_.length()));
  size_t end = snap(text_.string(),
                    std::min(text_.length(), std::max(start, range.location + range.length)));
  return {start, std::max(start, end) - start};
}

void TextEditBuffer::setText(AttributedString text) {
  text_ = std::move(text);
  marked_.reset();
  selection_ = {text_.length(), 0};
}

void TextEditBuffer::setSelection(TextRange range) {
  selection_ = clamp(range);
}

std::string TextEditBuffer::markedString() const {
  if (!marked_) return {};
  return utf16Substring(text_.string(), marked_->location, marked_->length);
}

std::string TextEditBuffer::markedStringLessLastCharacter() const {
  std::string m = markedString();
  return utf16Prefix(m, previousGraphemeBoundary(m, utf16Length(m)));
}

TextRange TextEditBuffer::deletionRange() const {
  if (selection_.length > 0) return selection_;
  size_t caret = selection_.location;
  if (caret == 0) return {0, 0};
  size_t prev = previousGraphemeBoundary(text_.string(), caret);
  return {prev, caret - prev};
}

void TextEditBuffer::replace(TextRange range, const std::string& text) {
  range = clamp(range);
  text_.replace(range, text);
  marked_.reset();
  selection_ = {range.location + utf16Length(text), 0};
}

void TextEditBuffer::setMarked(const std::string& text) {
  TextRange range = clamp(replacementRange());
  text_.replace(range, text);
  size_t length = utf16Length(text);
  selection_ = {range.location + length, 0};
  if (length == 0)
    marked_.reset();
  else
    marked_ = TextRange{range.location, length};
}

void TextEditBuffer::addAttributes(const TextAttributes& attributes) {
  if (!text_.empty()) text_.addAttributes(attributes, {0, text_.length()});
}

void TextEditBuffer::applyInputFont(const Font& font) {
  const auto& runs = text_.runs();
  if (std::none_of(runs.begin(), runs.end(), [](auto& r) { return r.attributes.font.has_value(); }))
    return;
  TextAttributes a;
  a.font = font;
  addAttributes(a);
}

void TextEditBuffer::applyInputColor(const Color& color) {
  const auto& runs = text_.runs();
  if (std::none_of(runs.begin(), runs.end(),
                   [](auto& r) { return r.attributes.foregroundColor.has_value(); }))
    return;
  TextAttributes a;
  a.foregroundColor = color;
  addAttributes(a);
}

AttributedString TextEditBuffer::displayText() const {
  AttributedString shown = text_;
  if (marked_) {
    TextAttributes a;
    a.underline = true;
    shown.addAttributes(a, *marked_);
  }
  return shown;
}

std::optional<TextRange> TextEditBuffer::selectionAfterKey(std::string_view key) const {
  const std::string& s = text_.string();
  const TextRange sel = selection_;
  if (key == "left")
    return TextRange{sel.length ? sel.location : previousGraphemeBoundary(s, sel.location), 0};
  if (key == "right")
    return TextRange{sel.length ? sel.location + sel.length : nextGraphemeBoundary(s, sel.location),
                     0};
  if (key == "home") return TextRange{0, 0};
  if (key == "end") return TextRange{length(), 0};
  if (key == "selectall") return TextRange{0, length()};
  return std::nullopt;
}

}  // namespace kit
