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
}  // namespace

BarBackdrop::BarBackdrop(const View& bar, std::function<bool()> frosts)
    : bar_(bar), frosts_(std::move(frosts)) {
  liveBackdrops().push_back(this);
}

BarBackdrop::~BarBackdrop() {
  std::erase(liveBackdrops(), this);
}

bool BarBackdrop::frosts(bool translucent, bool hasBackgroundImage, const Color& fill) {
  return translucent && !hasBackgroundImage && fill.a > 0 && fill.a < 1;
}

void BarBackdrop::draw(GraphicsContext& ctx, const Rect& area, const Color& fill, bool frosted) {
  if (frosted) ctx.blurBackdrop(area, kBlurRadius);
  ctx.fillRect(area, fill);
}

std::vector<Rect> BarBackdrop::blurAreas() {
  std::vector<Rect> areas;
  for (const BarBackdrop* b : liveBackdrops()) {
    if (!b->bar_.window() || b->bar_.isHidden() || !b->frosts_()) continue;
    if (Rect r = b->bar_.screenExtent(); !r.isEmpty()) areas.push_back(r);
  }
  return areas;
}

}  // namespace kit
