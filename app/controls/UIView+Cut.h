#pragma once

#include <memory>

#include "kit/core/Geometry.h"
#include "kit/render/Image.h"
#include "kit/ui/View.h"

namespace UIView_Cut {

// An opaque image of the view's bounds size at the screen's scale, with the view's hierarchy
// drawn into `rect` (scaled to fill it).
std::shared_ptr<kit::Image> snapshotWithRect(kit::View& view, const kit::Rect& rect);

}  // namespace UIView_Cut
