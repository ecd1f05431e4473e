#pragma once

#include <memory>

#include "kit/core/Geometry.h"
#include "kit/render/Image.h"
#include "kit/ui/View.h"

// Snapshots of views and pixel crops of images.
namespace UIImage_Cut {

// cutFromView of the application's key window; null without one.
std::shared_ptr<kit::Image> cutScreen();
// The view and its subviews rendered into an opaque image of its frame size at the screen's
// scale.
std::shared_ptr<kit::Image> cutFromView(kit::View& view);
// The part of the bitmap inside `rect` (pixels), as a new image of scale 1; null when the
// rectangle misses the bitmap.
std::shared_ptr<kit::Image> cutWithFrame(const kit::Image& image, const kit::Rect& rect);

}  // namespace UIImage_Cut
