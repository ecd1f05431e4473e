/*
 * Builds colours whose components run from 0 to 1 out of numbers or hex text. The numeric forms
 * end in a division by 255. The two text forms share trimming and upper-casing but differ in
 * strictness: the one without an alpha argument accepts short forms and reports failure as
 * nullopt, while the one with it takes six characters only and falls back to the clear colour.
 */
#include "util/UIColor+Helper.h"

#include "kit/core/Text.h"

namespace UIColor_Helper {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The hex digits at the start of `text` as a number (0 when it starts with none).
unsigned leadingHexValue(std::string_view text) {
  unsigned value = 0;
  for (char c : text) {
    int d = hexDigit(c);
    if (d < 0) break;
    // Callers pass at most two characters, so the value stays within 255 and cannot overflow.
    value = value * 16 + static_cast<unsigned>(d);
  }
  return value;
}

// One component of a pair, divided by 255 in single precision as the hex-text colours are.
double pairComponent(std::string_view pair) {
  return static_cast<double>(static_cast<float>(leadingHexValue(pair)) / 255.0f);
}

double shortComponent(char digit) {
  // Multiplying by 17 doubles the digit: "8" becomes 8 * 17 = 136, which is 0x88.
  int d = hexDigit(digit);
  if (d < 0) return 0;
  return static_cast<double>(static_cast<float>(d * 17) / 255.0f);
}

std::string normalised(const std::string& text) {
  return kit::toUpper(kit::trimWhitespace(text));
}

}  // namespace

kit::Color colorWithR(double r, double g, double b, double a) {
  return {r / 255.0, g / 255.0, b / 255.0, a};
}

kit::Color colorWithW(double w, double a) {
  return {w / 255.0, w / 255.0, w / 255.0, a};
}

kit::Color colorWithHex(uint32_t hex) {
  return colorWithHex(hex, 1);
}

kit::Color colorWithHex(uint32_t hex, double a) {
  // 0xFF8000 splits into 255, 128 and 0.
  return colorWithR((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, a);
}

std::optional<kit::Color> colorWithHexString(const std::string& text) {
  std::string s = normalised(text);
  if (kit::hasPrefix(s, "#"))
    s.erase(0, 1);
  else if (kit::hasPrefix(s, "0X"))
    s.erase(0, 2);
  // The view points into `s`, so `s` must not change from here on.
  const std::string_view v = s;
  switch (s.size()) {
    case 3:
      return kit::Color(shortComponent(v[0]), shortComponent(v[1]), shortComponent(v[2]), 1);
    case 4:
      return kit::Color(shortComponent(v[0]), shortComponent(v[1]), shortComponent(v[2]),
                        shortComponent(v[3]));
    case 6:
      return kit::Color(pairComponent(v.substr(0, 2)), pairComponent(v.substr(2, 2)),
                        pairComponent(v.substr(4, 2)), 1);
    case 8:
      return kit::Color(pairComponent(v.substr(0, 2)), pairComponent(v.substr(2, 2)),
                        pairComponent(v.substr(4, 2)), pairComponent(v.substr(6, 2)));
    default:
      return std::nullopt;
  }
}

kit::Color colorWithHexString(const std::string& text, double alpha) {
  std::string s = normalised(text);
  // The length is tested with the prefix still on, so "#FFF" is clear here although the other
  // overload reads it as white.
  if (kit::utf16Length(s) <= 5) return kit::Color::clear();
  // The order matters: "0X#FF8800" loses both prefixes, but "#0XFF8800" loses only its "#" and
  // fails the length test below.
  if (kit::hasPrefix(s, "0X")) s.erase(0, 2);
  if (kit::hasPrefix(s, "#")) s.erase(0, 1);
  if (s.size() != 6) return kit::Color::clear();
  // The scanner skips leading white space of a pair, then reads its hex digits; a pair with
  // none reads as 0.
  auto component = [&](size_t at) {
    std::string_view pair = std::string_view(s).substr(at, 2);
    if (!pair.empty() && pair[0] == ' ') pair.remove_prefix(1);
    return static_cast<double>(leadingHexValue(pair));
  };
  // colorWithR divides in double precision, whereas the other overload divides in float, so the
  // same text can give slightly different components.
  return colorWithR(component(0), component(2), component(4), alpha);
}

}  // namespace UIColor_Helper
