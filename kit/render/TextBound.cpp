// The part of a text that a layout box can show. Pango lays out every line of a text even when
// only the first few are kept, and breaking a run with no break opportunity reshapes all of it
// that is left at every line: a 100 kB title without a space took minutes in a two-line label.
// Layouts are therefore made from the text cut at a bound that no screen can reach, and one with
// a line limit is first tried from a much shorter head of it that holds its lines in most texts.

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "kit/core/Text.h"
#include "kit/render/RenderInternal.h"
#include "kit/render/Text.h"

namespace kit {

namespace {

// The longest side of any phone the app runs as (812 points: Device::screenFor's tallest).
constexpr double kWidestScreen = 812;
// No view draws taller than this: a drawing surface ends at 32767 pixels, half that in points
// at scale 2, the smallest scale of any phone the app runs as.
constexpr double kTallestText = 16384;
// Less than the advance of any character that shows (a hair space, an 'i', a '.' are wider),
// so that a line never holds more clusters than the bound counts.
constexpr double kNarrowestAdvanceEm = 0.1;
// A line is at least this high, in the font's point size.
constexpr double kShortestLineEm = 0.8;
// Narrower than most characters of most scripts (an 'i' or an 'l' are narrower): the head
// that headForLayout keeps fills its lines with room to spare unless the text is mostly of
// such characters, and then the layout that tries it finds it too short and lays out the cut.
constexpr double kUsualNarrowAdvanceEm = 0.25;

std::atomic<uint64_t> shapedCount{0};

// A character break iterator over UTF-8 text (offsets are byte offsets).
class Clusters {
 public:
  explicit Clusters(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    text_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_SUCCESS(status)) it_ = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_SUCCESS(status) && it_) ubrk_setUText(it_, text_, &status);
    if (U_FAILURE(status) && it_) {
      ubrk_close(it_);
      it_ = nullptr;
    }
    size_ = text.size();
    data_ = text.data();
  }
  ~Clusters() {
    if (it_) ubrk_close(it_);
    if (text_) utext_close(text_);
  }
  Clusters(const Clusters&) = delete;
  Clusters& operator=(const Clusters&) = delete;

  // The offset after `n` clusters from `from`, or the first cluster end at or after `limit`
  // when that comes first; `taken` is how many clusters that passed.
  size_t forward(size_t from, size_t n, size_t limit, size_t& taken) {
    taken = 0;
    if (n == 0 || from >= limit) return from;
    if (!it_) return codePoints(from, n, true, taken, limit);
    int32_t at = ubrk_following(it_, static_cast<int32_t>(from));
    for (taken = 1; taken < n && at != UBRK_DONE && static_cast<size_t>(at) < limit; ++taken)
      at = ubrk_next(it_);
    return at == UBRK_DONE ? size_ : static_cast<size_t>(at);
  }
  // The offset `n` clusters before `from` (the start when there are fewer).
  size_t backward(size_t from, size_t n) {
    size_t taken = 0;
    if (n == 0 || from == 0) return from;
    if (!it_) return codePoints(from, n, false, taken, 0);
    int32_t at = ubrk_preceding(it_, static_cast<int32_t>(from));
    for (taken = 1; taken < n && at != UBRK_DONE && at > 0; ++taken) at = ubrk_previous(it_);
    return at == UBRK_DONE ? 0 : static_cast<size_t>(at);
  }

 private:
  // Without break data: code points, which keep at least every character's encoding whole.
  size_t codePoints(size_t at, size_t n, bool ahead, size_t& taken, size_t limit) const {
    auto continuation = [&](size_t i) {
      return (static_cast<unsigned char>(data_[i]) & 0xC0) == 0x80;
    };
    for (taken = 0; taken < n; ++taken) {
      if (ahead) {
        if (at >= limit) break;
        ++at;
        while (at < size_ && continuation(at)) ++at;
      } else {
        if (at == 0) break;
        --at;
        while (at > 0 && continuation(at)) --at;
      }
    }
    return at;
  }

  UText* text_ = nullptr;
  UBreakIterator* it_ = nullptr;
  const char* data_ = nullptr;
  size_t size_ = 0;
};

struct Piece {
  size_t from, to;  // bytes of the text kept
};

