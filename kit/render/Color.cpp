#include "kit/render/Color.h"

#include <cctype>
#include <cstdio>

namespace kit {

Color Color::hex(const std::string& text, double alpha) {
  std::string s = text;
  if (!s.empty() && s[0] == '#') s.erase(0, 1);
  else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.erase(0, 2);
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return Color::clear();
  unsigned v = 0;
  if (s.size() == 3) {
    for (char c : s) {
      unsigned d = std::stoul(std::string(1, c), nullptr, 16);
      v = (v << 8) | (d * 17);
    }
  } else if (s.size() == 6) {
    v = std::stoul(s, nullptr, 16);
  } else {
    return Color::clear();
  }
  return rgb((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff, alpha);
}

Color Color::patternImage(std::shared_ptr<const Image> image) {
  Color c(0, 0, 0, 1);
  c.pattern = std::move(image);
  return c;
}

std::string Color::description() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "rgba(%g,%g,%g,%g)%s", r * 255, g * 255, b * 255, a, pattern ? " pattern" : "");
  return buf;
}

}  // namespace kit
