#pragma once

#include <memory>

#include "kit/render/Color.h"
#include "kit/render/Image.h"

namespace UIImage_TintColor {

// The image with `color` painted over it at alpha `level` (0 to 1) where it has pixels
// (source-atop): at level 1 the opaque parts take the colour. Same size and scale; the
// orientation stays with the caller.
std::shared_ptr<kit::Image> tintColor(const kit::Image& image, const kit::Color& color,
                                      double level);

}  // namespace UIImage_TintColor
