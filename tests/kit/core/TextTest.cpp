/*
 * Checks the kit's text functions: counting and cutting UTF-8 strings by UTF-16 units, limiting an
 * edit, converting encodings, finding and removing emoji, regular expressions, percent encoding,
 * and reading and writing numbers. Strings are held as UTF-8 bytes while positions and lengths are
 * mostly given in UTF-16 units, so many expectations hinge on how the two counts differ. Tests
 * often walk a table of inputs and expected results, printing the input or a case name on failure.
 * They share no state, so each can run alone and in any order.
 */
#include "kit/core/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

namespace {

TEST(TextTest, Utf16LengthCountsCodeUnits) {
  // A character above U+FFFF takes two units, a surrogate pair, and other characters take one. The
  // family emoji is three such characters with two joiners between them: 3 × 2 + 2 = 8, although
  // it shows as one picture.
  const std::pair<std::string, size_t> cases[] = {
      {"", 0},  {"abc", 3},  {"中文", 2}, {"😀", 2}, {"a😀b", 4}, {"👨‍👩‍👧", 8},
      {"é", 1}, {"\xff", 1},  // a bad byte reads as one U+FFFD
  };
  for (const auto& [s, n] : cases) EXPECT_EQ(kit::utf16Length(s), n) << s;
  // Code points are counted here, not units: the emoji is one, so the result is 3 where
  // utf16Length would give 4.
  EXPECT_EQ(kit::codePointCount("a😀中"), 3u);
}

TEST(TextTest, CutsNeverSplitACharacter) {
  const std::string s = "a😀b";  // units: a=0, 😀=1..2, b=3
  EXPECT_EQ(kit::utf16Prefix(s, 1), "a");
  EXPECT_EQ(kit::utf16Prefix(s, 2), "a");  // would end inside the pair: cut before it
  EXPECT_EQ(kit::utf16Prefix(s, 3), "a😀");
  EXPECT_EQ(kit::utf16Prefix(s, 100), s);
  EXPECT_EQ(kit::utf16Substring(s, 1, 2), "😀");
  // Only the start moves. The end stays at the requested 2 + 2 = 4, so three units come back
  // although two were asked for.
  EXPECT_EQ(kit::utf16Substring(s, 2, 2), "😀b");  // a start inside the pair moves before it
  // The largest length means "to the end". Start plus length would wrap around in size_t (3 + max
  // gives 2), so the length has to be held to what is left before the two are added.
  EXPECT_EQ(kit::utf16Substring(s, 3, std::numeric_limits<size_t>::max()), "b");
  EXPECT_EQ(kit::utf16Substring(s, 9, 1), "");
  // 中 is one unit but three bytes, so unit 1 is byte 3. A position past the end, as in the next
  // check, gives the size in bytes.
  EXPECT_EQ(kit::utf16ToUtf8Offset("中a", 1), 3u);
  EXPECT_EQ(kit::utf16ToUtf8Offset("中a", 7), 4u);
  EXPECT_EQ(kit::utf16Prefix("中文字幕", 3), "中文字");

  // A cut by bytes (a file name, a log line) ends between characters too.
  const std::pair<size_t, size_t> byBytes[] = {
      // s = "a😀b": a 1 byte, 😀 4 bytes, b 1 byte.
      {0, 0}, {1, 1}, {2, 1}, {4, 1}, {5, 5}, {6, 6}, {100, 6},
  };
  for (auto [bound, length] : byBytes) EXPECT_EQ(kit::utf8PrefixLength(s, bound), length) << bound;
  // Byte 5 falls inside the second character, which covers bytes 3 to 5, so the cut goes back to
  // 3.
  EXPECT_EQ(kit::utf8PrefixLength("中文", 5), 3u);
  // Ill-formed text (continuation bytes alone) is cut near the bound all the same.
  EXPECT_EQ(kit::utf8PrefixLength(std::string(10, '\x80'), 6), 3u);
}

// An edit that would pass the limit loses its own part, never the text that was there.
TEST(TextTest, ALimitedEditCutsWhatTheEditPutInAndKeepsTheRest) {
  const std::string full = std::string(495, 'a') + "END!!";  // 500 units
  // The edit is given only as the text before and after it; what was put in has to be worked out
  // by comparing the two. The caret is in UTF-16 units and stands after the part of the insertion
  // that was kept.
  struct Case {
    const char* name;
    std::string before, after;
    size_t limit;
    std::string text;
    size_t caret;
  };
  // Traced for the paste with partial room: "ABCDEXYZFGHIJ" has 13 units against a limit of 12, so
  // the insertion XYZ loses its last unit and the caret lands at 5 + 2 = 7. When a pair straddles
  // the cut it is dropped whole, which can leave the text one unit below the limit. Where the
  // insertion is too short to absorb the excess, as after a deletion in an overlong text, the end
  // of the text is cut instead.
  const Case cases[] = {
      {"a paste in the middle of a full text", full, std::string(497, 'a').replace(495, 2, "EN") +
                                                          "XYZD!!",
       500, full, 497},
      {"a paste at the end of a full text", full, full + "XYZ", 500, full, 500},
      {"a paste where there is room for part of it", "ABCDEFGHIJ", "ABCDEXYZFGHIJ", 12,
       "ABCDEXYFGHIJ", 7},
      {"a paste at the end with room for part", "ABCDEFGHIJ", "ABCDEFGHIJXYZ", 12, "ABCDEFGHIJXY",
       12},
      {"a paste over a selection", "ABCDEFGHIJ", "AB12345FGHIJ", 11, "AB1234FGHIJ", 6},
      {"an edit that fits", "ABC", "AXBC", 4, "AXBC", 2},
      {"a deletion", "ABCDEFGHIJKL", "ABCDEFGHIJK", 10, "ABCDEFGHIJ", 10},
      {"a cut that would split a pair", "ABCDEFGH", "ABCDEFGHX😀Y", 10, "ABCDEFGHX", 9},
      {"a pair kept whole", "ABCDEFGH", "ABCDEFGH😀Y", 10, "ABCDEFGH😀", 10},
      {"a paste between two pairs", "😀😀", "😀中文😀", 5, "😀中😀", 3},
      {"the same letter again", "aaaa", "aaaaa", 4, "aaaa", 4},
      {"Chinese text", "一二三四五", "一二三七八九四五", 6, "一二三七四五", 4},
      {"a text over the limit before the edit", "ABCDEFGHIJKL", "ZABCDEFGHIJKL", 10, "ZABCDEFGHI",
       10},
      {"no text known before the edit", "", "ABCDEFGHIJKL", 10, "ABCDEFGHIJ", 10},
      {"no text known before, a pair at the cut", "", "ABCDEFGHI😀", 10, "ABCDEFGHI", 9},
  };
  for (const Case& c : cases) {
    const kit::LimitedEdit edit = kit::limitEdit(c.before, c.after, c.limit);
    EXPECT_EQ(edit.text, c.text) << c.name;
    EXPECT_EQ(edit.caret, c.caret) << c.name;
    EXPECT_LE(kit::utf16Length(edit.text), std::max(c.limit, kit::utf16Length(c.after))) << c.name;
  }
}

TEST(TextTest, LongAsciiRunsCountAndCutLikeSingleCharacters) {
  // Runs of ASCII are read a word at a time: lengths, counts and cuts that fall inside a
  // word, at its edges and next to other characters agree with a count character by character.
  const std::string texts[] = {
      std::string(37, 'x'),
      std::string(13, 'a') + "中" + std::string(9, 'b') + "😀" + std::string(16, 'c') + "é",
  };
  for (const std::string& s : texts) {
    SCOPED_TRACE(s);
    std::vector<size_t> starts;  // byte offset of each code point (valid UTF-8)
    std::vector<size_t> units;   // UTF-16 units before it
    size_t unit = 0;
    for (size_t i = 0; i < s.size();) {
      starts.push_back(i);
      units.push_back(unit);
      const auto c = static_cast<unsigned char>(s[i]);
      // The first byte alone tells the length of a sequence, which holds only because these texts
      // are well formed. The larger bounds are tested first, as a byte of 0xF0 or more also passes
      // the test for 0xE0.
      const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      i += n;
      // Four-byte sequences are exactly the code points above U+FFFF, those that need a surrogate
      // pair.
      unit += n == 4 ? 2 : 1;
    }
    EXPECT_EQ(kit::utf16Length(s), unit);
    EXPECT_EQ(kit::codePointCount(s), starts.size());
    for (size_t k = 0; k < starts.size(); ++k) {
      EXPECT_EQ(kit::utf16ToUtf8Offset(s, units[k]), starts[k]) << "unit " << units[k];
      if (k + 1 < starts.size() && units[k + 1] - units[k] == 2) {  // inside a surrogate pair
        // A position between the two halves maps to the start of the character, since UTF-8 has no
        // byte offset for half of it.
        EXPECT_EQ(kit::utf16ToUtf8Offset(s, units[k] + 1), starts[k]);
      }
    }
    EXPECT_EQ(kit::utf16ToUtf8Offset(s, unit), s.size());
    EXPECT_EQ(kit::utf16ToUtf8Offset(s, unit + 5), s.size());
  }
  // Malformed bytes between runs: a bad byte, then a cut-short sequence, each one U+FFFD.
  const std::string bad = "\xff" + std::string(8, 'q') + "\xe4\xb8" + std::string(11, 'r') + "é";
  // 1 for the bad byte, 8 for the q run, 1 for the two-byte fragment, 11 for the r run and 1 for é
  // make 22, while the string has 24 bytes.
  EXPECT_EQ(kit::utf16Length(bad), 22u);
  EXPECT_EQ(kit::codePointCount(bad), 22u);
  EXPECT_EQ(kit::utf16ToUtf8Offset(bad, 1), 1u);
  EXPECT_EQ(kit::utf16ToUtf8Offset(bad, 9), 9u);
  // Unit 10 comes just after the fragment, which is one unit but two bytes: 1 + 8 + 2 = 11. From
  // here on byte offsets run one ahead of units.
  EXPECT_EQ(kit::utf16ToUtf8Offset(bad, 10), 11u);
  EXPECT_EQ(kit::utf16ToUtf8Offset(bad, 21), 22u);
  EXPECT_EQ(kit::utf16ToUtf8Offset(bad, 22), bad.size());
}

TEST(TextTest, Utf16ConversionsRoundTrip) {
  const std::string s = "VR视频😀";
  std::u16string u = kit::toUtf16(s);
  EXPECT_EQ(u.size(), kit::utf16Length(s));
  EXPECT_EQ(kit::fromUtf16(u), s);
  EXPECT_EQ(kit::utf8Length(u), s.size());
  // The expected literal is split in two because a hex escape takes in every hex digit after it:
  // "\xBFb" style text would swallow the letter b.
  EXPECT_EQ(kit::fromUtf16(std::u16string{u'a', 0xD83D, u'b'}),
            "a\xEF\xBF\xBD"
            "b");  // lone surrogate
}

TEST(TextTest, EmojiCodePoints) {
  EXPECT_TRUE(kit::isEmoji(0x1F600));  // 😀
  EXPECT_TRUE(kit::isEmoji(0x231A));   // ⌚ emoji by default
  EXPECT_TRUE(kit::isEmoji(0x1F1E8));  // regional indicator
  EXPECT_FALSE(kit::isEmoji(0x2665));  // ♥ text by default
  EXPECT_FALSE(kit::isEmoji(0x00A9));  // ©
  // Digits serve as the base of keycap emoji, so they must not count as emoji by themselves;
  // removeEmoji has to recognise the whole keycap sequence.
  EXPECT_FALSE(kit::isEmoji('1'));
  EXPECT_FALSE(kit::isEmoji(0x4E2D));  // 中
}

TEST(TextTest, RemoveEmojiTakesWholeSequences) {
  const std::pair<std::string, std::string> cases[] = {
      {"hello 你好", "hello 你好"},
      {"hi😀", "hi"},
      {"a👍🏽b", "ab"},             // skin tone modifier
      {"👨‍👩‍👧家", "家"},  // ZWJ sequence
      {"🏃‍♂️run", "run"},      // ZWJ to a text-style symbol with VS16
      {"🏳️‍🌈flag", "flag"},   // VS16 inside a ZWJ sequence
      {"🇨🇳中国", "中国"},               // flag
      {"🏴\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F!", "!"},  // tag sequence
      {"1️⃣x#⃣", "x"},         // keycaps, with and without VS16
      {"1 2 #", "1 2 #"},            // plain digits and signs stay
      {"❤️love", "love"},        // text-style heart made emoji by VS16
      {"♥ © 2024 ™", "♥ © 2024 ™"},  // text-style symbols stay
      {"⌚time", "time"},
      {"中文，标点！", "中文，标点！"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(kit::removeEmoji(in), out) << in;
    // Both functions must agree on what an emoji is: one is found exactly when removal changes the
    // text.
    EXPECT_EQ(kit::containsEmoji(in), in != out) << in;
  }
}

TEST(TextTest, RegexMatchesTheWholeTextOnlyForMatches) {
  kit::Regex phone("1[3-9][0-9]{9}");
  ASSERT_TRUE(phone.isValid());
  EXPECT_TRUE(phone.matches("13800138000"));
  EXPECT_FALSE(phone.matches("138001380001"));
  EXPECT_FALSE(phone.matches("tel 13800138000"));
  // matches needs the pattern to cover the whole text, while firstMatch looks for it anywhere
  // inside.
  EXPECT_TRUE(phone.firstMatch("tel 13800138000"));

  // A pattern that does not compile throws nothing. The object reports itself invalid, finds no
  // match, and replaceAll hands the text back unchanged.
  kit::Regex broken("(unclosed");
  EXPECT_FALSE(broken.isValid());
  EXPECT_FALSE(broken.matches("(unclosed"));
  EXPECT_FALSE(broken.firstMatch("x"));
  EXPECT_EQ(broken.replaceAll("keep", "x"), "keep");

  EXPECT_TRUE(kit::Regex("[a-z]+", true).matches("MiXeD"));
  EXPECT_TRUE(kit::Regex("\\p{Han}+").matches("中文"));
}

TEST(TextTest, RegexRangesAreInUtf16Units) {
  kit::Regex pairs("(\\w)=(\\d+)");
  // The emoji fills units 0 and 1, so "a=1" starts at 2; the comma and blank are 5 and 6, which
  // puts 中 at 7. Byte offsets would differ, and groups holds the captures without the whole match.
  auto all = pairs.allMatches("😀a=1, 中=22");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].location, 2u);
  EXPECT_EQ(all[0].length, 3u);
  EXPECT_EQ(all[0].text, "a=1");
  EXPECT_EQ(all[1].location, 7u);
  EXPECT_EQ(all[1].groups, (std::vector<std::string>{"中", "22"}));
  EXPECT_EQ(kit::utf16Substring("😀a=1, 中=22", all[1].location, all[1].length), "中=22");
  EXPECT_TRUE(kit::Regex("x").allMatches("abc").empty());
}

