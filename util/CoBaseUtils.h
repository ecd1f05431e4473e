#pragma once

#include <optional>
#include <string>

#include "kit/core/Geometry.h"

// Class-level helpers that many screens share.
class CoBaseUtils {
 public:
  CoBaseUtils() = delete;

  // User-defaults key: the short version seen by the last isFirstLaunching that found a change.
  static constexpr const char* kLastAppVersionKey = "PXM_LastAppVersion";

  // Device classes, by the current device's marketing name. A device is in at most one of
  // them; callers test them in the order 4, 5, 6, 6 Plus and treat "none" as the larger
  // screens.
  static bool isiPhone4();  // "iPhone 4…" or "iPod 4…" (the iPhone 4S counts)
  static bool isiPhone5();  // "iPhone 5…" or "iPod 5…" (5c and 5s count; "iPod touch 5" not)
  static bool isiPhone6();  // exactly "iPhone 6"
  static bool isiPhone6Plus();  // exactly "iPhone 6 Plus"

  // The system version read as a number: [7, 8), [8, 9] and from 9 on (9.0 is both 8 and 9).
  static bool isOSVersioniOS7();
  static bool isOSVersioniOS8();
  static bool isOSVersioniOS9();

  // The main screen in pixels (points × scale), and as "%.0f*%.0f" ("750*1334").
  static kit::Size getScreenSize();
  static std::string getScreenSizeStringFormat();

  // A date (seconds since 1970) read from text with the given pattern, in the app's zone and
  // locale; nullopt when the text does not read.
  static std::optional<double> dateFromFormatStr(const std::string& format,
                                                 const std::string& timeStr);
  // The date written with the given pattern.
  static std::string dateStrFromStr(const std::string& format, double date);

  // The whole text is an address: letters, "://", then no white space.
  static bool isRequestUrlStr(const std::string& text);
  // The whole text is a phone number of the mainland (1 and ten digits), Hong Kong or Macau
  // (eight digits from 5, 6 or 9) or Taiwan (9 and eight digits, or 09 and eight).
  static bool isChinaPhoneNumber(const std::string& text);

  // True for the first call after an installation or a version change (the stored version
  // differs from the bundle's short version), which then stores the bundle's version and
  // writes the defaults at once; false afterwards. The start-up sequence and the player's help
  // guide both ask, so whichever asks first sees true.
  static bool isFirstLaunching();
  // What isFirstLaunching would answer now, without recording the version.
  static bool isFirstLaunchOfThisVersion();

  // "RozeroZA IOS V<short version>BundleVersion: <build number>", sent with error reports
  // under "AppInfo".
  static std::string appInfo();
};
