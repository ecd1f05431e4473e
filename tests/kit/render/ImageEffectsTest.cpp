#include "kit/render/ImageEffects.h"

#include <gtest/gtest.h>

#include "RenderTestSupport.h"

namespace {

using kit::Color;
using kit::rendertest::colorNear;
using kit::rendertest::makeImage;

// Left half black, right half white, opaque; 20 × 10 points at scale 2.
std::shared_ptr<kit::Image> halves() {
  return makeImage(40, 20, 2, [](int x, int) { return x < 20 ? 0xFF000000u : 0xFFFFFFFFu; });
}

TEST(ImageEffectsTest, BlurSoftensEdgesButKeepsFlatAreas) {
  auto out = kit::applyBlur(*halves(), 3);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->pixelWidth(), 40);
  EXPECT_EQ(out->scale(), 2);
  EXPECT_TRUE(colorNear(out->pixel(0, 10), Color::black(), 0.02));  // edges extend: no dark rim
  EXPECT_TRUE(colorNear(out->pixel(39, 10), Color::whiteColor(), 0.02));
  EXPECT_NEAR(out->pixel(19, 10).r, 0.45, 0.15);
  EXPECT_GT(out->pixel(16, 10).r, 0.05);
  EXPECT_LT(out->pixel(23, 10).r, 0.95);
}

TEST(ImageEffectsTest, SaturationTintAndMask) {
  auto red = makeImage(4, 4, 1, [](int, int) { return 0xFFFF0000u; });
  auto grey = kit::applyBlur(*red, 0, nullptr, 0);
  Color g = grey->pixel(1, 1);
  EXPECT_NEAR(g.r, g.g, 0.01);
  EXPECT_NEAR(g.g, g.b, 0.01);
  EXPECT_NEAR(g.r, 0.2126, 0.02);

  Color tint = Color::whiteColor().withAlpha(0.5);
  auto tinted = kit::applyBlur(*red, 0, &tint, 1);
  EXPECT_TRUE(colorNear(tinted->pixel(1, 1), Color(1, 0.5, 0.5, 1)));

  // The effect shows only where the mask is opaque: the left half here.
  auto mask = makeImage(4, 4, 1, [](int x, int) { return x < 2 ? 0xFF000000u : 0u; });
  auto masked = kit::applyBlur(*red, 0, nullptr, 0, mask.get());
  EXPECT_TRUE(colorNear(masked->pixel(0, 0), g));
  EXPECT_TRUE(colorNear(masked->pixel(3, 0), Color::red()));
}

TEST(ImageEffectsTest, TintImageColoursOnlyWhereTheImageIs) {
  auto dot = makeImage(4, 4, 2, [](int x, int) { return x < 2 ? 0xFF000000u : 0u; });
  auto full = kit::tintImage(*dot, Color::blue(), 1);
  EXPECT_TRUE(colorNear(full->pixel(0, 0), Color::blue()));
  EXPECT_TRUE(colorNear(full->pixel(3, 0), Color::clear(), 0));
  auto half = kit::tintImage(*dot, Color::blue(), 0.5);
  EXPECT_TRUE(colorNear(half->pixel(0, 0), Color(0, 0, 0.5, 1)));
  EXPECT_EQ(half->scale(), 2);
}

}  // namespace
