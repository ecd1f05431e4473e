#include "kit/core/Text.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include "kit/core/TextEncoding.h"

namespace kit {

namespace {

constexpr UChar32 kReplacement = 0xFFFD;

// Calls f(codePoint, byteStart, byteEnd) for each code point; ill-formed input is U+FFFD.
template <class F>
void forEachCodePoint(std::string_view s, F f) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t length =
      static_cast<int32_t>(std::min<size_t>(s.size(), std::numeric_limits<int32_t>::max()));
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, length, c);
    if (c < 0) c = kReplacement;
    if (!f(c, static_cast<size_t>(start), static_cast<size_t>(i))) return;
  }
}

// The length of the run of ASCII bytes at p[0..n), eight bytes at a time.
size_t asciiRun(const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

struct Utf16Walk {
  size_t bytes = 0, units = 0;
  bool ended = false;  // every code point was taken
};

// Takes code points from the start of `s` (as forEachCodePoint reads them) while their UTF-16
// units stay within `limit`: the bytes and units taken. Long texts are mostly ASCII runs,
// which are taken a word at a time.
Utf16Walk walkUtf16(std::string_view s, size_t limit) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto length =
      static_cast<int32_t>(std::min<size_t>(s.size(), std::numeric_limits<int32_t>::max()));
  const auto n = static_cast<size_t>(length);
  Utf16Walk w;
  while (w.bytes < n) {
    const size_t ascii = std::min(asciiRun(p + w.bytes, n - w.bytes), limit - w.units);
    w.bytes += ascii;
    w.units += ascii;
    if (w.bytes >= n) break;
    auto i = static_cast<int32_t>(w.bytes);
    UChar32 c;
    U8_NEXT(p, i, length, c);
    if (c < 0) c = kReplacement;
    if (static_cast<size_t>(U16_LENGTH(c)) > limit - w.units) return w;
    w.bytes = static_cast<size_t>(i);
    w.units += static_cast<size_t>(U16_LENGTH(c));
  }
  w.ended = true;
  return w;
}

icu::UnicodeString unicode(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

size_t utf16Length(std::string_view s) {
  return walkUtf16(s, std::numeric_limits<size_t>::max()).units;
}

size_t utf16ToUtf8Offset(std::string_view s, size_t offset) {
  const Utf16Walk walk = walkUtf16(s, offset);
  // At the end: the whole text (also past a limit of what is read).
  return walk.ended ? s.size() : walk.bytes;
}

std::string utf16Substring(std::string_view s, size_t location, size_t length) {
  size_t begin = utf16ToUtf8Offset(s, location);
  size_t endUnits = length > std::numeric_limits<size_t>::max() - location
                        ? std::numeric_limits<size_t>::max()
                        : location + length;
  size_t end = utf16ToUtf8Offset(s, endUnits);
  if (end <= begin) return {};
  return std::string(s.substr(begin, end - begin));
}

std::string utf16Prefix(std::string_view s, size_t n) {
  return utf16Substring(s, 0, n);
}

LimitedEdit limitEdit(std::string_view before, std::string_view after, size_t limit) {
  const std::u16string was = toUtf16(before), now = toUtf16(after);
  auto isTrail = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
  // The common beginning and end, neither of them ending or starting inside a pair.
  size_t head = 0;
  while (head < was.size() && head < now.size() && was[head] == now[head]) ++head;
  if (head > 0 && head < now.size() && isTrail(now[head])) --head;
  size_t tail = 0;
  while (tail < was.size() - head && tail < now.size() - head &&
         was[was.size() - 1 - tail] == now[now.size() - 1 - tail])
    ++tail;
  if (tail > 0 && tail < now.size() && isTrail(now[now.size() - tail])) --tail;
  const size_t edited = now.size() - head - tail;
  if (now.size() <= limit) return {std::string(after), head + edited};
  if (head + tail > limit) {
    std::string cut = utf16Prefix(after, limit);
    const size_t length = kit::utf16Length(cut);
    return {std::move(cut), length};
  }
  size_t kept = limit - head - tail;
  if (kept > 0 && isTrail(now[head + kept])) --kept;
  std::u16string text = now.substr(0, head + kept);
  text += now.substr(now.size() - tail);
  return {fromUtf16(text), head + kept};
}

std::u16string toUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  forEachCodePoint(s, [&](UChar32 c, size_t, size_t) {
    if (U16_LENGTH(c) == 2) {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    return true;
  });
  return out;
}

std::string fromUtf16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    UChar32 c;
    U16_NEXT(s.data(), i, s.size(), c);
    if (U_IS_SURROGATE(c)) c = kReplacement;
    char buf[4];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, 4, c, error);
    (void)error;  // cannot happen: c is a scalar value and 4 bytes always suffice
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

