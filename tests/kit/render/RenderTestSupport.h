#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "tests/kit/KitTestSupport.h"

namespace kit::rendertest {

// A w × h image at `scale` filled pixel by pixel from f(x, y) -> 0xAARRGGBB (not premultiplied).
template <class F>
std::shared_ptr<Image> makeImage(int w, int h, double scale, F f) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = f(x, y);
      uint32_t a = c >> 24;
      auto pm = [&](uint32_t v) { return (v * a + 127) / 255; };
      px[size_t(y) * w + x] =
          (a << 24) | (pm((c >> 16) & 0xFF) << 16) | (pm((c >> 8) & 0xFF) << 8) | pm(c & 0xFF);
    }
  return Image::fromPixels(w, h, reinterpret_cast<const uint8_t*>(px.data()), w * 4, scale);
}

inline ::testing::AssertionResult colorNear(const Color& actual, const Color& expected,
                                            double tolerance = 0.02) {
  return test::colorWithin(actual, expected, tolerance);
}

}  // namespace kit::rendertest
