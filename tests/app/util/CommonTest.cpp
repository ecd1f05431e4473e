/*
 * Checks the static helpers of Common: relative time texts, the tap helper, the first-launch test,
 * digests, validations, text measuring and the drawing of masks and lines. Tests that need a clock
 * or a window run on FeatureScreenTest. The first-launch test has a fixture with its own home,
 * because that helper remembers the last build in the user defaults. The others call the helpers
 * directly on values, labels and views they create themselves.
 */
#include "util/Common.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/core/AppFolders.h"
#include "kit/core/Bundle.h"
#include "kit/core/Date.h"
#include "kit/core/UserDefaults.h"
#include "kit/render/Path.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"
#include "kit/ui/View.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

// Passes no time zone, so the calendar fields are read in whichever zone kit::dateFrom applies.
double shanghai(int year, int month, int day, int hour, int minute, int second = 0) {
  return kit::dateFrom({year, month, day, hour, minute, second});
}

TEST(CommonAgoTest, DaysHoursMinutesOrTheDate) {
  const double to = shanghai(2024, 3, 15, 10, 30);
  struct Case {
    double from;
    std::optional<std::string> expected;
  };
  // The cases sit on both sides of each limit: 59 seconds is still "just now" and 60 is one
  // minute, 6 days 23 hours is still days and 7 days is a date. Smaller units are cut off, not
  // rounded: 2 hours 10 minutes reads as 2 hours.
  const Case cases[] = {
      {to - 30, "刚刚"},
      {to - 59, "刚刚"},
      {to - 60, "1 分钟前"},
      {to - 59 * 60, "59 分钟前"},
      {to - (2 * 3600 + 600), "2 小时前"},
      {to - 23 * 3600, "23 小时前"},
      {to - 3 * 86400, "3 天前"},
      {to - (6 * 86400 + 23 * 3600), "6 天前"},
      {to - 7 * 86400, "03月08日"},
      {to - 10 * 86400, "03月05日"},
      // One month and two days: the day part is within 1-6 but the month part is not 0.
      {shanghai(2024, 2, 13, 10, 30), "02月13日"},
      // The year takes no part: a year and five minutes reads as five minutes.
      {shanghai(2023, 3, 15, 10, 25), "5 分钟前"},
      // A negative difference gives nothing, however small.
      {to + 30, std::nullopt},
      {to + 3 * 86400, std::nullopt},
      {to + 400 * 86400, std::nullopt},
  };
  // On failure the message shows the age in seconds, which identifies the case.
  for (const Case& c : cases)
    EXPECT_EQ(Common::stringForAgoFromDate(c.from, to), c.expected) << to - c.from;
}

using CommonClockTest = test_support::FeatureScreenTest;

TEST_F(CommonClockTest, TimestampToNowUsesTheClock) {
  clock_->set(clock_->now());
  const double now = clock_->wallTime();
  // The cast drops the fraction of a second, so the age is three hours or up to a second more,
  // which still reads as 3 hours.
  EXPECT_EQ(Common::timestampToNow(static_cast<int64_t>(now) - 3 * 3600), "3 小时前");
  EXPECT_EQ(Common::timestampToNow(static_cast<int64_t>(now) + 3600), std::nullopt);
  EXPECT_EQ(Common::agoFormatter().pattern(), "MM月dd日");
  EXPECT_EQ(Common::agoFormatter().locale(), "zh_CN");
}

TEST_F(CommonClockTest, TapGestureTurnsInteractionOnAndRunsTheAction) {
  auto view = std::make_shared<kit::View>();
  view->setFrame({20, 100, 80, 40});
  // Switched off beforehand so that the check below proves the helper itself turns interaction on.
  view->setUserInteractionEnabled(false);
  window_->addSubview(view);
  int taps = 0;
  Common::addTapGesturesWithView(*view, [&] { ++taps; });
  EXPECT_TRUE(view->isUserInteractionEnabled());
  ASSERT_EQ(view->gestureRecognizers().size(), 1u);
  // The frame spans x 20 to 100 and y 100 to 140, so this point is its centre.
  driver().tap(kit::Point{60, 120});
  EXPECT_EQ(taps, 1);
  driver().advance(1);
  driver().tap(kit::Point{5, 5});  // outside the view
  EXPECT_EQ(taps, 1);
}

class CommonVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::AppFolders::setHome(home_.path());
    kit::UserDefaults::resetAll();
  }
  void TearDown() override {
    // The override belongs to the process-wide main bundle and would otherwise give later tests a
    // false build number.
    kit::Bundle::main().setInfoOverride(std::nullopt);
    kit::UserDefaults::resetAll();
    kit::AppFolders::setHome("");
  }
  void setBuild(const std::string& build) {
    kit::Bundle::main().setInfoOverride(kit::Value::Dictionary{{kit::kBundleVersionKey, build}});
  }
  kit::testing::TempDir home_;
};

TEST_F(CommonVersionTest, FirstLaunchOnlyWhenTheBuildGrows) {
  setBuild("230");
  // This call also stores build 230, so the same question asked again right after it is answered
  // with no.
  EXPECT_TRUE(Common::isFirstLaunching());  // nothing stored counts as 0
  EXPECT_FALSE(Common::isFirstLaunching());
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey(Common::kLastAppVersionKey), "230");
  setBuild("229");
  EXPECT_FALSE(Common::isFirstLaunching());  // a lower build is no new launch
  setBuild("231");
  // 231 is above both 230 and 229, so this holds whether or not the lower build was stored.
  EXPECT_TRUE(Common::isFirstLaunching());
}

