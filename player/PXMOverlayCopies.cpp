/*
 * Works out how many copies of an overlay picture to draw, their size and their place.
 */
#include "player/PXMOverlayCopies.h"

#include "kit/ui/Screen.h"
#include "player/PXMOverlayEyes.h"

namespace {
constexpr double kLargeScreenScale = 2.9;
constexpr double kLargeScreenFactor = 1.1;
}  // namespace

PXMOverlayCopies PXMOverlayCopies::layout(int playModel, bool distortion, kit::Size overlaySize,
                                          double flatSide, double splitSide) {
  const bool large = kit::Screen::main().scale() >= kLargeScreenScale;
  const double width = overlaySize.width, midY = overlaySize.height / 2;
  PXMOverlayCopies copies;
  if (playModel == PXMOverlayEyes::kFlatPlayModel) {
    // A flatSide of 44 becomes 48.4 at scale 3 and stays 44 at scale 2.
    copies.side = large ? flatSide * kLargeScreenFactor : flatSide;
    copies.firstCentre = {width / 2, midY};
    return copies;
  }
  copies.count = 2;
  copies.side = large ? splitSide * kLargeScreenFactor : splitSide;
  const PXMOverlayEyes::Centres eyes = PXMOverlayEyes::centres(playModel, distortion, overlaySize);
  copies.firstCentre = eyes.left;
  // Without distortion a width of 800 puts the eyes at 200 and 600, so the offset is 400.
  copies.secondOffset = eyes.right.x - eyes.left.x;
  return copies;
}
