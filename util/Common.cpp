/*
 * Collects helpers that screens call directly: a launch check by build number, tap handling, MD5
 * digests, text measuring, input checks, "time ago" texts and shape layers for masks, borders and
 * lines. The label and string sizes all come from one measuring function, and the ago texts from
 * one calendar split. The shape helpers read the view's or layer's size once, when called, so they
 * belong after layout and do not follow a later resize.
 */
#include "util/Common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "util/NSMutableArray+addObjectWithNullValidate.h"
#include "kit/core/Bundle.h"
#include "kit/core/Clock.h"
#include "kit/core/Date.h"
#include "kit/core/Text.h"
#include "kit/core/UserDefaults.h"
#include "kit/crypto/Md5.h"
#include "kit/render/Path.h"
#include "kit/render/Text.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"
#include "kit/ui/View.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The size helpers below all end here, so their results are for 12-point system text, with 9999 as
// the height limit.
kit::Size measure(const std::string& text) {
  kit::TextLayoutOptions options;
  options.maxHeight = 9999;
  options.font = kit::Font::systemFont(12);
  return kit::TextLayout(text, options).size();
}

// The calendar difference from `from` to `to` (to >= from) in years, months, days and the
// seconds left over, as the calendar splits it: whole months first, then whole days.
struct Difference {
  // Each field is what the larger ones leave over, so days is not the total number of days between
  // the two dates.
  int64_t years = 0, months = 0, days = 0, hours = 0, minutes = 0, seconds = 0;
};

// From 10 March 08:00 to 15 April 10:30: one whole month moves the anchor to 10 April 08:00, five
// whole days follow, and the remaining 9000 seconds become 2 hours and 30 minutes.
Difference difference(double from, double to) {
  int64_t months = kit::wholeMonthsBetween(from, to);
  // Days are counted from the start date moved on by the whole months, so months of different
  // lengths need no fixed day count.
  double anchor = kit::dateByAddingMonths(kit::components(from), months);
  int64_t days = kit::wholeDaysBetween(anchor, to);
  auto rest = static_cast<int64_t>(to - kit::dateByAddingDays(kit::components(anchor), days));
  Difference d;
  // Splits the month total: 14 months become 1 year and 2 months.
  d.years = months / 12;
  d.months = months % 12;
  d.days = days;
  d.hours = rest / 3600;
  d.minutes = rest % 3600 / 60;
  d.seconds = rest % 60;
  return d;
}

std::string numberAndUnit(int64_t number, const char* unit) {
  return std::to_string(number) + " " + unit;
}

}  // namespace

// Unlike the check in CoBaseUtils, this one compares build numbers as numbers and answers true
// only for a rise: 41 stored and 42 in the bundle is true, the reverse is false. Nothing stored
// reads as 0. The new number is stored before returning, so the next call gives false.
bool Common::isFirstLaunching() {
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  const std::string bundleVersion = kit::Bundle::main().buildNumber();
  const double last = kit::doubleValue(defaults.stringForKey(kLastAppVersionKey).value_or("0"));
  if (!(static_cast<float>(last) < static_cast<float>(kit::doubleValue(bundleVersion))))
    return false;
  defaults.setString(kLastAppVersionKey, bundleVersion);
  defaults.synchronize();
  return true;
}

// Each call adds one more recognizer, so two calls on the same view leave two actions attached to
// it.
void Common::addTapGesturesWithView(kit::View& view, std::function<void()> action) {
  view.setUserInteractionEnabled(true);
  auto tap = std::make_shared<kit::TapGestureRecognizer>();
  tap->addTarget([action = std::move(action)](kit::GestureRecognizer&) {
    // Calling an empty std::function throws, so a tap with no action is let pass.
    if (action) action();
  });
  view.addGestureRecognizer(tap);
}

std::string Common::md5WithString(const std::string& text) {
  // The C string of the text: bytes up to the first zero byte.
  return kit::crypto::md5Hex(std::string_view(text.c_str()));
}

