#pragma once

// The frosted background that translucent bars share (the navigation bar, the tab bar): what
// lies under the bar blurred, the bar's own colour laid over it.

#include <functional>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/render/Color.h"

namespace kit {

class GraphicsContext;
class View;

class BarBackdrop {
 public:
  // The blur under a frosted bar: a Gaussian of this standard deviation, in points.
  static constexpr double kBlurRadius = 10;
  // The opacity of a translucent bar's default colour over the blur.
  static constexpr double kTranslucentAlpha = 0.85;

  // A bar holds one for its life: while `frosts` says so and the bar is on screen, its area
  // is among blurAreas().
  BarBackdrop(const View& bar, std::function<bool()> frosts);
  ~BarBackdrop();
  BarBackdrop(const BarBackdrop&) = delete;
  BarBackdrop& operator=(const BarBackdrop&) = delete;

  // Whether a bar frosts what lies under it: translucent, with no background image, and a
  // colour that is neither clear (no background at all) nor opaque (nothing shows through).
  static bool frosts(bool translucent, bool hasBackgroundImage, const Color& fill);
  // Paints a bar's background over `area`: what is drawn there already blurred when `frosted`,
  // then `fill` over it.
  static void draw(GraphicsContext& ctx, const Rect& area, const Color& fill, bool frosted);
  // Where the frosted bars on screen draw, in screen points. The blur mixes the pixels across
  // each area, so a redraw of part of one must draw all of it.
  static std::vector<Rect> blurAreas();

 private:
  const View& bar_;
  std::function<bool()> frosts_;
};

}  // namespace kit
