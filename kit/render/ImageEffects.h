#pragma once

#include <memory>

#include "kit/render/Color.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"

namespace kit {

// The image-effects category: the image blurred by `radiusPoints` (a Gaussian approximated
// by three box passes, edges extended), its saturation scaled by `saturation` (1 = as is,
// 0 = grey), the blurred result limited to where `mask` is opaque (the original shows
// elsewhere), then `tint` (when given) painted over with its own alpha. Same size and scale
// as the input; null when the input has no pixels.
std::shared_ptr<Image> applyBlur(const Image& image, double radiusPoints,
                                 const Color* tint = nullptr, double saturation = 1,
                                 const Image* mask = nullptr);

// The image with `color` painted over it at `level` (0..1) opacity using `mode`; the default
// SourceAtop colours only where the image has pixels and keeps its alpha.
std::shared_ptr<Image> tintImage(const Image& image, const Color& color, double level,
                                 BlendMode mode = BlendMode::SourceAtop);

}  // namespace kit
