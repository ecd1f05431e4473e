#pragma once

#include "kit/core/Geometry.h"

// Where the overlays that must be seen through a headset put their two copies, one per eye.
// In the flat play model both sit at the view's centre; in the split-screen models they sit at
// the lens centres while lens distortion is on, otherwise at a quarter and three quarters of
// the width; always at half the height.
namespace PXMOverlayEyes {

inline constexpr int kFlatPlayModel = 4;

struct Centres {
  kit::Point left;
  kit::Point right;
};

// The share of the view's width at which the left lens centre lies: ((w - e) / 2) / w with the
// phone's physical width w and the lens separation e, in single precision as the renderer
// computes it. A phone whose width is unknown (0) gets the quarter instead of a value that is
// not finite.
float lensCentreRatio();

Centres centres(int playModel, bool distorition, kit::Size size);

}  // namespace PXMOverlayEyes
