#pragma once

// What the host's frame tests share.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kit/host/ScreenRenderer.h"

namespace kit::test {

// Renders `frame` for `window` at scale 2, and passes when no pixel changed outside the box the
// render says it changed (the window host hands the window that box alone).
inline ::testing::AssertionResult rendersOnlyWhatItSaysChanged(ScreenFrame& frame, Window* window) {
  const std::vector<uint32_t> before(frame.pixels(), frame.pixels() + size_t(frame.width()) * frame.height());
  frame.render(window, 2);
  const int w = frame.width(), h = frame.height();
  if (before.size() != size_t(w) * h) return ::testing::AssertionSuccess();  // new size: all new
  const ScreenFrame::PixelBox box = frame.lastChanged();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!(x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1) &&
          before[size_t(y) * w + x] != frame.pixels()[size_t(y) * w + x])
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") changed outside the box ("
                                             << box.x0 << ", " << box.y0 << ") - (" << box.x1 << ", " << box.y1
                                             << ") said changed";
  return ::testing::AssertionSuccess();
}

}  // namespace kit::test
