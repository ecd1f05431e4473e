#pragma once

#include <memory>
#include <optional>

#include "kit/core/Geometry.h"
#include "kit/render/Image.h"

// How a bitmap is turned to be shown (the platform's image orientation, with its values). A
// photo from the camera is stored sideways and shown upright through its orientation.
enum class UIImageOrientation {
  Up = 0,
  Down = 1,           // turned 180°
  Left = 2,           // turned 90° anticlockwise to be shown
  Right = 3,          // turned 90° clockwise to be shown
  UpMirrored = 4,     // mirrored left to right
  DownMirrored = 5,   // mirrored top to bottom
  LeftMirrored = 6,   // mirrored along the top-left to bottom-right diagonal
  RightMirrored = 7,  // mirrored along the other diagonal
};

namespace UIImage_FixOrientation {

// The four orientations that swap width and height.
bool swapsSides(UIImageOrientation orientation);

// Maps the bitmap's pixel coordinates (y down) to the coordinates of the upright picture, in
// pixels; nothing for a value outside the eight orientations.
std::optional<kit::AffineTransform> uprightTransform(UIImageOrientation orientation,
                                                     double pixelWidth, double pixelHeight);

// The image's size in points as shown (pixel size / scale, swapped for the sideways ones).
kit::Size orientedSize(const kit::Image& image, UIImageOrientation orientation);

// The image redrawn upright (orientation Up) into a bitmap of its shown size in points at
// scale 1, so an image of scale 2 comes out with half its pixel width and height. An Up image
// (and a value outside the eight) comes back as it is.
std::shared_ptr<kit::Image> fixOrientation(const std::shared_ptr<kit::Image>& image,
                                           UIImageOrientation orientation);

}  // namespace UIImage_FixOrientation
