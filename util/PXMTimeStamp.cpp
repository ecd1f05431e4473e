/*
 * Turns server stamps into the short date texts shown on labels, and the clock into a stamp of its
 * own. Stamp text is first read as a number, then given to a shared formatter chosen by the
 * label's purpose and, for posts and comments, by the stamp's age. Dates count seconds from 1970
 * except in the current-time text, which counts from 2001.
 */
#include "util/PXMTimeStamp.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "kit/core/Clock.h"
#include "kit/core/Date.h"
#include "kit/core/Text.h"

namespace {

// Seconds from 1970-01-01 to 2001-01-01, both 00:00 UTC.
constexpr double kReferenceDateSince1970 = 978'307'200.0;

double stampValue(const std::string& stamp) {
  return kit::doubleValue(stamp);
}

// Formatters are made once and shared: DateFormatter serialises its own calls.
const kit::DateFormatter& monthDayFormatter() {
  static const kit::DateFormatter f("MM-dd");
  return f;
}
const kit::DateFormatter& chineseDateFormatter() {
  static const kit::DateFormatter f("20yy年MM月dd日");
  return f;
}
const kit::DateFormatter& secondsFormatter() {
  static const kit::DateFormatter f("yyyy-MM-dd HH:mm:ss");
  return f;
}
const kit::DateFormatter& minutesFormatter() {
  static const kit::DateFormatter f("yyyy-MM-dd HH:mm");
  return f;
}
const kit::DateFormatter& chineseMonthDayFormatter() {
  static const kit::DateFormatter f("MM月dd日");
  return f;
}
// The labels show a clock time without a day period, so the 24-hour form is the readable one.
const kit::DateFormatter& clockTimeFormatter() {
  static const kit::DateFormatter f("HH:mm");
  return f;
}

// The calendar day decides, not the elapsed time: a stamp of 23:30 seen at 00:45 is only 75
// minutes old but gets the date form.
std::string dayOrClockTime(double stamp, double now) {
  if (kit::isSameDay(stamp, now)) return clockTimeFormatter().string(stamp);
  return chineseMonthDayFormatter().string(stamp);
}

}  // namespace

std::string PXMTimeStamp::getTimeStringFromTimeStamp(const std::string& stamp) {
  return monthDayFormatter().string(stampValue(stamp));
}

std::string PXMTimeStamp::getTimeStringFromTime(double secondsSince1970) {
  return chineseDateFormatter().string(secondsSince1970);
}

std::optional<double> PXMTimeStamp::getDateFrom(const std::string& text) {
  return secondsFormatter().date(text);
}

std::string PXMTimeStamp::getCurrentTimeStamp() {
  char text[64];
  // Moves the clock from the 1970 epoch to the 2001 one: a wall time of 978307210 gives
  // "10.000000".
  std::snprintf(text, sizeof text, "%f", kit::clock().wallTime() - kReferenceDateSince1970);
  return text;
}

std::string PXMTimeStamp::closeStopTimeLabelStringWithStamp(const std::string& stamp,
                                                            const std::string& deny_days) {
  // The day count is read as an integer before scaling: stamp "1000" with "2" days gives 1000 +
  // 172800 = 173800.
  const double until =
      stampValue(stamp) + static_cast<double>(kit::integerValue(deny_days)) * 86400.0;
  return minutesFormatter().string(until) + "解封";
}

std::string PXMTimeStamp::hotSpotTimeLabelStringWithStamp(const std::string& stamp) {
  return dayOrClockTime(stampValue(stamp), kit::clock().wallTime());
}

std::string PXMTimeStamp::commentTimeLabelStringWithStamp(const std::string& stamp) {
  const double time = stampValue(stamp);
  const double now = kit::clock().wallTime();
  const double ago = now - time;
  // Written as a negation so that a NaN age also lands here.
  if (!(ago >= 60)) return "刚刚";  // also a stamp ahead of our clock
  if (ago < 3600) {
    char text[48];
    // The cast drops the fraction, so 119 seconds show 1 minute and 3599 show 59.
    std::snprintf(text, sizeof text, "%lld分钟前", static_cast<long long>(ago / 60));
    return text;
  }
  // Passing on the same `now` keeps the age test and the day test on one reading of the clock.
  return dayOrClockTime(time, now);
}