size_t utf8Length(std::u16string_view s) {
  size_t n = 0;
  size_t i = 0;
  while (i < s.size()) {
    UChar32 c;
    U16_NEXT(s.data(), i, s.size(), c);
    n += U8_LENGTH(U_IS_SURROGATE(c) ? kReplacement : c);
  }
  return n;
}

size_t codePointCount(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto length =
      static_cast<int32_t>(std::min<size_t>(s.size(), std::numeric_limits<int32_t>::max()));
  size_t n = 0;
  int32_t i = 0;
  while (i < length) {
    const size_t ascii = asciiRun(p + i, static_cast<size_t>(length - i));
    n += ascii;
    i += static_cast<int32_t>(ascii);
    if (i >= length) break;
    UChar32 c;
    U8_NEXT(p, i, length, c);
    ++n;
  }
  return n;
}

size_t utf8PrefixLength(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s.size();
  size_t end = maxBytes;
  // s[end] is the first byte left out: while it continues a character, that character would be
  // split. A character has at most three continuation bytes.
  for (int back = 0; back < 3 && end > 0 && (uint8_t(s[end]) & 0xC0) == 0x80; ++back) --end;
  return end;
}

// Emoji

bool isEmoji(char32_t codePoint) {
  auto c = static_cast<UChar32>(codePoint);
  if (u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) return true;
  return c >= 0x10000 && u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC);
}

namespace {

constexpr UChar32 kZwj = 0x200D;
constexpr UChar32 kTextStyle = 0xFE0E;
constexpr UChar32 kEmojiStyle = 0xFE0F;
constexpr UChar32 kKeycap = 0x20E3;

struct CodePoint {
  UChar32 c;
  size_t start;
  size_t end;
};

std::vector<CodePoint> codePoints(std::string_view s) {
  std::vector<CodePoint> out;
  forEachCodePoint(s, [&](UChar32 c, size_t start, size_t end) {
    out.push_back({c, start, end});
    return true;
  });
  return out;
}

bool isPictograph(UChar32 c) {
  return c >= 0x80 && (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) ||
                       u_hasBinaryProperty(c, UCHAR_EMOJI));
}

bool isRegionalIndicator(UChar32 c) {
  return c >= 0x1F1E6 && c <= 0x1F1FF;
}
bool isTag(UChar32 c) {
  return c >= 0xE0020 && c <= 0xE007F;
}

// Number of code points of the emoji sequence starting at `i` (0 when none starts there).
size_t emojiSequenceLength(const std::vector<CodePoint>& cps, size_t i) {
  auto at = [&](size_t k) -> UChar32 { return k < cps.size() ? cps[k].c : -1; };
  UChar32 c = at(i);
  size_t j = i + 1;
  if ((c >= '0' && c <= '9') || c == '#' || c == '*') {
    if (at(j) == kEmojiStyle) ++j;
    return at(j) == kKeycap ? j + 1 - i : 0;
  }
  if (isRegionalIndicator(c)) return isRegionalIndicator(at(j)) ? 2 : 1;
  if (!isEmoji(static_cast<char32_t>(c)) && !(isPictograph(c) && at(j) == kEmojiStyle)) return 0;
  for (;;) {
    UChar32 n = at(j);
    if (n == kEmojiStyle || n == kTextStyle || n == kKeycap || isTag(n) ||
        (n >= 0 && u_hasBinaryProperty(n, UCHAR_EMOJI_MODIFIER))) {
      ++j;
    } else if (n == kZwj && (isPictograph(at(j + 1)) || isRegionalIndicator(at(j + 1)))) {
      j += 2;
    } else {
      break;
    }
  }
  return j - i;
}

}  // namespace

