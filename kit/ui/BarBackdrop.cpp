/*
 * Paints the background of bars and keeps a list of the living backdrops, from which blurAreas()
 * works out where blurring happens on screen. Constructor and destructor maintain that list;
 * draw() is static and touches only the blur count.
 */
#include "kit/ui/BarBackdrop.h"

#include <algorithm>

#include "kit/render/GraphicsContext.h"
#include "kit/ui/View.h"

namespace kit {

namespace {
// The bars alive now (views live on the main thread).
std::vector<const BarBackdrop*>& liveBackdrops() {
  static std::vector<const BarBackdrop*> list;
  return list;
}
// Backdrops blurred (main thread: bars draw there).
uint64_t& blurCount() {
  static uint64_t count = 0;
  return count;
}

}  // namespace

BarBackdrop::BarBackdrop(const View& bar, std::function<bool()> frosts, std::function<Rect()> area)
    : bar_(bar), frosts_(std::move(frosts)), area_(std::move(area)) {
  liveBackdrops().push_back(this);
}

BarBackdrop::~BarBackdrop() {
  std::erase(liveBackdrops(), this);
}

bool BarBackdrop::frosts(bool translucent, bool hasBackgroundImage, const Color& fill) {
  // With translucent set and no image, an alpha of 0.85 frosts, while 0 and 1 do not.
  return translucent && !hasBackgroundImage && fill.a > 0 && fill.a < 1;
}

void BarBackdrop::draw(GraphicsContext& ctx, const Rect& area, const Color& fill, bool frosted) {
  // The blur comes first, so that it takes in only what lies beneath the bar and the fill stays on
  // top.
  if (frosted && ctx.clipBounds().intersects(area)) {
    ctx.blurBackdrop(area, kBlurRadius);
    ++blurCount();
  }
  ctx.fillRect(area, fill);
}

uint64_t BarBackdrop::blurs() { return blurCount(); }

std::vector<Rect> BarBackdrop::blurAreas() {
  std::vector<Rect> areas;
  for (const BarBackdrop* b : liveBackdrops()) {
    // The bar's own callback is asked last, only for a bar that is in a window and not hidden.
    if (!b->bar_.window() || b->bar_.isHidden() || !b->frosts_()) continue;
    if (Rect r = b->bar_.screenRectOf(b->area_()); !r.isEmpty()) areas.push_back(r);
  }
  return areas;
}

}  // namespace kit
