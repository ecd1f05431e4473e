#pragma once

#include <memory>

#include "kit/render/Color.h"
#include "kit/ui/ImageView.h"

namespace kit {
class Image;
class NavigationBar;
}  // namespace kit

// What the navigation bar of a page stands on while the page shows a failure instead of its
// content and the bar's items are white (they are meant to stand over the page's picture,
// which a failed page does not show, and would stand on the light page): the bar and the status
// bar above it are covered by the page's picture, or dark grey where it gives none, under a dark
// veil, so that the white items read whatever lies under the bar. The veil lies in the bar,
// over the views the application puts there and under the items. Main thread only.
class PXMFailureBarVeil : public kit::ImageView {
 public:
  static constexpr double kVeilAlpha = 0.55;
  // Where no picture is given.
  static kit::Color barColour() { return kit::Color::rgb(51, 51, 51); }

  PXMFailureBarVeil();

  // Covers `bar` and the status bar above it with `picture` (none: dark grey) under the veil.
  void layIn(kit::NavigationBar& bar, std::shared_ptr<const kit::Image> picture);
  // Leaves the bar.
  void takeOut();

  kit::View* veil() const { return veil_.get(); }

 private:
  std::shared_ptr<kit::View> veil_;
};
