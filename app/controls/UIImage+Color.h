#pragma once

#include <memory>

#include "kit/core/Geometry.h"
#include "kit/render/Color.h"
#include "kit/render/Image.h"

// Images made of a colour.
namespace UIImage_Color {

// An image of `size` points at the screen's scale (not opaque) filled with the colour.
std::shared_ptr<kit::Image> imageFromContextWithColor(const kit::Color& color, kit::Size size);
// The same, 1 × 1 point.
std::shared_ptr<kit::Image> imageFromContextWithColor(const kit::Color& color);

// The image's shape (its alpha) filled with the colour, at the image's size and scale: a
// tinted copy of an icon.
std::shared_ptr<kit::Image> imageWithColor(const kit::Image& image, const kit::Color& color);

}  // namespace UIImage_Color
