#include "player/PXMOverlayCopies.h"

#include <cmath>

#include "kit/ui/Screen.h"
#include "player/PXM3DPlayerManager.h"

namespace {
constexpr int kFlatPlayModel = 4;
constexpr double kLargeScreenScale = 2.9;
constexpr double kLargeScreenFactor = 1.1;
}  // namespace

PXMOverlayCopies PXMOverlayCopies::layout(int playModel, bool distortion, kit::Size overlaySize,
                                          double flatSide, double splitSide) {
  const bool large = kit::Screen::main().scale() >= kLargeScreenScale;
  const double width = overlaySize.width, midY = overlaySize.height / 2;
  PXMOverlayCopies copies;
  if (playModel == kFlatPlayModel) {
    copies.side = large ? flatSide * kLargeScreenFactor : flatSide;
    copies.firstCentre = {width / 2, midY};
    return copies;
  }
  copies.count = 2;
  copies.side = large ? splitSide * kLargeScreenFactor : splitSide;
  copies.firstCentre = {width * 0.25, midY};
  copies.secondOffset = width / 2;
  if (distortion) {
    const float w = PXM3DPlayerManager::windowFrameW();
    const float e = PXM3DPlayerManager::eyelen();
    const float r = ((w - e) * 0.5f) / w;
    const double offset = (width / w) * e;
    if (w > 0 && std::isfinite(r) && std::isfinite(offset)) {
      copies.firstCentre = {r * width, midY};
      copies.secondOffset = offset;
    }
  }
  return copies;
}