// The comments-and-white-space option with case-insensitive matching: white space in the
// pattern is ignored and "#" starts a comment; the ranges found are those of the text.
TEST(TextTest, RegexWithCommentsIgnoresPatternWhiteSpace) {
  struct Case {
    const char* pattern;
    const char* text;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"v r", "看VR和vr", {"VR", "vr"}},
      {"张 家 界", "航拍张家界", {"张家界"}},
      {"ab # the rest is a comment", "xABx", {"AB"}},
  };
  kit::Regex::Options options;
  options.caseInsensitive = true;
  options.allowCommentsAndWhitespace = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    kit::Regex regex(c.pattern, options);
    ASSERT_TRUE(regex.isValid());
    std::vector<std::string> found;
    for (auto& m : regex.allMatches(c.text)) found.push_back(m.text);
    EXPECT_EQ(found, c.found);
  }
  // Without the option the blank is part of the pattern.
  EXPECT_TRUE(kit::Regex("v r", true).allMatches("VR").empty());
}

// A pattern with catastrophic backtracking stops at the time limit and says so, instead of
// running for ever; a quick one under the same limit is not affected.
TEST(TextTest, RegexTimeLimitStopsARunawayMatch) {
  kit::Regex::Options options;
  options.timeLimit = 20;
  // The nested repeats can divide the 64 letters in about 2^63 ways, and each fails at "$" because
  // of the final "!". Without a limit the search would in effect never end.
  kit::Regex runaway("(a+)+$", options);
  ASSERT_TRUE(runaway.isValid());
  bool timedOut = false;
  auto found = runaway.allMatches(std::string(64, 'a') + "!", &timedOut);
  EXPECT_TRUE(timedOut);
  EXPECT_TRUE(found.empty());
  // matches has no flag here to report a timeout, so a caller sees the same false as for a text
  // that does not match.
  EXPECT_FALSE(runaway.matches(std::string(64, 'a') + "!"));

  kit::Regex quick("a+", options);
  // timedOut still holds true from the runaway search, so this also checks that a call clears the
  // flag when it finishes in time.
  found = quick.allMatches("aa!aaa", &timedOut);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(found.size(), 2u);
}

