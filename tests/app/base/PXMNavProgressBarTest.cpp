// The loading bar of the web pages on the manual clock: how fast it creeps, where it stops while
// the page loads, that it stands still while nothing loads, and how it fills and fades.
#include "app/base/PXMNavProgressBar.h"

#include <gtest/gtest.h>

#include "kit/core/RunLoop.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/ProgressView.h"

namespace {

class PXMNavProgressBarTest : public kit::testing::UiTest {
 protected:
  // Runs one timer tick.
  void tick() {
    clock_->advance(PXMNavProgressBar::kProgressInterval);
    kit::RunLoop::main().drain();
  }
  bool loading_ = true;
};

// From an empty bar the 86th tick passes 0.75 (fast steps before, 0.0005 steps after) and the
// 481st passes the ceiling, after which the bar stands still until the load ends.
TEST_F(PXMNavProgressBarTest, CreepsToTheCeilingOnTheTimersTicks) {
  PXMNavProgressBar bar([this] { return loading_; });
  bar.start();
  ASSERT_NE(bar.timer(), nullptr);
  EXPECT_FLOAT_EQ(float(bar.timer()->timeInterval()), 1.0f / 60.0f);
  struct Mark {
    int tick;
    double below, atLeast;
  };
  const Mark marks[] = {{85, 0.75, 0.70}, {86, 1.0, 0.75}, {480, 0.95, 0.94}, {481, 1.0, 0.95}};
  int ticks = 0;
  for (const Mark& mark : marks) {
    while (ticks < mark.tick) {
      tick();
      ++ticks;
    }
    EXPECT_LT(bar.view()->progress(), mark.below) << "tick " << mark.tick;
    EXPECT_GE(bar.view()->progress(), mark.atLeast) << "tick " << mark.tick;
  }
  const double ceiling = bar.view()->progress();
  for (int i = 0; i < 200; ++i) tick();
  EXPECT_EQ(bar.view()->progress(), ceiling);
}

// A tick while the page is not loading moves nothing; starting again keeps one timer and
// empties the bar.
TEST_F(PXMNavProgressBarTest, StandsStillWhileNothingLoadsAndRestartsEmpty) {
  PXMNavProgressBar bar([this] { return loading_; });
  bar.start();
  for (int i = 0; i < 10; ++i) tick();
  const double reached = bar.view()->progress();
  EXPECT_GT(reached, 0);
  loading_ = false;
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(bar.view()->progress(), reached);
  loading_ = true;
  kit::Timer* timer = bar.timer();
  bar.start();
  EXPECT_EQ(bar.timer(), timer);
  EXPECT_EQ(bar.view()->progress(), 0);
}

// Stopping fills the bar at once, waits 0.3 s, fades it over 0.3 s and hides it; the bar sits
// along the navigation bar's lower edge while attached and leaves with the object.
TEST_F(PXMNavProgressBarTest, StopFillsThenFadesAndTheBarLeavesWithItsOwner) {
  auto navigationBar = std::make_shared<kit::NavigationBar>(kit::Rect{0, 0, 375, 44});
  std::shared_ptr<kit::View> held;
  {
    PXMNavProgressBar bar([this] { return loading_; });
    bar.attach(*navigationBar, 375);
    EXPECT_EQ(bar.view()->superview(), navigationBar.get());
    EXPECT_EQ(bar.view()->frame().origin.y, 44);
    EXPECT_EQ(bar.view()->frame().size.width, 375);
    bar.start();
    for (int i = 0; i < 30; ++i) tick();
    bar.stop();
    EXPECT_EQ(bar.timer(), nullptr);
    EXPECT_EQ(bar.view()->progress(), 1.0);
    advance(0.28);
    EXPECT_NEAR(bar.view()->presentationAlpha(), 1.0, 1e-6);
    advance(0.17);
    EXPECT_GT(bar.view()->presentationAlpha(), 0.05);
    EXPECT_LT(bar.view()->presentationAlpha(), 0.95);
    advance(0.2);
    EXPECT_TRUE(bar.view()->isHidden());
    bar.start();
    EXPECT_FALSE(bar.view()->isHidden());
    EXPECT_EQ(bar.view()->alpha(), 1);
  }
  EXPECT_TRUE(navigationBar->subviews().empty());
}

}  // namespace
