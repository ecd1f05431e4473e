/*
 * Turns moments, held as seconds since 1970, into text or calendar fields and back, with ICU doing
 * the calendar work. ICU counts milliseconds, so values are scaled by 1000 on the way in and out.
 * The free functions build a fresh calendar for each conversion and share no state, while a
 * formatter keeps one ICU object behind a mutex. Month and day arithmetic edits the fields and
 * sends them through dateFrom(), and the two counting functions check their estimates against that
 * same arithmetic.
 */
#include "kit/core/Date.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kit {

namespace {

icu::UnicodeString unicode(const std::string& s) {
  return icu::UnicodeString::fromUTF8(s);
}

std::unique_ptr<icu::TimeZone> zone(const std::string& id) {
  std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(unicode(id)));
  // An unknown id gives the "Etc/Unknown" zone (GMT); that is what we use too.
  return tz;
}

std::unique_ptr<icu::Calendar> calendar(const std::string& timeZone) {
  UErrorCode status = U_ZERO_ERROR;
  // The calendar adopts the zone, hence release(): it deletes the zone itself, even when
  // construction fails.
  auto cal = std::make_unique<icu::GregorianCalendar>(zone(timeZone).release(),
                                                      icu::Locale::getRoot(), status);
  if (U_FAILURE(status)) return nullptr;
  return cal;
}

}  // namespace

std::string systemTimeZone() {
  std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
  icu::UnicodeString id;
  if (host) host->getID(id);
  std::string out;
  id.toUTF8String(out);
  return out.empty() ? std::string("Etc/Unknown") : out;
}

// Keeps the ICU types out of the header. A null format marks a formatter whose construction
// failed.
struct DateFormatter::Impl {
  std::mutex mutex;  // ICU formatters are not safe for concurrent use
  std::unique_ptr<icu::SimpleDateFormat> format;
};

DateFormatter::DateFormatter(std::string pattern, std::string timeZone, std::string locale)
    : pattern_(std::move(pattern)),
      timeZone_(std::move(timeZone)),
      locale_(std::move(locale)),
      impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  auto format = std::make_unique<icu::SimpleDateFormat>(unicode(pattern_),
                                                        icu::Locale(locale_.c_str()), status);
  if (U_FAILURE(status)) return;
  format->adoptTimeZone(zone(timeZone_).release());
  // Strict parsing refuses a field out of range, such as month 13, instead of rolling it into the
  // next year.
  format->setLenient(false);
  impl_->format = std::move(format);
}

DateFormatter::~DateFormatter() = default;

// Builds a new ICU formatter from the three strings, so the copies share neither formatter nor
// mutex.
DateFormatter::DateFormatter(const DateFormatter& other)
    : DateFormatter(other.pattern_, other.timeZone_, other.locale_) {}

DateFormatter& DateFormatter::operator=(const DateFormatter& other) {
  if (this != &other) {
    // The copy is complete before any member changes, so an exception while building it leaves
    // this object as it was.
    DateFormatter copy(other);
    pattern_ = std::move(copy.pattern_);
    timeZone_ = std::move(copy.timeZone_);
    locale_ = std::move(copy.locale_);
    impl_ = std::move(copy.impl_);
  }
  return *this;
}

std::string DateFormatter::string(double secondsSince1970) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->format || !std::isfinite(secondsSince1970)) return {};
  icu::UnicodeString out;
  impl_->format->format(static_cast<UDate>(secondsSince1970 * 1000.0), out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

std::optional<double> DateFormatter::date(const std::string& text) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->format) return std::nullopt;
  auto input = unicode(text);
  icu::ParsePosition pos(0);
  UDate d = impl_->format->parse(input, pos);
  // parse() may stop early and still succeed: "2024-01-05x" read with "yyyy-MM-dd" ends at index
  // 10 of 11, and the length test rejects it.
  if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length() || input.isEmpty())
    return std::nullopt;
  return d / 1000.0;
}

DateComponents components(double secondsSince1970, const std::string& timeZone) {
  DateComponents c;
  auto cal = calendar(timeZone);
  if (!cal) return c;
  UErrorCode status = U_ZERO_ERROR;
  cal->setTime(secondsSince1970 * 1000.0, status);
  // The extended year needs no era: 1 BC is 0 and 2 BC is -1.
  c.year = cal->get(UCAL_EXTENDED_YEAR, status);
  c.month = cal->get(UCAL_MONTH, status) + 1;
  c.day = cal->get(UCAL_DAY_OF_MONTH, status);
  c.hour = cal->get(UCAL_HOUR_OF_DAY, status);
  c.minute = cal->get(UCAL_MINUTE, status);
  c.second = cal->get(UCAL_SECOND, status);
  c.weekday = cal->get(UCAL_DAY_OF_WEEK, status);  // UCAL_SUNDAY is 1
  // One check at the end is enough, since ICU calls given a failed status do nothing and leave it
  // failed.
  return U_SUCCESS(status) ? c : DateComponents{};
}