bool containsEmoji(std::string_view s) {
  auto cps = codePoints(s);
  for (size_t i = 0; i < cps.size(); ++i)
    if (emojiSequenceLength(cps, i) > 0) return true;
  return false;
}

std::string removeEmoji(std::string_view s) {
  auto cps = codePoints(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < cps.size();) {
    size_t n = emojiSequenceLength(cps, i);
    if (n > 0) {
      i += n;
    } else {
      out.append(s.substr(cps[i].start, cps[i].end - cps[i].start));
      ++i;
    }
  }
  return out;
}

// Regex

struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
  int32_t timeLimit = 0;

  // A matcher over `text` with the time limit applied; null when ICU refuses one.
  std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& text) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(text, status));
    if (U_FAILURE(status)) return nullptr;
    if (timeLimit > 0) {
      m->setTimeLimit(timeLimit, status);
      if (U_FAILURE(status)) return nullptr;
    }
    return m;
  }
};

Regex::Regex(std::string_view pattern, bool caseInsensitive)
    : Regex(pattern, Options{caseInsensitive, false, 0}) {}

Regex::Regex(std::string_view pattern, Options options) {
  auto impl = std::make_shared<Impl>();
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  uint32_t flags = 0;
  if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options.allowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
  impl->pattern.reset(icu::RegexPattern::compile(unicode(pattern), flags, parseError, status));
  if (U_FAILURE(status)) impl->pattern.reset();
  impl->timeLimit = std::max<int32_t>(0, options.timeLimit);
  impl_ = std::move(impl);
}

Regex::~Regex() = default;
Regex::Regex(const Regex&) = default;
Regex& Regex::operator=(const Regex&) = default;

bool Regex::isValid() const {
  return impl_->pattern != nullptr;
}

bool Regex::matches(std::string_view s) const {
  if (!isValid()) return false;
  auto text = unicode(s);
  auto m = impl_->matcher(text);
  if (!m) return false;
  UErrorCode status = U_ZERO_ERROR;
  bool result = m->matches(status);
  return U_SUCCESS(status) && result;
}

namespace {
Regex::Match currentMatch(icu::RegexMatcher& m, UErrorCode& status) {
  Regex::Match match;
  int32_t start = m.start(status);
  int32_t end = m.end(status);
  match.location = static_cast<size_t>(std::max(0, start));
  match.length = static_cast<size_t>(std::max(0, end - start));
  match.text = utf8(m.group(status));
  for (int32_t g = 1; g <= m.groupCount(); ++g) match.groups.push_back(utf8(m.group(g, status)));
  return match;
}
}  // namespace

std::optional<Regex::Match> Regex::firstMatch(std::string_view s) const {
  if (!isValid()) return std::nullopt;
  auto text = unicode(s);
  auto m = impl_->matcher(text);
  if (!m) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  if (!m->find(0, status) || U_FAILURE(status)) return std::nullopt;
  auto match = currentMatch(*m, status);
  if (U_FAILURE(status)) return std::nullopt;
  return match;
}

std::vector<Regex::Match> Regex::allMatches(std::string_view s) const {
  return allMatches(s, nullptr);
}

std::vector<Regex::Match> Regex::allMatches(std::string_view s, bool* timedOut) const {
  std::vector<Match> out;
  if (timedOut) *timedOut = false;
  if (!isValid()) return out;
  auto text = unicode(s);
  auto m = impl_->matcher(text);
  if (!m) return out;
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m->find(status);
    if (status == U_REGEX_TIME_OUT && timedOut) *timedOut = true;
    if (!found || U_FAILURE(status)) break;
    auto match = currentMatch(*m, status);
    if (U_FAILURE(status)) break;
    out.push_back(std::move(match));
  }
  return out;
}

std::string Regex::replaceAll(std::string_view s, std::string_view replacement) const {
  if (!isValid()) return std::string(s);
  auto text = unicode(s);
  auto m = impl_->matcher(text);
  if (!m) return std::string(s);
  UErrorCode status = U_ZERO_ERROR;
  auto result = m->replaceAll(unicode(replacement), status);
  return U_SUCCESS(status) ? utf8(result) : std::string(s);
}

