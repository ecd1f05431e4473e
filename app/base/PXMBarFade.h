#pragma once

#include <limits>

namespace kit {
struct AffineTransform;
class ViewController;
}  // namespace kit

// A navigation bar that fades in from clear to white as a page's list scrolls up over its header:
// the bar's background, the status-bar strip and the line under the bar take the colours of a
// ratio r (0 clear, 1 white), the title and the back item turn from white to dark, and the status
// bar turns dark from r = 0.6 on. A list page asks for it through its bar look
// (PXMListBarLook::fade), which paints it as the page appears, from every scroll while the page
// is shown, and leaves the bar for the next page as it goes.
struct PXMBarFade {
  // The bar's height under the status bar: the header fades out under it.
  static constexpr double kBarHeight = 64;
  static constexpr double kDarkStatusBarRatio = 0.6;

  // The colours for ratio r, taken within [0, 1] (past the fade the bar stays as at its end);
  // the title (system font of 17 points) and the back item are white at max(0.96 − r, 0) in
  // both.
  enum class Colors {
    // Background and strip white at 0.96, the line white at 0.76, all with alpha r.
    Grey,
    // Background and strip white at min(r, 0.96), the line white at min(r, 0.79), alpha r.
    Ramp,
  };
  // How the bar looks as the page appears.
  enum class Appears {
    // As the list's offset makes it, the status bar too.
    AsScrolled,
    // At the ratio offset / appearDistance, the line view's own background clear, the status
    // bar as it was.
    AtDistance,
    // Clear with a white title at the top; as the offset makes it once scrolled down.
    ClearAtTop,
  };
  // What the page leaves for the next one as it goes.
  enum class Leaves {
    // Background, strip and line clear.
    Clear,
    // Background, strip and line clear, the back item grey (84, 84, 84), the title white, the
    // line view's own background clear.
    Restored,
  };

  Colors colors = Colors::Grey;
  // The offset at which the bar is white. 0: over the header, whose height the page gives
  // (fadeHeaderHeight): r is 0 at the top, offset / (height − 64) below it and 1 past it. Any
  // other distance: r = offset / distance, which the colours take within [0, 1].
  double distance = 0;
  // Offsets above this (a pull down further) leave the bar as it is.
  double start = -std::numeric_limits<double>::infinity();
  Appears appears = Appears::AsScrolled;
  double appearDistance = 0;
  // The bar's own background picture, set as the page appears (none: left as it is).
  const char* barPicture = nullptr;
  Leaves leaves = Leaves::Clear;

  // The ratio for offset `y` over a header of height `headerHeight`.
  static double ratioOverHeader(double y, double headerHeight);
  // Paints the bar of `page` (nothing outside a navigation stack) for `ratio`, taken within
  // [0, 1]; `clearLineView` also clears the line view's own background.
  void paint(kit::ViewController& page, double ratio, bool clearLineView = false) const;
  // Leaves the bar of `page` for the next page.
  void leave(kit::ViewController& page) const;
};

// The picture at the top of a list that stretches when the list is pulled down past its top.
namespace PXMStretchyHeader {

// The picture's transform for the list's offset `y`, the picture `height` high at rest: none
// once scrolled down (y > 0) or for a picture without height; on a pull (y ≤ 0), grown by
// 1 − y / height and moved by half the offset.
kit::AffineTransform transform(double y, double height);

}  // namespace PXMStretchyHeader
