/*
 * Checks calendar formatting, parsing and arithmetic against fixed instants in seconds since 1970,
 * mostly by turning an instant into text or components and back. Calls that name no zone are
 * expected to answer in Shanghai time, so many checks repeat the same instant in UTC to show the
 * zone changing the answer. The tests share only constants, except the one that rewrites the
 * process's TZ variable and has to put it back.
 */
#include "kit/core/Date.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using kit::DateComponents;
using kit::DateFormatter;

constexpr double kLeapDayNoon = 1'709'181'296;  // 2024-02-29 12:34:56 in Shanghai (UTC+8)

TEST(DateTest, FormatsInShanghaiByDefault) {
  DateFormatter f("yyyy-MM-dd HH:mm:ss");
  EXPECT_EQ(f.string(0), "1970-01-01 08:00:00");
  EXPECT_EQ(f.string(kLeapDayNoon), "2024-02-29 12:34:56");
  EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm", "UTC").string(kLeapDayNoon), "2024-02-29 04:34");
  // With no locale given, weekday names come out in Chinese; the next check passes en_US to get
  // English ones.
  EXPECT_EQ(DateFormatter("M月d日 EEEE").string(kLeapDayNoon), "2月29日 星期四");
  EXPECT_EQ(DateFormatter("EEE, dd MMM yyyy", "UTC", "en_US").string(kLeapDayNoon),
            "Thu, 29 Feb 2024");
}

TEST(DateTest, ParsesOnlyWholeValidTexts) {
  DateFormatter f("yyyy-MM-dd HH:mm:ss");
  EXPECT_EQ(f.date("2024-02-29 12:34:56"), kLeapDayNoon);
  // A pattern without a time means midnight in the default zone: 1970-01-02 00:00 at UTC+8 is
  // 16:00 UTC on the 1st, hence 16 hours.
  EXPECT_EQ(DateFormatter("yyyy-MM-dd").date("1970-01-02"), 16 * 3600.0);
  // Impossible days are refused, not rolled over as dateFrom does; a text that stops short of the
  // pattern or runs past it fails too.
  for (const char* bad : {"2024-02-30 00:00:00", "2023-02-29 00:00:00", "2024-02-29",
                          "2024-02-29 12:34:56 x", "", "yesterday"})
    EXPECT_EQ(f.date(bad), std::nullopt) << bad;
}

TEST(DateTest, CopiesAndConcurrentUseGiveTheSameAnswers) {
  DateFormatter shared("yyyy-MM-dd HH:mm:ss");
  DateFormatter copy = shared;
  EXPECT_EQ(copy.string(kLeapDayNoon), shared.string(kLeapDayNoon));
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        // t * 100 + i gives each thread its own hundred days, 0 to 399 in all, so an answer mixed
        // up between threads would not match. The instants are whole seconds, so exact comparison
        // of doubles holds.
        double when = kLeapDayNoon + (t * 100 + i) * 86'400.0;
        if (shared.date(shared.string(when)) == when) ++good;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 400);
}

