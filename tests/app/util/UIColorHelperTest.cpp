/*
 * Checks the colour constructors of UIColor_Helper, which take components of 0 to 255, a grey
 * level, a packed number or hex text. sameColor() compares optional colours with a small
 * tolerance, and the tables write channels as n / 255.0. The two text forms fail differently: with
 * an alpha argument, text of the wrong length gives the clear colour, without one it gives
 * nullopt.
 */
#include "util/UIColor+Helper.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace UIColor_Helper;

::testing::AssertionResult sameColor(const std::optional<kit::Color>& actual,
                                     const std::optional<kit::Color>& expected) {
  // Two missing colours match and one missing colour is a failure. This has to return before the
  // comparison below, which dereferences both.
  if (!actual || !expected) {
    if (actual.has_value() == expected.has_value()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (actual ? actual->description() : "nil") << " vs "
                                         << (expected ? expected->description() : "nil");
  }
  // Far below one step of a channel, 1 / 255 or about 0.004, so rounding passes but a channel off
  // by one fails.
  const double eps = 1e-6;
  if (std::abs(actual->r - expected->r) < eps && std::abs(actual->g - expected->g) < eps &&
      std::abs(actual->b - expected->b) < eps && std::abs(actual->a - expected->a) < eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << actual->description() << " vs " << expected->description();
}

TEST(ColorConstructorsTest, ComponentsGreyAndNumbers) {
  EXPECT_TRUE(sameColor(colorWithR(254, 126, 0, 1), kit::Color(254 / 255.0, 126 / 255.0, 0, 1)));
  EXPECT_TRUE(
      sameColor(colorWithW(239, 0.5), kit::Color(239 / 255.0, 239 / 255.0, 239 / 255.0, 0.5)));
  EXPECT_TRUE(sameColor(colorWithHex(0xFF8000), kit::Color(1, 128 / 255.0, 0, 1)));
  EXPECT_TRUE(sameColor(colorWithHex(0xFF8000, 0.6), kit::Color(1, 128 / 255.0, 0, 0.6)));
  // Bits above 23 are ignored.
  EXPECT_TRUE(sameColor(colorWithHex(0x7F00FF00), kit::Color(0, 1, 0, 1)));
}

TEST(ColorConstructorsTest, HexTextWithAlpha) {
  const kit::Color orange(1, 128 / 255.0, 0, 0.6);
  // After trimming and removing prefixes exactly six characters must be left. Each pair is read up
  // to its first non-digit, so "1G" is 1 and "GG" is 0. The given alpha goes to colours that were
  // read, not to the clear colour.
  const std::pair<const char*, std::optional<kit::Color>> cases[] = {
      {"#FF8000", orange},
      {"  ff8000 \n", orange},
      {"0X#FF8000", orange},  // both prefixes go
      {"0xff8000", orange},
      {"#fFfFfF", kit::Color(1, 1, 1, 0.6)},
      {"#FFF", kit::Color::clear()},
      {"FF800", kit::Color::clear()},
      {"#FF800", kit::Color::clear()},  // 6 characters before the prefix goes, 5 after
      {"FF8000AA", kit::Color::clear()},
      {"#FF80001", kit::Color::clear()},
      {"", kit::Color::clear()},
      {"#GG8000", kit::Color(0, 128 / 255.0, 0, 0.6)},  // a pair without hex digits reads 0
      {"#1G8000", kit::Color(1 / 255.0, 128 / 255.0, 0, 0.6)},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_TRUE(sameColor(colorWithHexString(text, 0.6), expected)) << text;
}

TEST(ColorConstructorsTest, HexTextOfThreeFourSixOrEightDigits) {
  // Alpha comes last: "#F808" doubles to FF 88 00 88, so green and alpha are both 136. "#0XFF8000"
  // loses its "#" and leaves eight characters, read as 0X, FF, 80 and 00, which is why its alpha
  // is 0.
  const std::pair<const char*, std::optional<kit::Color>> cases[] = {
      {"#FF8000", kit::Color(1, 128 / 255.0, 0, 1)},
      {"ff8000", kit::Color(1, 128 / 255.0, 0, 1)},
      {" 0xFF8000\n", kit::Color(1, 128 / 255.0, 0, 1)},
      {"#FF800080", kit::Color(1, 128 / 255.0, 0, 128 / 255.0)},
      // The short forms stand for doubled digits.
      {"#FFF", kit::Color(1, 1, 1, 1)},
      {"#F80", kit::Color(1, 136 / 255.0, 0, 1)},
      {"#F808", kit::Color(1, 136 / 255.0, 0, 136 / 255.0)},
      {"#FF80", kit::Color(1, 1, 136 / 255.0, 0)},
      {"#FF8G00", kit::Color(1, 8 / 255.0, 0, 1)},  // reading stops at the first non-digit
      {"#FF800", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"0X#FF8000", std::nullopt},  // only one prefix goes: 7 characters are left
      {"#0XFF8000", kit::Color(0, 1, 128 / 255.0, 0)},  // "0X" is then a pair reading 0
      {"FF8000FF00", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_TRUE(sameColor(colorWithHexString(text), expected)) << text;
}

}  // namespace