TEST(TextTest, RegexReplaceUsesTemplates) {
  EXPECT_EQ(kit::Regex("\\d").replaceAll("a1b22", "#"), "a#b##");
  EXPECT_EQ(kit::Regex("(\\d+)").replaceAll("x12y3", "<$1>"), "x<12>y<3>");
  EXPECT_EQ(kit::Regex("\\s+").replaceAll(" a  b ", " "), " a b ");
  // The template reaches the function as \$, an escaped dollar sign that stands for itself instead
  // of starting a group reference.
  EXPECT_EQ(kit::Regex("a").replaceAll("banana", "\\$"), "b$n$n$");
}

TEST(TextTest, RegexIsSharedSafelyBetweenThreads) {
  kit::Regex digits("\\d+");
  // The threads use the original and its copy at the same time through references, so both must
  // outlive the joins below. The count reaches 4 × 100 = 400 only if every round found the right
  // matches in both.
  kit::Regex copy = digits;
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i)
        if (copy.allMatches("a1b22c333").size() == 3 && digits.matches("123")) ++good;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 400);
}

TEST(TextTest, PercentEncodingBySet) {
  struct Case {
    std::string in;
    kit::PercentAllowed set;
    std::string out;
  };
  // Escaping works on UTF-8 bytes, so 中 becomes three escapes. The query set keeps "&", "=", "/"
  // and "?", whereas the path set escapes ";" and "?". AsciiAllowed touches only non-ASCII bytes,
  // leaving blanks and existing escapes such as %E4 alone; the query set turns a "%" into %25, so
  // encoding twice gives a different result.
  const Case cases[] = {
      {"a b&c=d/e?f", kit::PercentAllowed::URLQueryAllowed, "a%20b&c=d/e?f"},
      {"中", kit::PercentAllowed::URLQueryAllowed, "%E4%B8%AD"},
      {"#frag", kit::PercentAllowed::URLQueryAllowed, "%23frag"},
      {"a b;c?d/e", kit::PercentAllowed::URLPathAllowed, "a%20b%3Bc%3Fd/e"},
      {"x#y?z", kit::PercentAllowed::URLFragmentAllowed, "x%23y?z"},
      {"a-b_c.d~", kit::PercentAllowed::AlphanumericOnly, "a%2Db%5Fc%2Ed%7E"},
      {"100%", kit::PercentAllowed::URLQueryAllowed, "100%25"},
      {"http://例子.测试/页 面?q=%E4#一", kit::PercentAllowed::AsciiAllowed,
       "http://%E4%BE%8B%E5%AD%90.%E6%B5%8B%E8%AF%95/%E9%A1%B5 %E9%9D%A2?q=%E4#%E4%B8%80"},
  };
  for (const auto& c : cases) EXPECT_EQ(kit::percentEncode(c.in, c.set), c.out) << c.in;
}

