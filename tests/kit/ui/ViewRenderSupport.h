#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/View.h"
#include "tests/kit/KitTestSupport.h"

namespace kit::test {

// Lays out and draws `view` with its subtree into a transparent bitmap of its bounds.
inline std::shared_ptr<Image> renderView(View& view, double scale = 2) {
  return kit::testing::renderSnapshot(view, scale);
}

inline ::testing::AssertionResult near(const Color& actual, const Color& expected,
                                       double tolerance = 0.03) {
  return colorWithin(actual, expected, tolerance);
}

// The rectangle (in points) of the pixels that `ink` accepts; empty when there are none.
inline Rect inkBounds(const Image& image, const std::function<bool(const Color&)>& ink) {
  int x0 = image.pixelWidth(), y0 = image.pixelHeight(), x1 = -1, y1 = -1;
  for (int y = 0; y < image.pixelHeight(); ++y)
    for (int x = 0; x < image.pixelWidth(); ++x)
      if (ink(image.pixel(x, y)))
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  if (x1 < 0) return {};
  double s = image.scale();
  return {x0 / s, y0 / s, (x1 - x0 + 1) / s, (y1 - y0 + 1) / s};
}

// The colour of the first fully opaque pixel (the inside of a glyph stroke), or clear.
inline Color solidInk(const Image& image) {
  for (int y = 0; y < image.pixelHeight(); ++y)
    for (int x = 0; x < image.pixelWidth(); ++x)
      if (Color c = image.pixel(x, y); c.a > 0.99) return c;
  return Color::clear();
}

inline bool anyInk(const Color& c) {
  return c.a > 0.3;
}

// A solid image of `points` at scale 2.
inline std::shared_ptr<Image> solid(Size points, const Color& color) {
  return Image::filled(points, color, 2);
}

}  // namespace kit::test
