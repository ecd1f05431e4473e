#pragma once

#include <memory>

#include "app/controls/UIImage+FixOrientation.h"
#include "kit/core/Geometry.h"
#include "kit/render/Image.h"

// Resizing that honours the image's orientation: the results are upright (orientation Up).
namespace UIImage_ResizeCategory {

// The bitmap scaled by (target width / bitmap width) and drawn upright into a new image of
// `size` points at the screen's scale (`size` counts the unturned bitmap: its sides are
// swapped for the sideways orientations). The image itself when `size` is its pixel size;
// null for an orientation outside the eight.
std::shared_ptr<kit::Image> resizedImageToSize(
    const std::shared_ptr<kit::Image>& image, kit::Size size,
    UIImageOrientation orientation = UIImageOrientation::Up);

// The largest size that fits the box with the aspect ratio kept (one side whole, the other
// rounded down); a smaller image keeps its size unless `scaleIfSmaller`.
std::shared_ptr<kit::Image> resizedImageToFitInSize(
    const std::shared_ptr<kit::Image>& image, kit::Size boundingSize, bool scaleIfSmaller,
    UIImageOrientation orientation = UIImageOrientation::Up);

// Fills `targetSize` (points, scale 1) with the image scaled by the larger of the two ratios,
// centred, the overflow cut off.
std::shared_ptr<kit::Image> imageByScalingAndCroppingForSize(
    const std::shared_ptr<kit::Image>& image, kit::Size targetSize,
    UIImageOrientation orientation = UIImageOrientation::Up);

}  // namespace UIImage_ResizeCategory
