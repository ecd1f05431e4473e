#pragma once

#include <memory>
#include <string>

#include "kit/render/Image.h"

// Stretchable bundle images.
namespace UIImage_Extend {

// The named image made stretchable with caps of (width × leftCap, height × topCap) points,
// each truncated to a whole number; null when the bundle has no such image.
std::shared_ptr<kit::Image> resizeWithImageName(const std::string& name, double leftCap,
                                                double topCap);
// The same with both fractions 0.5: the image stretches at its middle.
std::shared_ptr<kit::Image> resizeWithImageName(const std::string& name);

}  // namespace UIImage_Extend
