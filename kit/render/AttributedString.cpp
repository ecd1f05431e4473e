#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kit/core/Text.h"
#include "kit/render/RenderInternal.h"
#include "kit/render/Text.h"

namespace kit {

namespace render_detail {

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when it is malformed (overlong forms,
// surrogates and values past U+10FFFF count as malformed).
size_t validSequenceLength(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n;
  char32_t cp;
  if (c >= 0xC2 && c <= 0xDF)
    n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4, cp = c & 0x07;
  else
    return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

}  // namespace

namespace {

// The offset of the first malformed sequence in `text` (its size when there is none); ASCII
// is checked a word at a time.
size_t firstMalformed(std::string_view text, size_t from = 0) {
  for (size_t i = from; i < text.size();) {
    if (i + 8 <= text.size()) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if (!(word & 0x8080808080808080ull)) {
        i += 8;
        continue;
      }
    }
    const size_t n = validSequenceLength(text, i);
    if (n == 0) return i;
    i += n;
  }
  return text.size();
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  return firstMalformed(text) == text.size();
}

std::string sanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Valid stretches are copied whole.
  for (size_t kept = 0;;) {
    const size_t bad = firstMalformed(text, kept);
    out.append(text.substr(kept, bad - kept));
    if (bad == text.size()) break;
    out += "\xEF\xBF\xBD";
    kept = bad + 1;
  }
  return out;
}

std::string sanitizeUtf8(std::string&& text) {
  if (firstMalformed(text) == text.size()) return std::move(text);
  return sanitizeUtf8(std::string_view(text));
}

char32_t decodeUtf8(std::string_view s, size_t& i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  char32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < n && i + k < s.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i = std::min(s.size(), i + n);
  return cp;
}

}  // namespace render_detail

using namespace render_detail;

void TextAttributes::merge(const TextAttributes& o) {
  if (o.font) font = o.font;
  if (o.foregroundColor) foregroundColor = o.foregroundColor;
  if (o.backgroundColor) backgroundColor = o.backgroundColor;
  if (o.paragraphStyle) paragraphStyle = o.paragraphStyle;
  if (o.kern) kern = o.kern;
  if (o.baselineOffset) baselineOffset = o.baselineOffset;
  if (o.underline) underline = o.underline;
  if (o.strikethrough) strikethrough = o.strikethrough;
  if (o.underlineColor) underlineColor = o.underlineColor;
  if (o.attachment) attachment = o.attachment;
  if (o.link) link = o.link;
}

AttributedString::AttributedString(std::string text, TextAttributes attributes)
    : text_(sanitizeUtf8(std::move(text))), length16_(utf16Length(text_)) {
  if (length16_ > 0) runs_.push_back({{0, length16_}, std::move(attributes)});
}

AttributedString AttributedString::withAttachment(std::shared_ptr<TextAttachment> attachment) {
  TextAttributes a;
  a.attachment = std::move(attachment);
  return AttributedString("\xEF\xBF\xBC", std::move(a));
}

namespace {

// Snaps a UTF-16 offset to the start of its character and to the text's length.
size_t snap(std::string_view text, size_t offset16) {
  return utf16Length(text.substr(0, utf16ToUtf8Offset(text, offset16)));
}

// The range's ends snapped to the text, the end never before the start.
std::pair<size_t, size_t> snapRange(std::string_view text, size_t length16,
                                    AttributedString::Range range) {
  size_t start = snap(text, range.location);
  size_t end = snap(text, std::max(start, std::min(length16, range.location + range.length)));
  return {start, end};
}

// Splits the run that straddles `at` so that a run starts there.
void splitAt(std::vector<AttributedString::Run>& runs, size_t at) {
  for (size_t i = 0; i < runs.size(); ++i) {
    auto& r = runs[i];
    if (at > r.range.location && at < r.range.location + r.range.length) {
      AttributedString::Run tail{{at, r.range.location + r.range.length - at}, r.attributes};
      r.range.length = at - r.range.location;
      runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
      return;
    }
  }
}

// Calls f on the attributes of the runs that cover [start, end), splitting runs at both ends.
template <class F>
void forRunsBetween(std::vector<AttributedString::Run>& runs, size_t start, size_t end, F f) {
  splitAt(runs, start);
  splitAt(runs, end);
  for (auto& r : runs)
    if (r.range.location >= start && r.range.location < end) f(r.attributes);
}

}  // namespace

void AttributedString::normalize() {
  std::vector<Run> out;
  for (auto& r : runs_) {
    if (r.range.length == 0) continue;
    if (!out.empty() && out.back().attributes == r.attributes &&
        out.back().range.location + out.back().range.length == r.range.location) {
      out.back().range.length += r.range.length;
    } else {
      out.push_back(std::move(r));
    }
  }
  runs_ = std::move(out);
}

void AttributedString::append(const AttributedString& other) {
  insert(other, length16_);
}

void AttributedString::append(const std::string& text, const TextAttributes& attributes) {
  append(AttributedString(text, attributes));
}

void AttributedString::insert(const AttributedString& other, size_t location) {
  if (other.empty()) return;
  location = snap(text_, location);
  text_.insert(utf16ToUtf8Offset(text_, location), other.text_);
  splitAt(runs_, location);
  size_t n = other.length16_;
  std::vector<Run> out;
  bool inserted = false;
  auto insertOther = [&] {
    for (auto r : other.runs_) {
      r.range.location += location;
      out.push_back(std::move(r));
    }
    inserted = true;
  };
  for (auto& r : runs_) {
    if (!inserted && r.range.location >= location) insertOther();
    if (r.range.location >= location) r.range.location += n;
    out.push_back(std::move(r));
  }
  if (!inserted) insertOther();
  runs_ = std::move(out);
  length16_ += n;
  normalize();
}

void AttributedString::replace(Range range, const std::string& text) {
  auto [start, end] = snapRange(text_, length16_, range);
  // The new text takes the attributes of the first replaced character, or for an insertion
  // those of the character before it (the one after it at the start).
  TextAttributes attrs;
  if (end > start)
    attrs = attributesAt(start);
  else if (start > 0)
    attrs = attributesAt(start - 1);
  else if (length16_ > 0)
    attrs = attributesAt(0);

  size_t b0 = utf16ToUtf8Offset(text_, start), b1 = utf16ToUtf8Offset(text_, end);
  text_.erase(b0, b1 - b0);
  size_t removed = end - start;
  splitAt(runs_, start);
  splitAt(runs_, end);
  std::vector<Run> kept;
  for (auto& r : runs_) {
    if (r.range.location >= start && r.range.location < end) continue;
    if (r.range.location >= end) r.range.location -= removed;
    kept.push_back(std::move(r));
  }
  runs_ = std::move(kept);
  length16_ -= removed;
  insert(AttributedString(text, attrs), start);
  normalize();
}

void AttributedString::addAttributes(const TextAttributes& attributes, Range range) {
  auto [start, end] = snapRange(text_, length16_, range);
  if (end <= start) return;
  forRunsBetween(runs_, start, end, [&](TextAttributes& a) { a.merge(attributes); });
  normalize();
}

void AttributedString::setAttributes(const TextAttributes& attributes, Range range) {
  auto [start, end] = snapRange(text_, length16_, range);
  if (end <= start) return;
  forRunsBetween(runs_, start, end, [&](TextAttributes& a) { a = attributes; });
  normalize();
}

TextAttributes AttributedString::attributesAt(size_t location) const {
  for (auto& r : runs_)
    if (location >= r.range.location && location < r.range.location + r.range.length)
      return r.attributes;
  return {};
}

AttributedString AttributedString::substring(Range range) const {
  auto [start, end] = snapRange(text_, length16_, range);
  AttributedString out;
  size_t b0 = utf16ToUtf8Offset(text_, start), b1 = utf16ToUtf8Offset(text_, end);
  out.text_ = text_.substr(b0, b1 - b0);
  out.length16_ = end - start;
  for (auto& r : runs_) {
    size_t s = std::max(start, r.range.location),
           e = std::min(end, r.range.location + r.range.length);
    if (e > s) out.runs_.push_back({{s - start, e - s}, r.attributes});
  }
  out.normalize();
  return out;
}

}  // namespace kit
