/*
 * Checks the helpers that turn counts, durations and moments into short Chinese texts, plus the
 * fixed ratios in PXMImageScale. Most tests are tables: a row pairs an input with the exact text
 * expected, and the loop streams the input so that a failing row names itself. Calendar moments
 * are built by shanghai() and turned into text stamps by stamp(), so expectations read as Shanghai
 * wall times. Helpers that read the current time run in FixedClockTest fixtures, where setNow()
 * has to come before the call under test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "util/NSString+PlayCount.h"
#include "util/NSString+Time.h"
#include "util/PXMImageScale.h"
#include "util/PXMTimeStamp.h"
#include "kit/core/Clock.h"
#include "kit/core/Date.h"

namespace {

// A moment in Shanghai (UTC+8), seconds since 1970.
double shanghai(int year, int month, int day, int hour, int minute, int second = 0) {
  return kit::dateFrom({year, month, day, hour, minute, second});
}

// Drops the fraction first, because std::to_string on a double would append six decimals, as in
// "1709260200.000000".
std::string stamp(double seconds) {
  return std::to_string(static_cast<int64_t>(seconds));
}

// Installs a manual clock whose wall time is `now`; the system clock comes back afterwards.
class FixedClockTest : public ::testing::Test {
 protected:
  // Each call installs a new clock, so a test can move to another moment by calling it again. Just
  // the wall time varies; the first constructor argument stays 1000.0 throughout.
  void setNow(double wallTime) {
    kit::setClock(std::make_shared<kit::ManualClock>(1000.0, wallTime));
  }
  // The clock is shared by the whole process, so a manual one left installed would freeze the time
  // for later tests.
  void TearDown() override { kit::setClock(nullptr); }
};

TEST(PlayCountTest, CountsFromTenThousandOnAreGivenInWan) {
  // The count is divided by 10000 and rounded to one decimal: 123456789 gives 12345.6789 and so
  // "12345.7万", while 99999 gives 9.9999 and rounds up to "10.0万". A missing count reads "0", but
  // an empty text stays empty.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "0"},
      {"0", "0"},
      {"9999", "9999"},
      {"10000", "1.0万"},
      {"12345", "1.2万"},
      {"15000", "1.5万"},
      {"99999", "10.0万"},
      {"0012345", "1.2万"},
      // Across 亿 the unit stays 万.
      {"99999999", "10000.0万"},
      {"100000000", "10000.0万"},
      {"123456789", "12345.7万"},
      // Anything that is not digits only comes back as it was.
      {"", ""},
      {"12a", "12a"},
      {"-12345", "-12345"},
      {" 12345", " 12345"},
      {"1.5e5", "1.5e5"},
      {"１２３４５", "１２３４５"},
  };
  for (const auto& [count, expected] : cases)
    EXPECT_EQ(NSString_PlayCount::stringWithPlayCount(count), expected) << count.value_or("(nil)");
}

// The empty text passes, since it has no character that breaks the rule. Digits of other scripts
// fail, so a text that passes holds nothing but "0" to "9".
TEST(PlayCountTest, IsNumberMeansAsciiDigitsOnly) {
  for (const char* yes : {"", "0", "123", "0012"})
    EXPECT_TRUE(NSString_PlayCount::isNumber(yes)) << yes;
  for (const char* no : {"12a", "-1", "1.5", " 1", "1 ", "١٢", "\n"})
    EXPECT_FALSE(NSString_PlayCount::isNumber(no)) << no;
}

// Zero and negative durations have no text at all rather than "0秒". Hours are the largest unit and
// do not roll over into days: 90061 = 25 * 3600 + 60 + 1, hence "25时1分1秒".
TEST(DurationTextTest, LargestUnitCarriesTheSmallerOnes) {
  const std::pair<int64_t, std::optional<std::string>> cases[] = {
      {0, std::nullopt},     {-5, std::nullopt},  {-3600, std::nullopt}, {1, "1秒"},
      {59, "59秒"},          {60, "1分0秒"},      {61, "1分1秒"},        {120, "2分0秒"},
      {3599, "59分59秒"},    {3600, "1时0分0秒"}, {3661, "1时1分1秒"},   {86400, "24时0分0秒"},
      {90061, "25时1分1秒"},
  };
  for (const auto& [seconds, expected] : cases)
    EXPECT_EQ(NSString_Time::stringWithSecond(seconds), expected) << seconds;
}

TEST(RelativeTimeTest, LargestNonZeroUnitDecides) {
  // Below an hour the seconds are shown; from an hour on they are dropped, so 7290 = 2 * 3600 + 90
  // reads "2小时1分前". Days and weeks stand alone: 25 hours is "1天前". The last row stays in weeks
  // because 28 days before 1 March 2024 is 2 February, not yet a calendar month.
  const double to = shanghai(2024, 3, 1, 10, 30);
  const std::pair<double, const char*> cases[] = {
      {0, "刚刚"},
      {30, "刚刚"},
      {59, "刚刚"},
      {60, "1分0秒前"},
      {90, "1分30秒前"},
      {3599, "59分59秒前"},
      {3600, "1小时0分前"},
      {7200, "2小时0分前"},
      {7290, "2小时1分前"},
      {86399, "23小时59分前"},
      {86400, "1天前"},
      {25 * 3600, "1天前"},
      {6 * 86400 + 3600, "6天前"},
      {7 * 86400, "1周前"},
      {10 * 86400, "1周前"},
      {28 * 86400, "4周前"},
  };
  for (const auto& [secondsBefore, expected] : cases)
    EXPECT_EQ(NSString_Time::compareFromDate(to - secondsBefore, to), expected) << secondsBefore;
}

TEST(RelativeTimeTest, MonthsAndYearsFollowTheCalendar) {
  struct Case {
    double from, to;
    const char* expected;
  };
  // A month counts once the same day and time is reached: 15 January to 15 February is one, but a
  // second less is 30 full days, or 4 weeks. 20 December to 1 March holds two full months and ten
  // days, and the days are dropped. The row from 2021 spans two years and two hours.
  const Case cases[] = {
      // Two minutes across midnight are minutes, not a day.
      {shanghai(2024, 2, 29, 23, 59), shanghai(2024, 3, 1, 0, 1), "2分0秒前"},
      {shanghai(2024, 1, 15, 10, 30), shanghai(2024, 2, 15, 10, 30), "1月前"},
      {shanghai(2024, 1, 15, 10, 30), shanghai(2024, 2, 15, 10, 29, 59), "4周前"},
      // The last day of a longer month plus one month is the last day of February.
      {shanghai(2024, 1, 31, 12, 0), shanghai(2024, 2, 29, 12, 0), "1月前"},
      {shanghai(2023, 12, 20, 9, 0), shanghai(2024, 3, 1, 9, 0), "2月前"},
      {shanghai(2023, 3, 1, 10, 30), shanghai(2024, 3, 1, 10, 29, 59), "11月前"},
      {shanghai(2023, 3, 1, 10, 30), shanghai(2024, 3, 1, 10, 30), "1年前"},
      {shanghai(2021, 12, 31, 23, 0), shanghai(2024, 1, 1, 1, 0), "2年前"},
      // A date after the other (a server clock ahead of ours) never prints a huge number.
      {shanghai(2024, 3, 1, 10, 31), shanghai(2024, 3, 1, 10, 30), "刚刚"},
      {shanghai(2025, 3, 1, 10, 30), shanghai(2024, 3, 1, 10, 30), "刚刚"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NSString_Time::compareFromDate(c.from, c.to), c.expected) << c.from << " " << c.to;
}

using RelativeToNowTest = FixedClockTest;

// The second moment comes from the installed clock here. A date ten minutes ahead of it reads as
// just now, the same as in the two-date form.
TEST_F(RelativeToNowTest, MeasuresFromTheClock) {
  const double now = shanghai(2024, 3, 1, 10, 30);
  setNow(now);
  EXPECT_EQ(NSString_Time::compareToNowFromDate(now - 90), "1分30秒前");
  EXPECT_EQ(NSString_Time::compareToNowFromDate(now - 3 * 86400), "3天前");
  EXPECT_EQ(NSString_Time::compareToNowFromDate(now + 600), "刚刚");
}

TEST(TimeStampTest, DatesOfStampsInShanghai) {
  // 1709222400 is midnight in Shanghai, where the day changes although UTC is still at 16:00 on 29
  // February. The fraction in "1709222399.9" must not be rounded up, or the date would jump to 1
  // March.
  const std::pair<std::string, std::string> monthDay[] = {
      {"0", "01-01"},
      {"1709222399", "02-29"},  // 2024-02-29 23:59:59 in Shanghai, 15:59:59 UTC
      {"1709222399.9", "02-29"},
      {"1709222400", "03-01"},
      {"1709260200", "03-01"},
  };
  for (const auto& [text, expected] : monthDay)
    EXPECT_EQ(PXMTimeStamp::getTimeStringFromTimeStamp(text), expected) << text;

  EXPECT_EQ(PXMTimeStamp::getTimeStringFromTime(shanghai(2024, 3, 1, 10, 30)), "2024年03月01日");
  EXPECT_EQ(PXMTimeStamp::getTimeStringFromTime(shanghai(2023, 12, 31, 23, 59, 59)),
            "2023年12月31日");
  EXPECT_EQ(PXMTimeStamp::getTimeStringFromTime(shanghai(2024, 1, 1, 0, 0)), "2024年01月01日");
}

// The moment 0.0 is a valid result, so a caller has to test the optional and not the number. 30
// February is refused rather than carried into March, and even one trailing space spoils the
// match.
TEST(TimeStampTest, ParsesOnlyWholeRealDates) {
  EXPECT_EQ(PXMTimeStamp::getDateFrom("2024-03-01 10:30:00"), shanghai(2024, 3, 1, 10, 30));
  EXPECT_EQ(PXMTimeStamp::getDateFrom("1970-01-01 08:00:00"), 0.0);
  for (const char* bad : {"2024-13-01 10:30:00", "2024-02-30 00:00:00", "2024-03-01",
                          "2024-03-01 10:30:00 ", "", "2024/03/01 10:30:00"})
    EXPECT_EQ(PXMTimeStamp::getDateFrom(bad), std::nullopt) << bad;
}

TEST(TimeStampTest, UnblockTimeAddsWholeDays) {
  struct Case {
    std::string stamp, days, expected;
  };
  const double noon = shanghai(2024, 3, 1, 10, 30);
  // The number of days comes as text and counts in whole days: "2.9" adds 2, an empty text adds
  // none, and "-1" goes back from 1 March to 29 February. The time of day is kept, which is why
  // stamp "0" ends at 08:00, its Shanghai time.
  const Case cases[] = {
      {"0", "1", "1970-01-02 08:00解封"},
      {stamp(noon), "3", "2024-03-04 10:30解封"},
      {stamp(noon), "2.9", "2024-03-03 10:30解封"},
      {stamp(noon), "", "2024-03-01 10:30解封"},
      {stamp(noon), "-1", "2024-02-29 10:30解封"},
      {stamp(shanghai(2023, 12, 31, 20, 0)), "1", "2024-01-01 20:00解封"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PXMTimeStamp::closeStopTimeLabelStringWithStamp(c.stamp, c.days), c.expected)
        << c.stamp << " + " << c.days;
}

using TimeStampClockTest = FixedClockTest;

// 978307200 is the start of 2001 in UTC, so the second case is 1709260200 - 978307200 = 730953000.
// The label methods below take stamps counted from 1970; given one of these they would land 31
// years early.
TEST_F(TimeStampClockTest, CurrentStampCountsFromTwoThousandOne) {
  setNow(978'307'200.0 + 12.5);
  EXPECT_EQ(PXMTimeStamp::getCurrentTimeStamp(), "12.500000");
  setNow(shanghai(2024, 3, 1, 10, 30));
  EXPECT_EQ(PXMTimeStamp::getCurrentTimeStamp(), "730953000.000000");
}

TEST_F(TimeStampClockTest, HotSpotLabelIsTheClockTimeTodayAndTheDateBefore) {
  setNow(shanghai(2024, 3, 1, 20, 30));
  // The calendar day of the clock decides, not the time passed: 23:59:59 of the evening before is
  // under 21 hours old and still shows a date, while 22:15, later than now, shows the clock time.
  // The year is not part of the label, so 2023 and 2024 look alike.
  const std::pair<double, const char*> cases[] = {
      {shanghai(2024, 3, 1, 13, 5), "13:05"},  // 24-hour form: no day period is shown
      {shanghai(2024, 3, 1, 0, 0), "00:00"},
      {shanghai(2024, 3, 1, 22, 15), "22:15"},  // later today (clocks differ)
      {shanghai(2024, 2, 29, 23, 59, 59), "02月29日"},
      {shanghai(2023, 3, 1, 9, 0), "03月01日"},
      {shanghai(2024, 3, 2, 0, 0), "03月02日"},
  };
  for (const auto& [when, expected] : cases)
    EXPECT_EQ(PXMTimeStamp::hotSpotTimeLabelStringWithStamp(stamp(when)), expected) << when;
}

TEST_F(TimeStampClockTest, CommentLabelGoesFromJustNowToMinutesToClockToDate) {
  const double now = shanghai(2024, 3, 1, 20, 30);
  setNow(now);
  // Anything under 60 seconds old or in the future is just now, then whole minutes count up to
  // 3599 seconds, with 119 seconds still one minute. From 3600 seconds on, today gives the clock
  // time and earlier days the date.
  const std::pair<double, const char*> cases[] = {
      {now, "刚刚"},
      {now - 59, "刚刚"},
      {now + 300, "刚刚"},
      {now - 60, "1分钟前"},
      {now - 119, "1分钟前"},
      {now - 3599, "59分钟前"},
      {now - 3600, "19:30"},
      {shanghai(2024, 3, 1, 13, 5), "13:05"},
      {shanghai(2024, 3, 1, 0, 0), "00:00"},
      {shanghai(2024, 2, 29, 23, 59, 59), "02月29日"},
      {shanghai(2023, 12, 31, 12, 0), "12月31日"},
  };
  for (const auto& [when, expected] : cases)
    EXPECT_EQ(PXMTimeStamp::commentTimeLabelStringWithStamp(stamp(when)), expected) << when - now;
  // Here std::to_string keeps the decimals, so the stamp text has a fraction; 90.5 seconds make
  // one full minute.
  EXPECT_EQ(PXMTimeStamp::commentTimeLabelStringWithStamp(std::to_string(now - 90.5)), "1分钟前");
}

// Minutes go before the calendar day: 23:50 to 00:10 is 20 minutes although the date has changed.
// 22:00 is 130 minutes back, past the hour, so its day decides and the date is shown.
TEST_F(TimeStampClockTest, CommentLabelJustAfterMidnight) {
  const double now = shanghai(2024, 3, 1, 0, 10);
  setNow(now);
  EXPECT_EQ(PXMTimeStamp::commentTimeLabelStringWithStamp(stamp(shanghai(2024, 2, 29, 23, 50))),
            "20分钟前");
  EXPECT_EQ(PXMTimeStamp::commentTimeLabelStringWithStamp(stamp(shanghai(2024, 2, 29, 22, 0))),
            "02月29日");
}

TEST(ImageScaleTest, RatiosAndReferenceHeights) {
  // The ratios are quotients, so they are compared within a few units in the last place; 120 and
  // 86 are exact as doubles and can be compared directly.
  EXPECT_DOUBLE_EQ(PXMImageScale::userCenterHeadImageScale(), 1.6816143497757847);
  EXPECT_DOUBLE_EQ(PXMImageScale::themeRoundImageScale(), 1.7772511848341233);
  EXPECT_EQ(PXMImageScale::companyDesHeight(), 120.0);
  EXPECT_EQ(PXMImageScale::customHeight(), 86.0);
  // The header of a 375-point-wide screen is 223 points high.
  EXPECT_NEAR(375 / PXMImageScale::userCenterHeadImageScale(), 223.0, 1e-9);
}

}  // namespace