TEST(CommonTextTest, Md5OfTextsAndData) {
  EXPECT_EQ(Common::md5WithString("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Common::md5WithString(""), "d41d8cd98f00b204e9800998ecf8427e");
  const std::string chinese = "观看历史";
  // Equal digests show that the text is hashed as its encoded bytes.
  EXPECT_EQ(Common::md5WithString(chinese),
            Common::md5WithData(std::vector<uint8_t>(chinese.begin(), chinese.end())));
  // The text ends at its first zero byte; the data does not.
  const std::string withZero("ab\0cd", 5);
  // The string was built with an explicit length of 5, so the zero byte and "cd" really are in it;
  // built from the literal alone it would already end at "ab".
  EXPECT_EQ(Common::md5WithString(withZero), Common::md5WithString("ab"));
  EXPECT_NE(Common::md5WithData(std::vector<uint8_t>(withZero.begin(), withZero.end())),
            Common::md5WithString("ab"));
}

TEST(CommonTextTest, Validations) {
  // Endings of two, three and four letters pass; those of one and six letters below fail.
  for (const char* yes : {"a.b@c.com", "A_1%x+y-z@mail.qq.cn", "x@y.info"})
    EXPECT_TRUE(Common::validateEmail(yes)) << yes;
  for (const char* no : {"a@b.c", "a@b.museum", "@b.com", "a b@c.com", "a@b", ""})
    EXPECT_FALSE(Common::validateEmail(no)) << no;
  // Numbers of 5 to 10 digits without a leading zero pass; the refused ones have 4 or 11 digits, a
  // leading zero, a letter or no text.
  for (const char* yes : {"10000", "1234567890", "987654"})
    EXPECT_TRUE(Common::validateQQ(yes)) << yes;
  for (const char* no : {"01234", "1234", "12345678901", "12a45", ""})
    EXPECT_FALSE(Common::validateQQ(no)) << no;
  // Two mobile numbers of 11 digits, then landlines made of an area code and 7 or 8 digits:
  // "0101234567" is 010 and 1234567, "075512345678" is 0755 and 12345678.
  for (const char* yes :
       {"13800138000", "18212345678", "01012345678", "0101234567", "075512345678", "02112345678"})
    EXPECT_TRUE(Common::validatePhoneNumber(yes)) << yes;
  for (const char* no : {"17012345678", "0755 1234567", "026123456", "10101234567", ""})
    EXPECT_FALSE(Common::validatePhoneNumber(no)) << no;
}

TEST(CommonTextTest, MeasuresWithTheTwelvePointFontOnOneLine) {
  kit::Label label;
  label.setText("发表成功");
  label.setFont(kit::Font::systemFont(30));  // the label's own font plays no part
  kit::Size size = Common::getLabelSize(label);
  // Four full-width characters at 12 points take about 48 points. At the label's own 30 points
  // they would take about 120 and break the upper limit.
  EXPECT_GT(size.width, 30);
  EXPECT_LT(size.width, 80);
  EXPECT_GT(size.height, 10);
  EXPECT_LT(size.height, 25);
  EXPECT_EQ(Common::getLabelWidth(label), size.width);
  EXPECT_EQ(Common::getLabelHeight(label), size.height);
  EXPECT_EQ(Common::getStringSize("发表成功", 20, 40), size);
  // Twice the text with the same two numbers has to be clearly wider, so it is neither wrapped nor
  // cut to fit them.
  EXPECT_GT(Common::getStringSize("发表成功发表成功", 20, 40).width, size.width * 1.5);
}

TEST(CommonDrawingTest, MasksAndLines) {
  kit::View view;
  view.setFrame({0, 0, 40, 60});
  Common::dwMakeCircleOnView(view);
  auto circle = std::dynamic_pointer_cast<kit::ShapeLayer>(view.layer().mask);
  ASSERT_TRUE(circle && circle->path);
  EXPECT_EQ(circle->fillColor, kit::Color::red());
  // For a view of 40 by 60 the circle has its centre at (20, 40) and radius 20. (20, 59) is 19
  // away and inside, (20, 10) is 30 away, and (1, 59) is about 27 away.
  EXPECT_TRUE(circle->path->contains({20, 40}));  // centre (w / 2, h - w / 2)
  EXPECT_TRUE(circle->path->contains({20, 59}));
  EXPECT_FALSE(circle->path->contains({20, 10}));
  EXPECT_FALSE(circle->path->contains({1, 59}));

  kit::View card;
  card.setFrame({0, 0, 100, 50});
  Common::dwMakeTopRoundCornerWithRadius(10, card.layer());
  auto top = std::dynamic_pointer_cast<kit::ShapeLayer>(card.layer().mask);
  ASSERT_TRUE(top && top->path);
  // The corner's circle has its centre at (10, 10) and radius 10: (1, 1) is about 12.7 away and
  // cut off, (2, 2) about 11.3, while (5, 5) is about 7.1 away and stays. The bottom corners
  // remain square.
  EXPECT_FALSE(top->path->contains({1, 1}));
  EXPECT_FALSE(top->path->contains({99, 1}));
  for (kit::Point inside :
       {kit::Point{50, 1}, kit::Point{1, 49}, kit::Point{99, 49}, kit::Point{5, 5}})
    EXPECT_TRUE(top->path->contains(inside)) << inside.x << "," << inside.y;
  EXPECT_FALSE(top->path->contains({2, 2}));

  kit::View framed;
  framed.setFrame({0, 0, 50, 50});
  framed.layer().borderColor = kit::Color::blue();
  framed.layer().borderWidth = 2;
  Common::setMaskWithUIBezierPath(kit::Path::ellipse({0, 0, 50, 50}), framed);
  ASSERT_TRUE(framed.layer().mask);
  // The border is drawn as a shape layer of its own that takes over the layer's border colour and
  // width, with a clear fill so that it does not cover the content.
  ASSERT_EQ(framed.layer().sublayers().size(), 1u);
  auto border = std::dynamic_pointer_cast<kit::ShapeLayer>(framed.layer().sublayers()[0]);
  ASSERT_TRUE(border);
  EXPECT_EQ(border->strokeColor, kit::Color::blue());
  EXPECT_EQ(border->lineWidth, 2);
  EXPECT_EQ(border->fillColor, kit::Color::clear());

  Common::drawLineOnView(framed, 3, kit::Color::red(), {0, 25}, {50, 25});
  // The line is appended after the border, so it is found at index 1.
  ASSERT_EQ(framed.layer().sublayers().size(), 2u);
  auto line = std::dynamic_pointer_cast<kit::ShapeLayer>(framed.layer().sublayers()[1]);
  ASSERT_TRUE(line && line->path);
  EXPECT_EQ(line->lineCap, "round");
  EXPECT_EQ(line->strokeColor, kit::Color::red());
  EXPECT_EQ(line->lineWidth, 3);
}

}  // namespace
