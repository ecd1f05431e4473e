#pragma once

#include <memory>
#include <string>

namespace kit {

class Image;

// An RGBA colour with components from 0 to 1 (sRGB, not premultiplied), or a pattern that
// tiles an image (the platform's colorWithPatternImage:).
struct Color {
  double r = 0, g = 0, b = 0, a = 0;
  std::shared_ptr<const Image> pattern;  // when set, the colour paints this image tiled

  Color() = default;
  constexpr Color(double r_, double g_, double b_, double a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

  // Components as 0..255 integers (the form the app's colour constants are given in).
  static Color rgb(int r, int g, int b, double alpha = 1) { return {r / 255.0, g / 255.0, b / 255.0, alpha}; }
  static Color white(double level, double alpha = 1) { return {level, level, level, alpha}; }
  // "#RRGGBB", "RRGGBB", "#RGB", "0xRRGGBB" (alpha separate); black with alpha 0 when malformed.
  static Color hex(const std::string& text, double alpha = 1);
  static Color patternImage(std::shared_ptr<const Image> image);

  static Color clear() { return {0, 0, 0, 0}; }
  static Color black() { return {0, 0, 0, 1}; }
  static Color whiteColor() { return {1, 1, 1, 1}; }
  static Color gray() { return {0.5, 0.5, 0.5, 1}; }
  static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
  static Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
  static Color red() { return {1, 0, 0, 1}; }
  static Color green() { return {0, 1, 0, 1}; }
  static Color blue() { return {0, 0, 1, 1}; }
  static Color yellow() { return {1, 1, 0, 1}; }
  static Color orange() { return {1, 0.5, 0, 1}; }  // the platform's orangeColor
  static Color groupTableViewBackground() { return {239 / 255.0, 239 / 255.0, 244 / 255.0, 1}; }

  Color withAlpha(double alpha) const {
    Color c = *this;
    c.a = alpha;
    return c;
  }
  bool isClear() const { return a <= 0 && !pattern; }
  bool operator==(const Color& o) const {
    return r == o.r && g == o.g && b == o.b && a == o.a && pattern == o.pattern;
  }
  // Linear interpolation (t = 0 gives *this), used by animations.
  Color mix(const Color& to, double t) const {
    return {r + (to.r - r) * t, g + (to.g - g) * t, b + (to.b - b) * t, a + (to.a - a) * t};
  }
  std::string description() const;  // "rgba(254,126,0,1)"
};

}  // namespace kit
