// The frosted background of the translucent bars, the navigation bar's and the tab bar's alike:
// what lies under a bar comes out blurred under the bar's colour, while the same content
// elsewhere stays sharp, and the blur is worked out on a small part of the bars' pixels.
#include "kit/ui/BarBackdrop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "ContainerTestSupport.h"
#include "kit/render/PixelKernels.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/TabBar.h"

namespace kit {
namespace {

class BarBackdropTest : public testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // White on the left, black on the right: one sharp edge down the whole window.
    auto content = std::make_shared<View>(window_->bounds());
    content->setBackgroundColor(Color::whiteColor());
    auto dark = std::make_shared<View>(Rect{kEdge, 0, 375 - kEdge, 667});
    dark->setBackgroundColor(Color::black());
    content->addSubview(dark);
    window_->addSubview(content);
    window_->addSubview(navigationBar);
    window_->addSubview(tabBar);
    window_->layoutIfNeeded();
  }

  // Across the edge along row `y` of a picture at scale 2: how wide (points) the change from
  // light to dark is between 10% and 90% of the way, and how far apart the two sides are.
  struct Edge {
    double width, contrast;
  };
  static Edge edgeAt(const Image& shot, double y) {
    double lo = 1, hi = 0;
    for (double x = kEdge - 40; x < kEdge + 40; x += 0.5) {
      double r = test::pixelAt(shot, {x, y}).r;
      lo = std::min(lo, r), hi = std::max(hi, r);
    }
    int between = 0;
    for (double x = kEdge - 40; x < kEdge + 40; x += 0.5) {
      double r = test::pixelAt(shot, {x, y}).r;
      if (r > lo + 0.1 * (hi - lo) && r < hi - 0.1 * (hi - lo)) ++between;
    }
    return {between * 0.5, hi - lo};
  }

  static constexpr double kEdge = 187;
  std::shared_ptr<NavigationBar> navigationBar =
      std::make_shared<NavigationBar>(Rect{0, 20, 375, 44});
  std::shared_ptr<TabBar> tabBar = std::make_shared<TabBar>(Rect{0, 618, 375, 49});
};

TEST_F(BarBackdropTest, ASharpEdgeUnderEitherBarComesOutBlurredAndCheaply) {
  ASSERT_TRUE(navigationBar->blursBackdrop());
  ASSERT_TRUE(tabBar->blursBackdrop());
  const uint64_t filtered = render_detail::boxBlurredPixels();
  auto shot = test::renderWindow(*window_);
  // Both bars' backgrounds (the navigation bar's reaches behind the status bar) at scale 2.
  const double barPixels = (375 * 64 + 375 * 49) * 4;
  EXPECT_LE(double(render_detail::boxBlurredPixels() - filtered), barPixels / 10)
      << "a blur of this width is worked out on a smaller picture";

  struct Row {
    const char* where;
    double y;
    bool frosted;
  };
  const Row rows[] = {{"behind the status bar", 10, true},
                      {"in the navigation bar", 45, true},
                      {"between the bars", 300, false},
                      {"in the tab bar", 640, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.where);
    Edge edge = edgeAt(*shot, row.y);
    if (row.frosted) {
      // A Gaussian of 10 points spreads a step over about 26 points from 10% to 90%.
      EXPECT_GE(edge.width, 18);
      EXPECT_LE(edge.width, 34);
      EXPECT_GE(edge.contrast, 0.1) << "what is under the bar still tells through";
      EXPECT_LE(edge.contrast, 0.25) << "under the bar's colour";
    } else {
      EXPECT_LE(edge.width, 1);
      EXPECT_GE(edge.contrast, 0.95);
    }
  }

  // Opaque, the bars hide what is under them and blur nothing.
  navigationBar->setTranslucent(false);
  tabBar->setTranslucent(false);
  EXPECT_FALSE(navigationBar->blursBackdrop());
  EXPECT_FALSE(tabBar->blursBackdrop());
  EXPECT_TRUE(BarBackdrop::blurAreas().empty());
  shot = test::renderWindow(*window_);
  for (double y : {45.0, 640.0}) EXPECT_LE(edgeAt(*shot, y).contrast, 0.01) << y;
}

}  // namespace
}  // namespace kit
