#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/NSObject+PXMExtend.h"
#include "kit/core/Geometry.h"
#include "kit/render/Color.h"
#include "kit/ui/View.h"

// Short frame accessors, corner radius and border, a one-line border placed by constraints,
// building a view by its class name, and a horizontal shake.
namespace UIView_Extend {

double x(const kit::View& view);
void setX(kit::View& view, double x);
double y(const kit::View& view);
void setY(kit::View& view, double y);
double width(const kit::View& view);
void setWidth(kit::View& view, double width);  // origin kept
double height(const kit::View& view);
void setHeight(kit::View& view, double height);  // origin kept
kit::Size size(const kit::View& view);
void setSize(kit::View& view, kit::Size size);
kit::Point origin(const kit::View& view);
void setOrigin(kit::View& view, kit::Point origin);

// Always 0: the radius is set, not read back.
double radius(const kit::View& view);
// Corner radius `radius`, or half the width for 0 or less (a circle for a square view); the
// layer clips its content.
void setRadius(kit::View& view, double radius);

// The bottom border colour is declared but not kept: nullopt, and setting it does nothing.
std::optional<kit::Color> bottomBorderColor(const kit::View& view);
void setBottomBorderColor(kit::View& view, std::optional<kit::Color> color);

void setBorder(kit::View& view, const kit::Color& color, double width);
// The same as setBorder (outlines a view while laying out a screen).
void debug(kit::View& view, const kit::Color& color, double width);

// Adds the views as subviews, in order.
void addSubviewsWithArray(kit::View& view, const std::vector<std::shared_ptr<kit::View>>& views);

// Adds a line of `width` in `color` along one side, placed by constraints: 0 top, 1 left,
// 2 bottom, 3 right. The right line sits at the view's width at the time of the call and does
// not follow later width changes. Every call adds one more line; another side adds nothing.
void addSingleBorder(kit::View& view, int side, const kit::Color& color, double width);

// Shakes the view left 5 points, right 10 and back 5: two animations of `duration` (springs
// with `useBounces`), then the last step at once. The view ends where it started.
void shakeForDuration(kit::View& view, double duration, bool useBounces);

// Removes each view from its superview on the main queue (callable from any thread).
void removeViews(const std::vector<std::shared_ptr<kit::View>>& views);

// Views that other code asks for by class name are built in code: their builders are registered
// under the class name and viewFromXIB builds one.
using XibBuilder = std::function<std::shared_ptr<kit::View>()>;
void registerXibBuilder(const std::string& xibName, XibBuilder builder);
// A new view from the builder of that name; null when none is registered.
std::shared_ptr<kit::View> viewFromXIB(const std::string& xibName);

template <class T>
std::shared_ptr<T> viewFromXIB() {
  return std::dynamic_pointer_cast<T>(viewFromXIB(NSObject_PXMExtend::xibName<T>()));
}

}  // namespace UIView_Extend