// Whether every character of the text is laid out left to right whatever follows it: none is
// of a right-to-left class, an Arabic number, or an explicit embedding, override or isolate.
// (Elsewhere a run of neutral characters, and an isolate, take their direction from what
// comes after them, which a cut text may not hold.)
bool leftToRightOnly(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    switch (u_charDirection(static_cast<UChar32>(render_detail::decodeUtf8(text, i)))) {
      case U_LEFT_TO_RIGHT:
      case U_EUROPEAN_NUMBER:
      case U_EUROPEAN_NUMBER_SEPARATOR:
      case U_EUROPEAN_NUMBER_TERMINATOR:
      case U_COMMON_NUMBER_SEPARATOR:
      case U_DIR_NON_SPACING_MARK:
      case U_BOUNDARY_NEUTRAL:
      case U_BLOCK_SEPARATOR:
      case U_SEGMENT_SEPARATOR:
      case U_WHITE_SPACE_NEUTRAL:
      case U_OTHER_NEUTRAL:
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

namespace render_detail {

namespace {

// The smallest font and line a text is laid out with, and whether a line may be cut at its
// head or middle (then the end of the text shows too).
struct Extremes {
  double smallest;
  double shortestLine;
  bool showsEnd;
};

Extremes extremesOf(const AttributedString& text, const TextLayoutOptions& options) {
  double smallest = options.font.pointSize();
  double shortestLine = INFINITY;
  bool showsEnd = options.lineBreakMode == LineBreakMode::TruncateHead ||
                  options.lineBreakMode == LineBreakMode::TruncateMiddle;
  for (const auto& run : text.runs()) {
    if (run.attributes.font) smallest = std::min(smallest, run.attributes.font->pointSize());
    if (const auto& para = run.attributes.paragraphStyle) {
      if (para->maximumLineHeight > 0) shortestLine = std::min(shortestLine, para->maximumLineHeight);
      showsEnd = showsEnd || para->lineBreakMode == LineBreakMode::TruncateHead ||
                 para->lineBreakMode == LineBreakMode::TruncateMiddle;
    }
  }
  smallest = std::max(1.0, smallest);
  shortestLine = std::max(1.0, std::min(shortestLine, smallest * kShortestLineEm));
  return {smallest, shortestLine, showsEnd};
}

}  // namespace

namespace {

// The pieces of `s` that cutForLayout keeps, in order; none when the text is kept whole.
std::vector<Piece> piecesToKeep(const std::string& s, const Extremes& extremes,
                                const TextLayoutOptions& options) {
  const auto [smallest, shortestLine, showsEnd] = extremes;

  // Clusters one line can hold: more than its width filled with the narrowest characters.
  const double lineWidth = options.maxWidth > 0 ? options.maxWidth : kWidestScreen;
  const double perLineD = std::ceil(lineWidth / (smallest * kNarrowestAdvanceEm)) + 1;
  // Lines that can show: the line limit, the lines the height holds, at most what the
  // tallest drawing holds.
  double linesD = std::floor(kTallestText / shortestLine) + 1;
  if (options.numberOfLines > 0) linesD = std::min(linesD, double(options.numberOfLines));
  if (options.maxHeight > 0) linesD = std::min(linesD, std::floor(options.maxHeight / shortestLine) + 1);
  const double cap = 1e9;
  const size_t perLine = static_cast<size_t>(std::min(perLineD, cap));
  const size_t lines = static_cast<size_t>(std::min(linesD, cap));
  // Two lines more than can show, so that a text that overflows still overflows (and is
  // ellipsized) after the cut; and the end of a cut paragraph where it can show.
  const size_t headBudget = static_cast<size_t>(std::min((linesD + 2) * perLineD, cap));
  const size_t tailBudget = showsEnd ? 2 * perLine : 0;

  // Every cluster is at least a byte: a text no longer than the bound in bytes is kept whole.
  if (s.size() <= headBudget) return {};

  // Without a width every paragraph is one line (and a truncating string drawing keeps each
  // to one): each paragraph shows at most one line's worth from its head (and its end).
  const bool linePerParagraph =
      options.maxWidth <= 0 ||
      (options.stringDrawing && options.lineBreakMode != LineBreakMode::WordWrap &&
       options.lineBreakMode != LineBreakMode::CharWrap && options.lineBreakMode != LineBreakMode::Clip);

  std::vector<Piece> pieces;
  Clusters clusters(s);
  size_t budget = headBudget;
  for (size_t start = 0, paragraph = 0; paragraph <= lines && budget > 0; ++paragraph) {
    const size_t nl = s.find('\n', start);
    const bool last = nl == std::string::npos;
    const size_t end = last ? s.size() : nl;
    size_t taken = 0;
    const size_t head = clusters.forward(start, linePerParagraph ? 2 * perLine : budget, end, taken);
    if (head >= end) {
      // The whole paragraph with its line break (itself a cluster of the budget).
      pieces.push_back({start, last ? end : end + 1});
      if (!linePerParagraph) budget -= std::min(budget, taken + 1);
    } else {
      pieces.push_back({start, head});
      if (tailBudget > 0)
        pieces.push_back({std::max(head, clusters.backward(end, tailBudget)), last ? end : end + 1});
      else if (!last)
        pieces.push_back({end, end + 1});
      // Where lines wrap, nothing after a paragraph cut at the budget can show.
      if (!linePerParagraph) break;
    }
    if (last) break;
    start = nl + 1;
  }

  if (pieces.size() == 1 && pieces[0].from == 0 && pieces[0].to == s.size()) return {};
  return pieces;
}

}  // namespace

std::optional<AttributedString> cutForLayout(const AttributedString& text,
                                             const TextLayoutOptions& options) {
  if (options.wholeText) return std::nullopt;
  const std::string& s = text.string();
  const std::vector<Piece> pieces = piecesToKeep(s, extremesOf(text, options), options);
  if (pieces.empty()) return std::nullopt;

  // The pieces as an attributed string, with their attributes (ranges count UTF-16 units).
  // Each piece's place in UTF-16 units is counted from the piece before or from the end of
  // the text, whichever is nearer, and its attributes are those of the runs over it: nothing
  // reads the whole of a long text.
  const std::string_view all = s;
  AttributedString out;
  size_t byte = 0, unit = 0;
  for (const Piece& p : pieces) {
    if (p.from - byte <= s.size() - p.from)
      unit += utf16Length(all.substr(byte, p.from - byte));
    else
      unit = text.length() - utf16Length(all.substr(p.from));
    AttributedString piece(std::string(all.substr(p.from, p.to - p.from)));
    const size_t length = piece.length();
    for (const auto& run : text.runs()) {
      const size_t from = std::max(run.range.location, unit);
      const size_t to = std::min(run.range.location + run.range.length, unit + length);
      if (to > from) piece.setAttributes(run.attributes, {from - unit, to - from});
    }
    out.append(piece);
    unit += length;
    byte = p.to;
  }
  return out;
}

std::optional<std::string> cutForLayout(const std::string& text, const TextLayoutOptions& options) {
  if (options.wholeText) return std::nullopt;
  // No runs: the extremes are those of the options.
  const std::vector<Piece> pieces = piecesToKeep(text, extremesOf({}, options), options);
  if (pieces.empty()) return std::nullopt;
  std::string out;
  for (const Piece& p : pieces) out.append(text, p.from, p.to - p.from);
  return out;
}

std::optional<AttributedString> headForLayout(const AttributedString& text,
                                              const TextLayoutOptions& options) {
  if (options.wholeText || options.stringDrawing || options.maxWidth <= 0 ||
      (options.numberOfLines <= 0 && options.maxHeight <= 0))
    return std::nullopt;
  const std::string& s = text.string();
  const Extremes e = extremesOf(text, options);
  double linesD = options.numberOfLines > 0 ? double(options.numberOfLines) : INFINITY;
  if (options.maxHeight > 0)
    linesD = std::min(linesD, std::floor(options.maxHeight / e.shortestLine) + 1);
  const double perLineD = std::ceil(options.maxWidth / (e.smallest * kUsualNarrowAdvanceEm)) + 1;
  const double budgetD = (linesD + double(kHeadLinesBeyond)) * perLineD;
  // Every cluster is at least a byte.
  if (budgetD >= double(s.size()) || !leftToRightOnly(s)) return std::nullopt;
  Clusters clusters(s);
  size_t taken = 0;
  const size_t end = clusters.forward(0, static_cast<size_t>(budgetD), s.size(), taken);
  if (end >= s.size()) return std::nullopt;
  return text.substring({0, utf16Length(std::string_view(s).substr(0, end))});
}

void countShaped(size_t characters) {
  shapedCount.fetch_add(characters, std::memory_order_relaxed);
}

}  // namespace render_detail

AttributedString cutToLayoutBound(const AttributedString& text, const TextLayoutOptions& options) {
  auto cut = render_detail::cutForLayout(text, options);
  return cut ? std::move(*cut) : text;
}

uint64_t shapedCharacterCount() {
  return shapedCount.load(std::memory_order_relaxed);
}

}  // namespace kit
