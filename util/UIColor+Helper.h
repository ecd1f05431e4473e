#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kit/render/Color.h"

// Colour constructors: from 0-255 components, a grey level, a 24-bit number and the hex
// colour texts that the server sends for tags and titles.
namespace UIColor_Helper {

// Components 0-255, alpha 0-1.
kit::Color colorWithR(double r, double g, double b, double a);
// The grey w / 255.
kit::Color colorWithW(double w, double a);
// Red from bits 16-23, green 8-15, blue 0-7; higher bits are ignored.
kit::Color colorWithHex(uint32_t hex);
kit::Color colorWithHex(uint32_t hex, double a);

// Trimmed and upper-cased, without one leading "#" or else "0X": 6 or 8 hex digits are
// RRGGBB(AA); 3 or 4 digits are the short form RGB(A), each digit doubled ("F" is "FF"), so
// "#FFF" is white. Alpha 1 without an alpha group. Nullopt for any other length. A pair is read
// as far as its hex digits go: "1G" is 1, "G1" is 0.
std::optional<kit::Color> colorWithHexString(const std::string& text);

// Trimmed and upper-cased, without a leading "0X" and then a leading "#": exactly six hex
// digits RRGGBB give that colour with alpha `alpha`. Anything else, and any text of five
// characters or fewer before the prefixes go, gives the clear colour.
kit::Color colorWithHexString(const std::string& text, double alpha);

}  // namespace UIColor_Helper