// Digests the whole buffer by its size, zero bytes included, where md5WithString stops at the
// first one.
std::string Common::md5WithData(const std::vector<uint8_t>& data) {
  return kit::crypto::md5Hex(
      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

double Common::getLabelWidth(const kit::Label& label) {
  return getLabelSize(label).width;
}

double Common::getLabelHeight(const kit::Label& label) {
  return getLabelSize(label).height;
}

kit::Size Common::getLabelSize(const kit::Label& label) {
  return measure(label.text());
}

kit::Size Common::getStringSize(const std::string& text, double, double) {
  return measure(text);
}

bool Common::validateEmail(const std::string& text) {
  static const kit::Regex email("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}");
  return email.matches(text);
}

// Five to ten digits, the first not zero.
bool Common::validateQQ(const std::string& text) {
  static const kit::Regex qq("^[1-9][0-9]{4,9}$");
  return qq.matches(text);
}

// Tries the shared phone check first, then a fixed line: 0, an area code of two or three digits
// and seven or eight more, written without a hyphen.
bool Common::validatePhoneNumber(const std::string& text) {
  static const kit::Regex fixedLine("^0(10|2[0-5789]|\\d{3})\\d{7,8}$");
  return NSMutableArray_addObjectWithNullValidate::validatePhone(text) || fixedLine.matches(text);
}

std::optional<std::string> Common::timestampToNow(int64_t seconds) {
  return stringForAgoFromDate(static_cast<double>(seconds), kit::clock().wallTime());
}

std::optional<std::string> Common::stringForAgoFromDate(double from, double to) {
  // The calendar split needs `to` at or after `from`, so a time even slightly ahead of the clock
  // gives no text.
  if (!std::isfinite(from) || !std::isfinite(to) || to < from) return std::nullopt;
  const Difference d = difference(from, to);
  if (d.days != 0) {
    // Three days and five hours gives "3 天前", the hours being dropped; eight days gives the date
    // of `from` instead, without a year.
    if (d.months == 0 && d.days >= 1 && d.days <= 6) return numberAndUnit(d.days, "天前");
    return agoFormatter().string(from);
  }
  if (d.hours != 0) return numberAndUnit(d.hours, "小时前");
  // Minutes are whole, so 59 seconds still reads "刚刚" and 90 seconds "1 分钟前".
  if (d.minutes < 1) return "刚刚";
  return numberAndUnit(d.minutes, "分钟前");
}

const kit::DateFormatter& Common::agoFormatter() {
  // Built at the first use and shared afterwards. The zone and locale are passed explicitly, so
  // the text does not depend on a formatter's defaults.
  static const kit::DateFormatter formatter("MM月dd日", kit::kDefaultTimeZone, "zh_CN");
  return formatter;
}

void Common::dwMakeCircleOnView(kit::View& view) {
  const double w = view.bounds().width(), h = view.bounds().height();
  auto shape = std::make_shared<kit::ShapeLayer>();
  kit::Path path;
  path.moveTo({w, w / 2});
  // The diameter is the view's width and the circle rests on the bottom edge: a 40 by 60 view gets
  // centre (20, 40) and radius 20, showing heights 20 to 60. In a square view it fills the bounds.
  path.addArc({w / 2, h - w / 2}, w / 2, 0, 2 * kPi, true);
  shape->path = path;
  // A mask works by opacity, so this red is not seen; any opaque colour would do.
  shape->fillColor = kit::Color::red();
  shape->frame = view.bounds();
  view.layer().mask = shape;
}

// For a 100 by 50 layer and radius 8 the outline runs from (100, 8) over (92, 0) and (8, 0) to (0,
// 8), then straight down and along the square bottom corners. The radius should be at most half
// the width and at most the height, or the outline crosses itself.
void Common::dwMakeTopRoundCornerWithRadius(double radius, kit::Layer& layer) {
  const double r = radius;
  // A view's own layer has the view's bounds; a free-standing layer its frame.
  const kit::Size size = layer.view() && &layer.view()->layer() == &layer
                             ? layer.view()->bounds().size
                             : layer.frame.size;
  const double w = size.width, h = size.height;
  kit::Path path;
  path.moveTo({w, r});
  path.addArc({w - r, r}, r, 0, -kPi / 2, false);  // up to (w - r, 0)
  path.lineTo({r, 0});
  path.addArc({r, r}, r, -kPi / 2, -kPi, false);  // on to (0, r)
  path.lineTo({0, h});
  path.lineTo({w, h});
  path.lineTo({w, r});
  path.close();
  auto shape = std::make_shared<kit::ShapeLayer>();
  shape->path = path;
  shape->fillColor = kit::Color::whiteColor();
  // The origin is zero because a mask is placed in the layer's own coordinates; the layer's frame
  // origin would shift it.
  shape->frame = {0, 0, w, h};
  layer.mask = shape;
}

// The mask cuts the view to the path, and a second layer strokes the same path, since the layer's
// own border follows the rectangle. A repeated call replaces the mask but adds another border
// layer.
void Common::setMaskWithUIBezierPath(const kit::Path& path, kit::View& view) {
  auto mask = std::make_shared<kit::ShapeLayer>();
  mask->path = path;
  mask->fillColor = kit::Color::whiteColor();
  mask->frame = view.bounds();
  view.layer().mask = mask;

  auto border = std::make_shared<kit::ShapeLayer>();
  border->path = path;
  border->fillColor = kit::Color::clear();
  // Colour and width are read from the view's layer now, so set them before the call.
  border->strokeColor = view.layer().borderColor;
  border->lineWidth = view.layer().borderWidth;
  border->frame = view.bounds();
  view.layer().addSublayer(border);
}

// The points are in the view's own coordinates, and each call adds a new layer above the earlier
// ones.
void Common::drawLineOnView(kit::View& view, double lineWidth, const kit::Color& strokeColor,
                            kit::Point startPoint, kit::Point endPoint) {
  kit::Path path;
  path.moveTo(startPoint);
  path.lineTo(endPoint);
  auto line = std::make_shared<kit::ShapeLayer>();
  line->path = path;
  line->fillColor = std::nullopt;
  line->strokeColor = strokeColor;
  line->lineWidth = lineWidth;
  // Round caps reach half the line width past both ends: a line of width 4 from x 10 to 50 covers
  // 8 to 52.
  line->lineCap = "round";
  line->frame = view.bounds();
  view.layer().addSublayer(line);
}
