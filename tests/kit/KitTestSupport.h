#pragma once

// Helpers that the render and the UI tests share.

#include <gtest/gtest.h>

#include <cmath>

#include "kit/core/Geometry.h"
#include "kit/render/Color.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"

namespace kit::test {

// Passes when every channel of `actual` (alpha included) is within `tolerance` of `expected`.
inline ::testing::AssertionResult colorWithin(const Color& actual, const Color& expected,
                                              double tolerance) {
  if (std::abs(actual.r - expected.r) <= tolerance &&
      std::abs(actual.g - expected.g) <= tolerance &&
      std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << actual.description() << " is not near " << expected.description();
}

using kit::testing::pixelAt;

}  // namespace kit::test