TEST(TextTest, PercentDecodingRejectsMalformedInput) {
  EXPECT_EQ(kit::percentDecode("a%20b"), "a b");
  EXPECT_EQ(kit::percentDecode("%e4%b8%ad"), "中");
  EXPECT_EQ(kit::percentDecode("a+b"), "a+b");
  // The last two have proper hex digits, but the bytes they give are not well-formed UTF-8, and
  // that is refused too.
  for (const char* bad : {"%", "%2", "a%zz", "%FF", "%E4%B8"})
    EXPECT_EQ(kit::percentDecode(bad), std::nullopt) << bad;
  std::string all = "key=值 & more/?#%";
  EXPECT_EQ(kit::percentDecode(kit::percentEncode(all, kit::PercentAllowed::AlphanumericOnly)),
            all);
}

TEST(TextTest, WhiteSpaceCaseAndPieces) {
  EXPECT_EQ(kit::trimWhitespace("\u3000 hi there \n\t"), "hi there");
  EXPECT_EQ(kit::trimWhitespace(" \n "), "");
  EXPECT_EQ(kit::toLower("ÄÖÜ ABC"), "äöü abc");
  // Upper-casing can lengthen a text: ß becomes two letters, so it cannot be done in place one
  // character at a time.
  EXPECT_EQ(kit::toUpper("straße"), "STRASSE");

  // The number of pieces is one more than the number of separators found, so empty pieces are kept
  // and an empty text gives one empty piece. An empty separator splits nothing.
  const std::tuple<std::string, std::string, std::vector<std::string>> cases[] = {
      {"a,b,,c", ",", {"a", "b", "", "c"}}, {"", ",", {""}},      {",a,", ",", {"", "a", ""}},
      {"a--b", "--", {"a", "b"}},           {"abc", "", {"abc"}},
  };
  for (const auto& [s, sep, pieces] : cases) EXPECT_EQ(kit::splitString(s, sep), pieces) << s;
  EXPECT_TRUE(kit::hasPrefix("http://x", "http://"));
  EXPECT_FALSE(kit::hasSuffix("a.mp4", ".MP4"));
}

