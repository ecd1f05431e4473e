// Decoding texts that arrive as UTF-8 or GB 18030 bytes.

#include <gtest/gtest.h>

#include "kit/core/TextEncoding.h"

namespace {

TEST(TextEncodingTest, Utf8IsTakenOnlyWhenWellFormed) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"empty", "", true},
      {"ASCII", "movie.mp4", true},
      {"Chinese", "中文名", true},
      {"four-byte", "\xF0\x9F\x8E\xAC", true},
      {"lone continuation", "\x80", false},
      {"cut sequence", "\xE4\xB8", false},
      {"overlong slash", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"GB 18030 bytes", "\xD6\xD0\xCE\xC4", false},
  };
  for (const Case& c : cases) EXPECT_EQ(kit::isValidUtf8(c.bytes), c.valid) << c.name;
}

// One sequence at a time, as parsers and writers walk a text: its length and character, the
// same rules as the whole-text check, and never a byte past the end.
TEST(TextEncodingTest, Utf8SequencesAreReadOneAtATime) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t at;
    size_t length;  // 0: no well-formed sequence starts there
    char32_t codePoint;
  } cases[] = {
      {"ASCII", "a", 0, 1, U'a'},
      {"two bytes", "\xC3\xA9", 0, 2, U'\u00E9'},
      {"three bytes after ASCII", "x\xE4\xB8\xAD", 1, 3, U'\u4E2D'},
      {"four bytes", "\xF0\x9F\x8E\xAC", 0, 4, U'\U0001F3AC'},
      {"only the first of two", "\xE4\xB8\xAD\xE6\x96\x87", 0, 3, U'\u4E2D'},
      {"lone continuation", "\x80", 0, 0, 0},
      {"cut at the end", "\xF0\x9F\x8E", 0, 0, 0},
      {"overlong", "\xE0\x80\xAF", 0, 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0, 0},
      {"past the end", "a", 1, 0, 0},
  };
  for (const Case& c : cases) {
    char32_t codePoint = 0;
    EXPECT_EQ(kit::utf8SequenceAt(c.bytes, c.at, &codePoint), c.length) << c.name;
    if (c.length) {
      EXPECT_EQ(codePoint, c.codePoint) << c.name;
    }
  }
}

TEST(TextEncodingTest, GB18030IsTheSecondChoice) {
  EXPECT_EQ(kit::decodeUtf8OrGB18030("中文名.mp4"), "中文名.mp4");
  EXPECT_EQ(kit::decodeUtf8OrGB18030("\xD6\xD0\xCE\xC4\xC3\xFB.mp4"), "中文名.mp4");
  // A four-byte GB 18030 sequence (U+00A5 is 81 30 84 36).
  EXPECT_EQ(kit::utf8FromGB18030("\x81\x30\x84\x36"), "\xC2\xA5");
  EXPECT_EQ(kit::decodeUtf8OrGB18030(""), "");
  EXPECT_EQ(kit::decodeUtf8OrGB18030("\xFF\xFE"), std::nullopt);
  EXPECT_EQ(kit::decodeUtf8OrGB18030("abc\xD6"), std::nullopt);  // a cut two-byte sequence
}

}  // namespace