// Percent encoding

namespace {
bool isAsciiAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isAllowed(unsigned char c, PercentAllowed allowed) {
  if (isAsciiAlnum(c)) return true;
  std::string_view extra;
  switch (allowed) {
    case PercentAllowed::URLQueryAllowed:
    case PercentAllowed::URLFragmentAllowed:
      extra = "-._~!$&'()*+,;=:@/?";
      break;
    case PercentAllowed::URLPathAllowed:
      extra = "-._~!$&'()*+,=:@/";
      break;
    case PercentAllowed::AlphanumericOnly:
      return false;
    case PercentAllowed::AsciiAllowed:
      return c < 0x80;
  }
  return c != 0 && extra.find(static_cast<char>(c)) != std::string_view::npos;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percentEncode(std::string_view s, PercentAllowed allowed) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (isAllowed(c, allowed)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

// Case, white space, pieces

std::string trimWhitespace(std::string_view s) {
  auto cps = codePoints(s);
  size_t first = 0, last = cps.size();
  while (first < last && u_isUWhiteSpace(cps[first].c)) ++first;
  while (last > first && u_isUWhiteSpace(cps[last - 1].c)) --last;
  if (first == last) return {};
  return std::string(s.substr(cps[first].start, cps[last - 1].end - cps[first].start));
}

std::string toLower(std::string_view s) {
  auto u = unicode(s);
  u.toLower(icu::Locale::getRoot());
  return utf8(u);
}

std::string toUpper(std::string_view s) {
  auto u = unicode(s);
  u.toUpper(icu::Locale::getRoot());
  return utf8(u);
}

std::vector<std::string> splitString(std::string_view s, std::string_view separator) {
  std::vector<std::string> out;
  if (separator.empty()) {
    out.emplace_back(s);
    return out;
  }
  size_t start = 0;
  for (;;) {
    size_t at = s.find(separator, start);
    if (at == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, at - start));
    start = at + separator.size();
  }
}

bool hasPrefix(std::string_view s, std::string_view prefix) {
  return s.starts_with(prefix);
}
bool hasSuffix(std::string_view s, std::string_view suffix) {
  return s.ends_with(suffix);
}

// Numbers from text

namespace {
std::string_view skipSpace(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  return s.substr(i);
}
}  // namespace

int64_t integerValue(std::string_view s) {
  s = skipSpace(s);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Accumulate as a negative number so that INT64_MIN is reachable; saturate on overflow.
  int64_t value = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (char c : s) {
    if (c < '0' || c > '9') break;
    int d = c - '0';
    if (value < (kMin + d) / 10) {
      value = kMin;
      break;
    }
    value = value * 10 - d;
  }
  if (negative) return value;
  return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

double doubleValue(std::string_view s) {
  s = skipSpace(s);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s[0] == '+' || s[0] == '-') return 0;
  double value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone when out of range; the platform gives inf or 0.
    bool tiny = false;
    for (const char* p = s.data(); p < ptr; ++p)
      if (*p == 'e' || *p == 'E') tiny = p + 1 < ptr && p[1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return 0;
  }
  return negative ? -value : value;
}

bool boolValue(std::string_view s) {
  s = skipSpace(s);
  if (s.empty()) return false;
  char c = s[0];
  if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
  if (c == '+' || c == '-') s.remove_prefix(1);
  while (!s.empty() && s[0] == '0') s.remove_prefix(1);
  return !s.empty() && s[0] >= '1' && s[0] <= '9';
}

std::string numberString(double d) {
  char buf[64];
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  if (d == std::trunc(d) && std::fabs(d) < 1e17) {
    if (d == 0) return "0";  // also for -0.0
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 0);
    return std::string(buf, r.ptr);
  }
  for (int precision = 1; precision <= 17; ++precision) {
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, precision);
    double back = 0;
    std::from_chars(buf, r.ptr, back);
    if (back == d || precision == 17) return std::string(buf, r.ptr);
  }
  return {};
}

}  // namespace kit
