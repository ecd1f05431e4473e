#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "tests/kit/KitTestSupport.h"

// Whether the address sanitizer is built in (GCC says so with a macro, clang with a feature).
#if defined(__SANITIZE_ADDRESS__)
#define VRV_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VRV_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef VRV_UNDER_ADDRESS_SANITIZER
#define VRV_UNDER_ADDRESS_SANITIZER 0
#endif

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
