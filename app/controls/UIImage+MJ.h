#pragma once

#include <memory>
#include <string>

#include "kit/render/Color.h"
#include "kit/render/Image.h"

namespace UIImage_MJ {

// The named image inside a circle with a ring of `borderWidth` in `borderColor`: an image of
// (w + 2b) × (h + 2b) points at the screen's scale. The circle follows the width (centre
// (R, R), R = half the width), so for a tall image it is not centred on the height. A name the
// bundle lacks gives a disc of the border colour 2b wide (null when b is 0).
std::shared_ptr<kit::Image> circleImageWithName(const std::string& name, double borderWidth,
                                                const kit::Color& borderColor);

}  // namespace UIImage_MJ