TEST(DateTest, ComponentsInAZone) {
  // The parentheses keep the commas inside the braces from splitting the macro's arguments.
  // Weekdays count from Sunday as 1, which makes Thursday 5.
  EXPECT_EQ(kit::components(kLeapDayNoon),
            (DateComponents{2024, 2, 29, 12, 34, 56, 5}));  // Thursday
  EXPECT_EQ(kit::components(kLeapDayNoon, "UTC"), (DateComponents{2024, 2, 29, 4, 34, 56, 5}));
  EXPECT_EQ(kit::components(0, "UTC").weekday, 5);           // 1970-01-01 was a Thursday
  EXPECT_EQ(kit::components(3 * 86'400, "UTC").weekday, 1);  // ... so the 4th a Sunday
}

TEST(DateTest, DateFromComponentsRoundTripsAndRollsOver) {
  EXPECT_EQ(kit::dateFrom(kit::components(kLeapDayNoon)), kLeapDayNoon);
  // The weekday is passed as 0 here, yet both sides must agree: day 30 of a 29-day February
  // becomes March 1.
  EXPECT_EQ(kit::dateFrom({2024, 2, 30, 0, 0, 0, 0}), kit::dateFrom({2024, 3, 1, 0, 0, 0, 0}));
  EXPECT_EQ(kit::dateFrom({1970, 1, 1, 0, 0, 0, 0}, "UTC"), 0.0);
}

TEST(DateTest, StartOfDayAndSameDayDependOnTheZone) {
  constexpr double kShanghaiLeapDayStart = 1'709'136'000;  // 2024-02-29 00:00 +08
  constexpr double kLateLeapDay = 1'709'222'340;           // 2024-02-29 23:59 +08
  constexpr double kEarlyMarch = 1'709'222'460;            // 2024-03-01 00:01 +08
  EXPECT_EQ(kit::startOfDay(kLeapDayNoon), kShanghaiLeapDayStart);
  EXPECT_EQ(kit::startOfDay(kShanghaiLeapDayStart), kShanghaiLeapDayStart);
  // 00:30 on the 29th in Shanghai is 16:30 on the 28th in UTC, so the UTC day starts earlier than
  // the Shanghai one.
  EXPECT_EQ(kit::startOfDay(kShanghaiLeapDayStart + 1800, "UTC"),
            1'709'078'400);  // still the 28th in UTC
  EXPECT_FALSE(kit::isSameDay(kLateLeapDay, kEarlyMarch));
  // The two instants are 120 seconds apart, around Shanghai's midnight; in UTC they are 15:59 and
  // 16:01 on the 29th.
  EXPECT_TRUE(kit::isSameDay(kLateLeapDay, kEarlyMarch, "UTC"));
  EXPECT_TRUE(kit::isSameDay(kShanghaiLeapDayStart, kLateLeapDay));
}

// The machine's zone follows TZ (a status bar shows the machine's time, wherever it is).
TEST(DateTest, SystemTimeZoneFollowsTheMachine) {
  const char* saved = std::getenv("TZ");
  // Copied before the first setenv, which may invalidate the pointer from getenv. Afterwards the
  // pointer only tells whether TZ was set at all, so that an unset variable is unset again.
  const std::string before = saved ? saved : "";
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Asia/Tokyo", "UTC"}) {
    ::setenv("TZ", zone, 1);
    EXPECT_EQ(kit::systemTimeZone(), zone);
    // 2026-12-13 02:30 UTC
    EXPECT_EQ(DateFormatter("HH:mm", kit::systemTimeZone()).string(1797129000),
              DateFormatter("HH:mm", zone).string(1797129000))
        << zone;
  }
  ::setenv("TZ", "Europe/Berlin", 1);
  // A literal expectation, since the loop compares the formatter with itself: Berlin is at UTC+1
  // in December, so 02:30 UTC reads 03:30.
  EXPECT_EQ(DateFormatter("HH:mm", kit::systemTimeZone()).string(1797129000), "03:30");
  if (saved) ::setenv("TZ", before.c_str(), 1);
  else ::unsetenv("TZ");
}

}  // namespace

TEST(DateTest, CalendarMonthsAndDays) {
  struct Case {
    DateComponents start;
    int64_t months;
    DateComponents expected;
  } cases[] = {
      {{2024, 1, 31, 10, 0, 0}, 1, {2024, 2, 29, 10, 0, 0}},   // clamped to a leap February
      {{2023, 1, 31, 10, 0, 0}, 1, {2023, 2, 28, 10, 0, 0}},
      {{2023, 11, 15, 0, 0, 0}, 3, {2024, 2, 15, 0, 0, 0}},    // across a year
      {{2024, 3, 31, 0, 0, 0}, -1, {2024, 2, 29, 0, 0, 0}},    // backwards
      {{2024, 1, 10, 0, 0, 0}, -13, {2022, 12, 10, 0, 0, 0}},
  };
  // The day is clamped only when the target month is too short, and the time of day is kept. Going
  // back 13 months from January 2024 crosses two year ends, to December 2022.
  for (const auto& c : cases) {
    double moved = kit::dateByAddingMonths(c.start, c.months);
    EXPECT_EQ(moved, kit::dateFrom(c.expected)) << c.start.year << "-" << c.start.month << " + " << c.months;
  }

  const double jan31 = kit::dateFrom({2024, 1, 31, 12, 0, 0});
  // The clamped day completes the month: January 31 plus one month is February 29 at 12:00, and
  // one second earlier still counts 0.
  EXPECT_EQ(kit::wholeMonthsBetween(jan31, kit::dateFrom({2024, 2, 29, 12, 0, 0})), 1);
  EXPECT_EQ(kit::wholeMonthsBetween(jan31, kit::dateFrom({2024, 2, 29, 11, 59, 59})), 0);
  EXPECT_EQ(kit::wholeMonthsBetween(jan31, kit::dateFrom({2025, 1, 31, 12, 0, 0})), 12);
  EXPECT_EQ(kit::wholeDaysBetween(jan31, kit::dateFrom({2024, 2, 1, 11, 59, 59})), 0);
  // One day to February 1, then 29 for the leap February, makes 30.
  EXPECT_EQ(kit::wholeDaysBetween(jan31, kit::dateFrom({2024, 3, 1, 12, 0, 0})), 30);
}
