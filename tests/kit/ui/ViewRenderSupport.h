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

using kit::testing::inkBounds;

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
