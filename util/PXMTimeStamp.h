#pragma once

#include <optional>
#include <string>

// Date texts made from the server's time stamps (seconds since 1970 as decimal text, read
// with the text's floating-point value), in the Asia/Shanghai time zone.
class PXMTimeStamp {
 public:
  PXMTimeStamp() = delete;

  // The stamp's date as "MM-dd".
  static std::string getTimeStringFromTimeStamp(const std::string& stamp);
  // The date as "20yy年MM月dd日" (a literal 20 before the two-digit year).
  static std::string getTimeStringFromTime(double secondsSince1970);
  // A text "yyyy-MM-dd HH:mm:ss" read as a date (seconds since 1970); nullopt when it does not
  // match or names no real date (month 13, 30 February).
  static std::optional<double> getDateFrom(const std::string& text);
  // The current time as seconds since 1 January 2001 00:00 UTC (the reference date, not
  // 1970), with six decimals: sent as `current_time` with the hot-words request and stored
  // as the start of the verification-code countdown.
  static std::string getCurrentTimeStamp();
  // When a banned poster is unblocked: stamp + (whole days) × 86400 s as
  // "yyyy-MM-dd HH:mm" followed by "解封".
  static std::string closeStopTimeLabelStringWithStamp(const std::string& stamp,
                                                       const std::string& deny_days);
  // Label of a hot-spot article or welfare post: "HH:mm" for a stamp of today, else "MM月dd日".
  static std::string hotSpotTimeLabelStringWithStamp(const std::string& stamp);
  // Label of a comment: "刚刚" under a minute (and for a stamp ahead of the clock),
  // "%tu分钟前" under an hour, "HH:mm" later today, else "MM月dd日".
  static std::string commentTimeLabelStringWithStamp(const std::string& stamp);
};
