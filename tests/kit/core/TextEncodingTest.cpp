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
