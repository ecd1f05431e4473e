#pragma once

#include <memory>

#include "kit/render/Image.h"

namespace UIImage_Blur {

// The image blurred with radius `fuzzy` (points) and its saturation scaled by `density`
// (1 as is, 0 grey), without tint or mask; same size and scale.
std::shared_ptr<kit::Image> blurWithFuzzy(const kit::Image& image, double fuzzy, double density);

}  // namespace UIImage_Blur
