/*
 * Gives the two overlay centres of a view, mirrored about the middle of its width.
 */
#include "player/PXMOverlayEyes.h"

#include <cmath>

#include "player/PXM3DPlayerManager.h"

namespace PXMOverlayEyes {

float lensCentreRatio() {
  const float w = PXM3DPlayerManager::windowFrameW();
  const float e = PXM3DPlayerManager::eyelen();
  // Written as a negation so that NaN also takes the quarter.
  if (!(w > 0)) return 0.25f;
  const float r = ((w - e) * 0.5f) / w;
  return std::isfinite(r) ? r : 0.25f;
}

Centres centres(int playModel, bool distorition, kit::Size size) {
  const double y = size.height * 0.5;
  if (playModel == kFlatPlayModel) {
    const kit::Point middle{size.width * 0.5, y};
    return {middle, middle};
  }
  const double r = distorition ? double(lensCentreRatio()) : 0.25;
  // With r = 0.2 a width of 800 gives 160 and 640.
  return {{r * size.width, y}, {(1 - r) * size.width, y}};
}

}  // namespace PXMOverlayEyes
