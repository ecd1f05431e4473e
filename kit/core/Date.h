#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kit {

// The zone the app shows and reads dates in unless told otherwise.
inline constexpr const char* kDefaultTimeZone = "Asia/Shanghai";
inline constexpr const char* kDefaultLocale = "zh_CN";

// The machine's own zone (the TZ variable, else the system's setting), as an ICU zone id;
// "Etc/Unknown" (read as UTC) when it cannot be told. For what shows the machine's clock, such
// as a status bar; the app's dates keep kDefaultTimeZone.
std::string systemTimeZone();

// Formats and parses dates with an ICU pattern ("yyyy-MM-dd HH:mm:ss", "MM月dd日"), the
// pattern language of the platform's date formatter. Dates are seconds since 1970 (UTC).
// One formatter may be used from several threads (calls are serialised).
class DateFormatter {
 public:
  explicit DateFormatter(std::string pattern, std::string timeZone = kDefaultTimeZone,
                         std::string locale = kDefaultLocale);
  ~DateFormatter();
  DateFormatter(const DateFormatter& other);
  DateFormatter& operator=(const DateFormatter& other);

  // Empty text when the pattern, zone or locale could not be used.
  std::string string(double secondsSince1970) const;
  // Null unless the whole text reads with the pattern (strict).
  std::optional<double> date(const std::string& text) const;

  const std::string& pattern() const { return pattern_; }
  const std::string& timeZone() const { return timeZone_; }
  const std::string& locale() const { return locale_; }

 private:
  struct Impl;
  std::string pattern_;
  std::string timeZone_;
  std::string locale_;
  std::unique_ptr<Impl> impl_;
};

// Calendar fields in the Gregorian calendar; weekday 1 = Sunday ... 7 = Saturday.
struct DateComponents {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 0;

  bool operator==(const DateComponents&) const = default;
};

DateComponents components(double secondsSince1970, const std::string& timeZone = kDefaultTimeZone);
// The moment of the given fields (weekday ignored; out-of-range fields roll over, so
// day 32 is the next month's first). Whole seconds.
double dateFrom(const DateComponents& components, const std::string& timeZone = kDefaultTimeZone);
double startOfDay(double secondsSince1970, const std::string& timeZone = kDefaultTimeZone);
bool isSameDay(double a, double b, const std::string& timeZone = kDefaultTimeZone);

// `start` moved on by whole calendar months, the day kept or clamped to the month's last
// (31 January plus one month is 28 or 29 February).
double dateByAddingMonths(const DateComponents& start, int64_t months,
                          const std::string& timeZone = kDefaultTimeZone);
// `start` moved on by whole calendar days (across a daylight-saving change a day is not 24 h).
double dateByAddingDays(const DateComponents& start, int64_t days,
                        const std::string& timeZone = kDefaultTimeZone);
// Whole calendar months / days from `from` to `to` (to >= from): the most that can be added to
// `from` without passing `to`.
int64_t wholeMonthsBetween(double from, double to, const std::string& timeZone = kDefaultTimeZone);
int64_t wholeDaysBetween(double from, double to, const std::string& timeZone = kDefaultTimeZone);

}  // namespace kit
