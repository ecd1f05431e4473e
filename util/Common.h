#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/render/Color.h"

namespace kit {
class DateFormatter;
class Label;
class Layer;
class Path;
class View;
}  // namespace kit

// Class-level text, validation and drawing helpers that stand beside CoBaseUtils.
class Common {
 public:
  Common() = delete;

  // User-defaults key: the bundle's build number at the last change isFirstLaunching saw.
  static constexpr const char* kLastAppVersionKey = "LastAppVersion";

  // True when the stored build number, read as a number (0 when missing), is below the
  // bundle's; the bundle's is then stored and the defaults written at once.
  static bool isFirstLaunching();

  // Turns on the view's user interaction and adds a single-tap recogniser that runs `action`.
  static void addTapGesturesWithView(kit::View& view, std::function<void()> action);

  // 32 lowercase hex digits of the MD5 of the text's UTF-8 bytes up to the first zero byte.
  static std::string md5WithString(const std::string& text);
  // The same over all bytes.
  static std::string md5WithData(const std::vector<uint8_t>& data);

  // The label's text measured with the 12-point system font, on one line per paragraph
  // (unlimited width, at most 9999 points high).
  static double getLabelWidth(const kit::Label& label);
  static double getLabelHeight(const kit::Label& label);
  static kit::Size getLabelSize(const kit::Label& label);
  // The text measured the same way; the width and font size arguments do not change the result.
  static kit::Size getStringSize(const std::string& text, double strMaxWidth, double fontSize);

  static bool validateEmail(const std::string& text);
  // 5 to 10 digits, not starting with 0.
  static bool validateQQ(const std::string& text);
  // A mainland mobile number of the carriers' ranges, or a fixed-line number with area code.
  static bool validatePhoneNumber(const std::string& text);

  // stringForAgoFromDate from the moment (seconds since 1970) to now.
  static std::optional<std::string> timestampToNow(int64_t seconds);
  // By the calendar difference (years, months, days, hours, minutes, seconds): a day part of 1
  // to 6 within the month gives "%ld 天前", other day parts the first date as "MM月dd日"; else
  // hours "%ld 小时前"; else minutes "%ld 分钟前" or "刚刚" under a minute. Years take no part:
  // one year and five minutes is "5 分钟前". Nullopt when `to` lies before `from`.
  static std::optional<std::string> stringForAgoFromDate(double from, double to);
  // The shared formatter of those texts: "MM月dd日", locale zh_CN.
  static const kit::DateFormatter& agoFormatter();

  // Masks the view with a circle of diameter = its width, whose lowest point touches the
  // view's bottom edge.
  static void dwMakeCircleOnView(kit::View& view);
  // Masks the layer so that its top corners are rounded with `radius` and the bottom ones
  // stay square.
  static void dwMakeTopRoundCornerWithRadius(double radius, kit::Layer& layer);
  // Masks the view with the path and strokes the path with the layer's border colour and width.
  static void setMaskWithUIBezierPath(const kit::Path& path, kit::View& view);
  // Adds a straight line with round caps to the view's layer.
  static void drawLineOnView(kit::View& view, double lineWidth, const kit::Color& strokeColor,
                             kit::Point startPoint, kit::Point endPoint);
};
