/*
 * Answers small questions about the device, the system version, the screen, the form of a text and
 * the app's version. The device tests share one hardware name lookup and the system tests one
 * version number, both read afresh at each call. The one thing it stores is the app version in the
 * user defaults: isFirstLaunching writes it after isFirstLaunchOfThisVersion has compared it with
 * the bundle's.
 */
#include "util/CoBaseUtils.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "util/UIDevice+HardwareModel.h"
#include "kit/core/Bundle.h"
#include "kit/core/Date.h"
#include "kit/core/Text.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/Device.h"
#include "kit/ui/Screen.h"

namespace {

std::string currentHardwareName() {
  return UIDevice_HardwareModel::hardwareName(kit::Device::current());
}

// The version as the platform's floatValue reads it: single precision, so "8.0" is 8 and
// "9.3.5" is 9.3.
float systemVersionValue() {
  return static_cast<float>(kit::doubleValue(kit::DeviceIdentity::current().systemVersion()));
}

// Takes pointers so that the caller's static patterns are used in place, not copied into the list.
// Stops at the first match; an empty list gives false.
bool matchesAny(const std::string& text, std::initializer_list<const kit::Regex*> patterns) {
  for (const kit::Regex* pattern : patterns)
    if (pattern->matches(text)) return true;
  return false;
}

}  // namespace

bool CoBaseUtils::isiPhone4() {
  std::string name = currentHardwareName();
  return kit::hasPrefix(name, "iPhone 4") || kit::hasPrefix(name, "iPod 4");
}

bool CoBaseUtils::isiPhone5() {
  std::string name = currentHardwareName();
  return kit::hasPrefix(name, "iPhone 5") || kit::hasPrefix(name, "iPod 5");
}

bool CoBaseUtils::isiPhone6() {
  // Equality, not a prefix as for the 4 and 5: "iPhone 6 Plus" also starts with "iPhone 6" and
  // would otherwise count as both.
  return currentHardwareName() == "iPhone 6";
}

bool CoBaseUtils::isiPhone6Plus() {
  return currentHardwareName() == "iPhone 6 Plus";
}

bool CoBaseUtils::isOSVersioniOS7() {
  float v = systemVersionValue();
  return v >= 7.0f && v < 8.0f;
}

bool CoBaseUtils::isOSVersioniOS8() {
  float v = systemVersionValue();
  return v >= 8.0f && v <= 9.0f;
}

bool CoBaseUtils::isOSVersioniOS9() {
  return systemVersionValue() >= 9.0f;
}

kit::Size CoBaseUtils::getScreenSize() {
  const kit::Screen& screen = kit::Screen::main();
  kit::Size points = screen.bounds().size;
  // Bounds are in points, so 375 by 667 at scale 2 gives 750 by 1334.
  return {points.width * screen.scale(), points.height * screen.scale()};
}

std::string CoBaseUtils::getScreenSizeStringFormat() {
  kit::Size size = getScreenSize();
  char text[64];
  std::snprintf(text, sizeof text, "%.0f*%.0f", size.width, size.height);
  return text;
}

std::optional<double> CoBaseUtils::dateFromFormatStr(const std::string& format,
                                                     const std::string& timeStr) {
  return kit::DateFormatter(format).date(timeStr);
}

std::string CoBaseUtils::dateStrFromStr(const std::string& format, double date) {
  return kit::DateFormatter(format).string(date);
}

bool CoBaseUtils::isRequestUrlStr(const std::string& text) {
  // Letters only in the scheme (a range "A-z" would let "[", "\", "]", "^", "_" and "`" in).
  static const kit::Regex url("[a-zA-Z]+://[^\\s]*");
  return url.matches(text);
}

// Digits only: a space, a hyphen or a leading "+86" fails. The lengths tell the regions apart (11
// digits, 8, and 9 or 10), so no number fits two patterns.
bool CoBaseUtils::isChinaPhoneNumber(const std::string& text) {
  static const kit::Regex mainland("^1\\d{10}$");
  static const kit::Regex hongKongMacau("(^[569])\\d{7}$");
  static const kit::Regex taiwan("^(09|9)\\d{8}$");
  return matchesAny(text, {&mainland, &hongKongMacau, &taiwan});
}

bool CoBaseUtils::isFirstLaunchOfThisVersion() {
  // With nothing stored the left side is an empty optional, which differs from any string, so a
  // fresh installation counts. Any difference counts, a return to a lower version too.
  return kit::UserDefaults::standard().stringForKey(kLastAppVersionKey) !=
         kit::Bundle::main().shortVersion();
}

bool CoBaseUtils::isFirstLaunching() {
  if (!isFirstLaunchOfThisVersion()) return false;
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  const std::string current = kit::Bundle::main().shortVersion();
  defaults.setString(kLastAppVersionKey, current);
  defaults.synchronize();
  return true;
}

std::string CoBaseUtils::appInfo() {
  const kit::Bundle& bundle = kit::Bundle::main();
  return "RozeroZA IOS V" + bundle.shortVersion() + "BundleVersion: " + bundle.buildNumber();
}
