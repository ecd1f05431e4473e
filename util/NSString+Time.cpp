/*
 * Formats elapsed time and durations as Chinese texts. Both formatters compute all units first,
 * then let each larger non-zero unit overwrite the text.
 */
#include "util/NSString+Time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kit/core/Clock.h"
#include "kit/core/Date.h"

namespace NSString_Time {
namespace {

// The casts match the %lld in the patterns; arguments a pattern does not use are ignored.
std::string format(const char* pattern, int64_t a, int64_t b = 0, int64_t c = 0) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, static_cast<long long>(a), static_cast<long long>(b),
                static_cast<long long>(c));
  return text;
}

int64_t monthsBetween(double from, double to) { return kit::wholeMonthsBetween(from, to); }
int64_t daysBetween(double from, double to) { return kit::wholeDaysBetween(from, to); }

}  // namespace

std::string compareFromDate(double from, double toDate) {
  std::string text = "刚刚";
  // Casting a NaN or infinite difference to int64_t below would be undefined, so such dates leave
  // here.
  if (!std::isfinite(from) || !std::isfinite(toDate) || toDate <= from) return text;

  const double difference = toDate - from;
  const auto s = static_cast<int64_t>(difference);
  // Minutes and hours are running totals, hence the remainders below. 3725 seconds give m = 62 and
  // h = 1: first "2分5秒前", then "1小时2分前" replaces it.
  const int64_t m = s / 60;
  const int64_t h = s / 3600;
  const int64_t d = daysBetween(from, toDate);
  const int64_t w = d / 7;
  const int64_t mo = monthsBetween(from, toDate);
  const int64_t y = mo / 12;

  // Under a minute m is 0, so 45 seconds keep "刚刚".
  if (m % 60 != 0) text = format("%lld分%lld秒前", m % 60, s % 60);
  if (h % 24 != 0) text = format("%lld小时%lld分前", h % 24, m % 60);
  if (d != 0) text = format("%lld天前", d);
  if (w != 0) text = format("%lld周前", w);
  if (mo != 0) text = format("%lld月前", mo);
  if (y != 0) text = format("%lld年前", y);
  return text;
}

std::string compareToNowFromDate(double date) {
  return compareFromDate(date, kit::clock().wallTime());
}

std::optional<std::string> stringWithSecond(int64_t seconds) {
  if (seconds <= 0) return std::nullopt;
  const int64_t sec = seconds % 60;
  const int64_t min = (seconds / 60) % 60;
  // Hours are not reduced to days: 90000 seconds read "25时0分0秒".
  const int64_t hr = seconds / 3600;
  std::optional<std::string> text;
  if (sec != 0) text = format("%lld秒", sec);
  if (min != 0) text = format("%lld分%lld秒", min, sec);
  if (hr != 0) text = format("%lld时%lld分%lld秒", hr, min, sec);
  return text;
}

}  // namespace NSString_Time
