#pragma once

#include <cstdint>
#include <string>

#include "kit/render/Color.h"
#include "kit/ui/Label.h"

// The text colour of a label given as hexadecimal text.
namespace UILabel_MBIBnsepectable {

// The text is read as one hexadecimal number ("ff0000", "0xFF0000") and becomes the text
// colour; text without hex digits changes nothing. The getter always answers "0xffffff".
std::string textHexColor(const kit::Label& label);
void setTextHexColor(kit::Label& label, const std::string& text);

// Red from bits 16-23, green 8-15, blue 0-7, each / 255 in single precision; alpha 1.
kit::Color colorWithRGBHex(const kit::Label& label, uint32_t hex);

}  // namespace UILabel_MBIBnsepectable
