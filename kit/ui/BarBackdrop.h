#pragma once

// The frosted background that translucent bars share (the navigation bar, the tab bar): what
// lies under the bar blurred, the bar's own colour laid over it.

#include <cstdint>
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

  // A bar holds one for its life: while `frosts` says so and the bar is on screen, the area it
  // blurs (`area`, in the bar's own coordinates: what it passes to draw()) is among blurAreas().
  BarBackdrop(const View& bar, std::function<bool()> frosts, std::function<Rect()> area);
  ~BarBackdrop();
  BarBackdrop(const BarBackdrop&) = delete;
  BarBackdrop& operator=(const BarBackdrop&) = delete;

  // Whether a bar frosts what lies under it: translucent, with no background image, and a
  // colour that is neither clear (no background at all) nor opaque (nothing shows through).
  static bool frosts(bool translucent, bool hasBackgroundImage, const Color& fill);
  // Paints a bar's background over `area`: what is drawn there already blurred when `frosted`,
  // then `fill` over it. Where the context's clip leaves nothing of the area (a frame that
  // draws only the bar's line or a view of its own), nothing is blurred.
  static void draw(GraphicsContext& ctx, const Rect& area, const Color& fill, bool frosted);
  // How many backdrops the process has blurred: the costly part of a frame that draws a bar.
  static uint64_t blurs();
  // Where the frosted bars on screen blur what lies under them, in screen points, rounded out to
  // whole points. The blur mixes the pixels across each area, and reads no pixel outside it:
  // a redraw of part of one must draw all of it, a change beside it leaves it as it is (the
  // bar's other drawing, its line and its subviews, is drawn in part as any view is).
  static std::vector<Rect> blurAreas();

 private:
  const View& bar_;
  std::function<bool()> frosts_;
  std::function<Rect()> area_;
};

}  // namespace kit
