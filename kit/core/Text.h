#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Text is UTF-8 in std::string. Where a length, a cut or a range is counted the way the
// phone's strings count (UTF-16 code units), use these helpers. An ill-formed UTF-8
// sequence reads as one U+FFFD.

// Number of UTF-16 code units.
size_t utf16Length(std::string_view s);
// Byte offset of UTF-16 offset `offset`; an offset inside a surrogate pair moves before the
// pair; past the end gives s.size().
size_t utf16ToUtf8Offset(std::string_view s, size_t offset);
// The UTF-16 range [location, location + length) of `s`; both ends are clamped to the text
// and an end that falls inside a surrogate pair moves before the pair, so a cut never
// splits a character's encoding.
std::string utf16Substring(std::string_view s, size_t location, size_t length);
// The first `n` UTF-16 units, cut before a pair that would be split.
std::string utf16Prefix(std::string_view s, size_t n);
// What is left of an edit that turned `before` into `after` (typing, a paste, a deletion) in a
// text that may hold at most `limit` UTF-16 units. The edit's own part is where the two texts
// differ (between their common beginning and their common end); when `after` is too long, that
// part is cut to the room the rest of the text leaves, so that what was there before the edit
// stays whole. Only when the rest alone passes the limit is the whole cut to its first `limit`
// units. Cuts never split a surrogate pair. With an empty `before` (the text before the edit is
// not known) the whole of `after` counts as the edit: it keeps its first `limit` units.
struct LimitedEdit {
  std::string text;
  size_t caret = 0;  // UTF-16 offset just after what is left of the edit's own part
};
LimitedEdit limitEdit(std::string_view before, std::string_view after, size_t limit);
std::u16string toUtf16(std::string_view s);
std::string fromUtf16(std::u16string_view s);  // a lone surrogate becomes U+FFFD
// Bytes the UTF-16 text takes in UTF-8.
size_t utf8Length(std::u16string_view s);
// Number of Unicode code points.
size_t codePointCount(std::string_view s);
// The length in bytes of the longest prefix of `s` that has at most `maxBytes` bytes and does
// not end inside a character's UTF-8 encoding (a cut there moves back by at most three bytes,
// so ill-formed text is cut near the bound too).
size_t utf8PrefixLength(std::string_view s, size_t maxBytes);

// Emoji. A code point is an emoji when it has the Emoji_Presentation property, or is an
// Extended_Pictographic code point of the supplementary planes. Text-style symbols (©, ♥,
// ☺) count only when followed by the emoji variation selector U+FE0F.
bool isEmoji(char32_t codePoint);
bool containsEmoji(std::string_view s);
// Removes whole emoji sequences: presentation sequences, modifier (skin tone) and ZWJ
// sequences, flags (regional indicator pairs and tag sequences) and keycaps.
std::string removeEmoji(std::string_view s);

// An ICU regular expression (the syntax the platform's regular expressions and predicate
// MATCHES use). Immutable and shareable between threads once built.
class Regex {
 public:
  struct Match {
    size_t location = 0;  // UTF-16 units
    size_t length = 0;    // UTF-16 units
    std::string text;
    std::vector<std::string> groups;  // capture groups 1..n ("" when a group did not take part)
  };

  struct Options {
    bool caseInsensitive = false;
    // White space in the pattern is ignored and "#" starts a comment that runs to the end of
    // its line (the platform's comments-and-white-space option).
    bool allowCommentsAndWhitespace = false;
    // How much work one matching run may take, in the engine's steps (a step is of the order
    // of a millisecond); a run that reaches it stops with no further match. 0: no limit.
    int32_t timeLimit = 0;
  };

  explicit Regex(std::string_view pattern, bool caseInsensitive = false);
  Regex(std::string_view pattern, Options options);
  ~Regex();
  Regex(const Regex&);
  Regex& operator=(const Regex&);

  bool isValid() const;
  // The whole text matches (predicate MATCHES).
  bool matches(std::string_view s) const;
  std::optional<Match> firstMatch(std::string_view s) const;
  std::vector<Match> allMatches(std::string_view s) const;
  // The same; `timedOut` (when given) says whether the run stopped at the time limit, in which
  // case the matches are those found before it.
  std::vector<Match> allMatches(std::string_view s, bool* timedOut) const;
  // `replacement` may use $0..$n; a backslash escapes the next character.
  std::string replaceAll(std::string_view s, std::string_view replacement) const;

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

// Percent-encoding of the UTF-8 bytes outside the allowed set (uppercase hex).
enum class PercentAllowed {
  URLQueryAllowed,     // letters, digits and -._~!$&'()*+,;=:@/?
  URLPathAllowed,      // letters, digits and -._~!$&'()*+,=:@/
  URLFragmentAllowed,  // letters, digits and -._~!$&'()*+,;=:@/?
  AlphanumericOnly,    // ASCII letters and digits
  AsciiAllowed,        // every ASCII character: only the bytes of the others are encoded
};
std::string percentEncode(std::string_view s, PercentAllowed allowed);
// Null for a malformed escape or a result that is not UTF-8. '+' stays '+'.
std::optional<std::string> percentDecode(std::string_view s);

// Strips Unicode white space and line breaks at both ends.
std::string trimWhitespace(std::string_view s);
std::string toLower(std::string_view s);  // Unicode, locale-independent
std::string toUpper(std::string_view s);
// Pieces between occurrences of `separator` (empty pieces kept; an empty separator gives
// the whole text).
std::vector<std::string> splitString(std::string_view s, std::string_view separator);
bool hasPrefix(std::string_view s, std::string_view prefix);
bool hasSuffix(std::string_view s, std::string_view suffix);

// Numbers read from text as the platform's strings read them: leading white space, a sign,
// then as many digits as there are ("12abc" is 12, "abc" is 0).
int64_t integerValue(std::string_view s);
double doubleValue(std::string_view s);
// True for a text starting with Y, y, T or t, or with a nonzero digit (after a sign and
// zeros): "YES", "true", "1", "007".
bool boolValue(std::string_view s);
// The shortest text that reads back as the same double, without a trailing ".0"
// (5.0 gives "5", 0.1 gives "0.1").
std::string numberString(double d);

}  // namespace kit
