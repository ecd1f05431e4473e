#pragma once

#include <functional>

#include "kit/core/Geometry.h"
#include "kit/ui/View.h"

// Frame accessors, screen coordinates, searches up and down the view tree, and tap and
// long-press actions given as blocks. Every setter changes only what its name says and keeps
// the rest of the frame.
namespace UIView_Utils {

double rq_left(const kit::View& view);  // frame x
void setRq_left(kit::View& view, double x);
double rq_top(const kit::View& view);  // frame y
void setRq_top(kit::View& view, double y);
double rq_right(const kit::View& view);  // frame x + width; the setter moves x
void setRq_right(kit::View& view, double right);
double rq_bottom(const kit::View& view);  // frame y + height; the setter moves y
void setRq_bottom(kit::View& view, double bottom);
double rq_centerX(const kit::View& view);
void setRq_centerX(kit::View& view, double x);
double rq_centerY(const kit::View& view);
void setRq_centerY(kit::View& view, double y);
double rq_width(const kit::View& view);
void setRq_width(kit::View& view, double width);
double rq_height(const kit::View& view);
void setRq_height(kit::View& view, double height);
kit::Point rq_origin(const kit::View& view);
void setRq_origin(kit::View& view, kit::Point origin);
kit::Size rq_size(const kit::View& view);
void setRq_size(kit::View& view, kit::Size size);

// Sums of rq_left (rq_top) over the view and every superview up to the root.
double rq_screenX(const kit::View& view);
double rq_screenY(const kit::View& view);
// The same, less the content offset of every scroll view in that chain (the view itself
// included when it is one).
double rq_screenViewX(const kit::View& view);
double rq_screenViewY(const kit::View& view);
kit::Rect rq_screenFrame(const kit::View& view);

// Width and height as the interface shows them: swapped while the interface is landscape.
double rq_orientationWidth(const kit::View& view);
double rq_orientationHeight(const kit::View& view);

// The view itself when it is a T, else the first T found depth-first, in subview order
// (a match deep in the first subview wins over a direct match in the second); null when none.
template <class T>
T* rq_descendantOrSelfWithClass(kit::View& view) {
  if (auto* match = dynamic_cast<T*>(&view)) return match;
  for (const auto& child : view.subviews())
    if (T* found = rq_descendantOrSelfWithClass<T>(*child)) return found;
  return nullptr;
}

// The view itself when it is a T, else the nearest T among its superviews; null when none.
template <class T>
T* rq_ancestorOrSelfWithClass(kit::View& view) {
  for (kit::View* v = &view; v; v = v->superview())
    if (auto* match = dynamic_cast<T*>(v)) return match;
  return nullptr;
}

// Removes the last subview, again and again, until none is left.
void rq_removeAllSubviews(kit::View& view);

// (sum of rq_left, sum of rq_top) over the view and its superviews up to, not including,
// `ancestor`: (0, 0) for the view itself; over the whole chain when `ancestor` is not in it.
kit::Point rq_offsetFromView(const kit::View& view, const kit::View* ancestor);

// Runs `block` each time the view is tapped (once a tap is recognised). The view gets one tap
// recogniser the first time; later calls only replace the block, and a null block makes taps
// do nothing. The view's user interaction is not touched: a label or an image view gets no
// taps until its owner turns it on.
void rq_setTapActionWithBlock(kit::View& view, std::function<void()> block);
// Runs `block` once at the start of each long press; otherwise as above.
void rq_setLongPressActionWithBlock(kit::View& view, std::function<void()> block);

}  // namespace UIView_Utils