TEST(TextTest, NumbersFromTextReadLikeThePlatform) {
  // Reading skips leading blanks, takes a sign and digits, and stops at the first other character;
  // no digits gives 0. Values out of range stop at the nearest limit. The smallest one has a
  // magnitude one above the largest positive value, so it cannot be read as a positive number and
  // then negated.
  const std::pair<std::string, int64_t> integers[] = {
      {"42", 42},
      {"  -7x", -7},
      {"+3", 3},
      {"abc", 0},
      {"", 0},
      {"12.9", 12},
      {"99999999999999999999", std::numeric_limits<int64_t>::max()},
      {"-99999999999999999999", std::numeric_limits<int64_t>::min()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
  };
  for (const auto& [s, n] : integers) EXPECT_EQ(kit::integerValue(s), n) << s;

  // Too large a number becomes infinity and too small a one becomes 0, neither being treated as
  // unreadable text.
  const std::pair<std::string, double> reals[] = {
      {"3.5abc", 3.5},
      {" -0.25", -0.25},
      {"1e3", 1000},
      {".5", 0.5},
      {"x", 0},
      {"--1", 0},
      {"1e999", std::numeric_limits<double>::infinity()},
      {"1e-999", 0},
  };
  for (const auto& [s, d] : reals) EXPECT_EQ(kit::doubleValue(s), d) << s;

  // A number counts as true once a digit other than zero turns up, so "007" is true and "000" is
  // false.
  const std::pair<std::string, bool> bools[] = {
      {"YES", true}, {"yes", true},  {"true", true}, {"T", true},    {"1", true},
      {"007", true}, {"-1", true},   {"  y", true},  {"NO", false},  {"false", false},
      {"0", false},  {"000", false}, {"", false},    {"abc", false},
  };
  for (const auto& [s, b] : bools) EXPECT_EQ(kit::boolValue(s), b) << s;
}

TEST(TextTest, NumberStringIsShortestAndDropsPointZero) {
  // The text must read back as the same double with no more digits than that takes: 0.1 needs one,
  // while its near neighbour of 0.3 needs all seventeen. Negative zero loses its sign.
  const std::pair<double, std::string> cases[] = {
      {5.0, "5"},           {0.1, "0.1"},
      {-2.5, "-2.5"},       {1500000000.0, "1500000000"},
      {-0.0, "0"},          {0.30000000000000004, "0.30000000000000004"},
      {1e20, "1e+20"},      {1e-7, "1e-07"},
      {123.456, "123.456"},
  };
  for (const auto& [d, s] : cases) EXPECT_EQ(kit::numberString(d), s) << s;
}

}  // namespace