double dateFrom(const DateComponents& c, const std::string& timeZone) {
  auto cal = calendar(timeZone);
  if (!cal) return 0;
  // A new calendar holds the current time. Without clear(), its milliseconds would remain in the
  // result.
  cal->clear();
  cal->set(UCAL_EXTENDED_YEAR, c.year);
  cal->set(UCAL_MONTH, c.month - 1);
  cal->set(UCAL_DAY_OF_MONTH, c.day);
  cal->set(UCAL_HOUR_OF_DAY, c.hour);
  cal->set(UCAL_MINUTE, c.minute);
  cal->set(UCAL_SECOND, c.second);
  UErrorCode status = U_ZERO_ERROR;
  UDate d = cal->getTime(status);
  return U_SUCCESS(status) ? d / 1000.0 : 0;
}

double startOfDay(double secondsSince1970, const std::string& timeZone) {
  auto cal = calendar(timeZone);
  if (!cal) return secondsSince1970;
  UErrorCode status = U_ZERO_ERROR;
  cal->setTime(secondsSince1970 * 1000.0, status);
  // The zone's local fields are reset, since days do not start at multiples of 86400: in
  // Asia/Shanghai, 0 is 08:00 and gives -28800.
  cal->set(UCAL_HOUR_OF_DAY, 0);
  cal->set(UCAL_MINUTE, 0);
  cal->set(UCAL_SECOND, 0);
  cal->set(UCAL_MILLISECOND, 0);
  UDate d = cal->getTime(status);
  return U_SUCCESS(status) ? d / 1000.0 : secondsSince1970;
}

bool isSameDay(double a, double b, const std::string& timeZone) {
  auto ca = components(a, timeZone), cb = components(b, timeZone);
  return ca.year == cb.year && ca.month == cb.month && ca.day == cb.day;
}

namespace {
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
// `month` indexes the table unchecked and must be 1-12; dateByAddingMonths() normalises it first.
int daysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}
}  // namespace

double dateByAddingMonths(const DateComponents& start, int64_t months, const std::string& timeZone) {
  DateComponents c = start;
  int64_t index = static_cast<int64_t>(start.month - 1) + months;
  // Division rounding down, where C++ rounds towards zero. January less one month has index -1:
  // the shift is -(12 / 12) = -1, and -1 + 12 + 1 gives month 12 of the year before.
  int64_t yearShift = index >= 0 ? index / 12 : -((11 - index) / 12);
  c.year = start.year + static_cast<int>(yearShift);
  c.month = static_cast<int>(index - yearShift * 12) + 1;
  c.day = std::min(start.day, daysInMonth(c.year, c.month));
  return dateFrom(c, timeZone);
}

double dateByAddingDays(const DateComponents& start, int64_t days, const std::string& timeZone) {
  DateComponents c = start;
  // The day may leave the month's range here; dateFrom() rolls it over.
  c.day += static_cast<int>(days);
  return dateFrom(c, timeZone);
}

int64_t wholeMonthsBetween(double from, double to, const std::string& timeZone) {
  DateComponents a = components(from, timeZone), b = components(to, timeZone);
  // Counts month boundaries crossed, which can be too many. From 31 January to 1 March it gives 2,
  // but 31 March passes `to`, so the loop settles on 1.
  int64_t months = static_cast<int64_t>(b.year - a.year) * 12 + (b.month - a.month);
  while (months > 0 && dateByAddingMonths(a, months, timeZone) > to) --months;
  return months;
}

int64_t wholeDaysBetween(double from, double to, const std::string& timeZone) {
  DateComponents start = components(from, timeZone);
  // An estimate in 24-hour days, which the loops correct around clock changes. Noon to noon over a
  // 23-hour day gives 0 and is raised to 1; 24.5 hours within a 25-hour day gives 1 and is lowered
  // to 0.
  auto days = static_cast<int64_t>(std::floor((to - from) / 86400.0));
  while (days > 0 && dateByAddingDays(start, days, timeZone) > to) --days;
  while (dateByAddingDays(start, days + 1, timeZone) <= to) ++days;
  return days;
}

}  // namespace kit
