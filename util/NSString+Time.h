#pragma once

#include <cstdint>
#include <optional>
#include <string>

// How long ago something happened and how long something lasted, as short Chinese texts.
// Dates are seconds since 1970; calendar units are counted in the app's time zone
// (Asia/Shanghai).
namespace NSString_Time {

// How long before `toDate` the date `from` lies. Starts as "刚刚" and is replaced by every
// rule whose unit is not zero, in this order, so the largest such unit decides:
// "%tu分%tu秒前" (minutes mod 60, seconds mod 60), "%tu小时%tu分前" (hours mod 24, minutes
// mod 60), "%tu天前", "%tu周前" (days / 7), "%tu月前", "%tu年前". Each unit is a whole count
// of its own (months and years by the calendar). A `from` after `toDate` (a server clock
// ahead of ours) gives "刚刚".
std::string compareFromDate(double from, double toDate);

// compareFromDate from `date` to the clock's current time.
std::string compareToNowFromDate(double date);

// A duration: "%tu秒", "%tu分%tu秒" once there are minutes, "%tu时%tu分%tu秒" from an hour on
// ("1分0秒" for 60). Nullopt for 0 and for negative counts.
std::optional<std::string> stringWithSecond(int64_t seconds);

}  // namespace NSString_Time
