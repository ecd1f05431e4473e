#pragma once

#include "kit/core/Geometry.h"

// Where the picture of a player overlay goes: once in the middle for the flat play model,
// otherwise twice, one copy per eye, at the eye centres of PXMOverlayEyes (the lens centres with
// distortion on, a quarter and three quarters of the width without it).
struct PXMOverlayCopies {
  int count = 1;
  kit::Point firstCentre;
  double secondOffset = 0;  // x distance from the first copy to the second
  double side = 0;          // of the square picture

  // `flatSide` and `splitSide` are the picture sides on a normal screen; large screens
  // (scale 2.9 or more) take 1.1 times them.
  static PXMOverlayCopies layout(int playModel, bool distortion, kit::Size overlaySize,
                                 double flatSide, double splitSide);
};
