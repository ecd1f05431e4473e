#include "app/controls/UIView+MBIBnspectable.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "kit/ui/Layer.h"
#include "kit/ui/Screen.h"

namespace UIView_MBIBnspectable {

int64_t cornerRadius(const kit::View& view) {
  return static_cast<int64_t>(view.layer().cornerRadius);
}

void setCornerRadius(kit::View& view, int64_t radius) {
  view.layer().cornerRadius = static_cast<double>(radius);
  view.layer().masksToBounds = radius >= 1;
}

int64_t borderWidth(const kit::View& view) {
  return static_cast<int64_t>(view.layer().borderWidth);
}

void setBorderWidth(kit::View& view, int64_t width) {
  view.layer().borderWidth = static_cast<double>(width);
}

kit::Color borderColor(const kit::View& view) {
  return view.layer().borderColor;
}

void setBorderColor(kit::View& view, const kit::Color& color) {
  view.layer().borderColor = color;
}

std::string hexRgbColor(const kit::View&) {
  return "0xffffff";
}

void setHexRgbColor(kit::View& view, const std::string& text) {
  if (auto hex = scanHexInt(text)) view.setBackgroundColor(colorWithRGBHex(view, *hex));
}

bool onePx(const kit::View& view) {
  return view.frame().height() == 1.0 / kit::Screen::main().scale();
}

void setOnePx(kit::View& view, bool onePx) {
  if (!onePx) return;
  kit::Rect f = view.frame();
  f.size.height = 1.0 / kit::Screen::main().scale();
  view.setFrame(f);
}

kit::Color colorWithRGBHex(const kit::View&, uint32_t hex) {
  auto component = [](uint32_t v) {
    return static_cast<double>(static_cast<float>(v & 0xFF) / 255.0f);
  };
  return {component(hex >> 16), component(hex >> 8), component(hex), 1};
}

std::optional<uint32_t> scanHexInt(const std::string& text) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  size_t i = text.find_first_not_of(" \t\r\n");
  if (i == std::string::npos) return std::nullopt;
  bool any = false;
  if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
    any = true;  // "0x" without digits still read its 0
    i += 2;
  }
  uint64_t value = 0;
  for (; i < text.size() && digit(text[i]) >= 0; ++i) {
    any = true;
    value = std::min<uint64_t>(value * 16 + static_cast<uint64_t>(digit(text[i])), 0xFFFFFFFFull);
  }
  if (!any) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace UIView_MBIBnspectable
