#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kit/render/Color.h"
#include "kit/ui/View.h"

// Layer and colour properties of any view as plain values: corner radius, border, a background
// colour given as hexadecimal text, a one-device-pixel height.
namespace UIView_MBIBnspectable {

// Corner radius; the layer clips its content exactly when the radius is 1 or more. The
// getter truncates.
int64_t cornerRadius(const kit::View& view);
void setCornerRadius(kit::View& view, int64_t radius);
int64_t borderWidth(const kit::View& view);
void setBorderWidth(kit::View& view, int64_t width);
kit::Color borderColor(const kit::View& view);
void setBorderColor(kit::View& view, const kit::Color& color);

// The text is read as one hexadecimal number ("ff0000", "0xFF0000"; leading white space is
// skipped) and becomes the background colour; text without hex digits changes nothing. The
// getter always answers "0xffffff".
std::string hexRgbColor(const kit::View& view);
void setHexRgbColor(kit::View& view, const std::string& text);

// True makes the view one device pixel high (origin and width kept); false does nothing. The
// getter tells whether the view is one device pixel high.
bool onePx(const kit::View& view);
void setOnePx(kit::View& view, bool onePx);

// Red from bits 16-23, green 8-15, blue 0-7, each / 255 in single precision; alpha 1.
kit::Color colorWithRGBHex(const kit::View& view, uint32_t hex);

// The platform scanner's hexadecimal read: white space, an optional "0x"/"0X", then hex
// digits (saturating at 0xFFFFFFFF); nothing when there is no digit.
std::optional<uint32_t> scanHexInt(const std::string& text);

}  // namespace UIView_MBIBnspectable
