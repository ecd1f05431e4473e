// Page control, progress view and activity indicator: the small views that show where the
// user is or that something is going on.
#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <utility>
#include <vector>

#include "ViewRenderSupport.h"
#include "kit/testing/UiTest.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/UpdateCycle.h"

namespace kit {
namespace {

using testing::UiTest;

class IndicatorsTest : public UiTest {};

TEST_F(IndicatorsTest, PageControlSizeAndDots) {
  struct Case {
    int pages;
    double width;
  } cases[] = {{0, 0}, {1, 7}, {2, 23}, {5, 71}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pages);
    EXPECT_EQ(PageControl::sizeForNumberOfPages(c.pages), (Size{c.width, 37}));
  }
  auto pc = make<PageControl>(Rect{0, 0, 100, 37});
  pc->setNumberOfPages(3);
  // The dots are centred as a row.
  EXPECT_EQ(pc->dotRect(0), (Rect{30.5, 15, 7, 7}));
  EXPECT_EQ(pc->dotRect(2), (Rect{62.5, 15, 7, 7}));
  pc->setCurrentPage(7);
  EXPECT_EQ(pc->currentPage(), 2);
  pc->setNumberOfPages(2);
  EXPECT_EQ(pc->currentPage(), 1);

  pc->setCurrentPage(0);
  pc->setCurrentPageIndicatorTintColor(Color::red());
  pc->setPageIndicatorTintColor(Color::blue());
  auto image = test::renderView(*pc);
  EXPECT_TRUE(test::near(test::pixelAt(*image, pc->dotRect(0).center()), Color::red()));
  EXPECT_TRUE(test::near(test::pixelAt(*image, pc->dotRect(1).center()), Color::blue()));
  EXPECT_LT(test::pixelAt(*image, {50, 18.5}).a, 0.05);  // between the dots

  // One page with hidesForSinglePage: nothing drawn.
  pc->setNumberOfPages(1);
  EXPECT_FALSE(test::inkBounds(*test::renderView(*pc), test::anyInk).isEmpty());
  pc->setHidesForSinglePage(true);
  EXPECT_TRUE(test::inkBounds(*test::renderView(*pc), test::anyInk).isEmpty());
}

TEST_F(IndicatorsTest, PageControlTapsMoveOnePageTowardsTheTappedSide) {
  auto pc = make<PageControl>(Rect{50, 300, 200, 37});
  window_->addSubview(pc);
  pc->setNumberOfPages(3);
  std::vector<int> pages;
  pc->addTarget(
      nullptr, [&](Control*) { pages.push_back(pc->currentPage()); }, ControlEvent::ValueChanged);
  const Point right{230, 318}, left{70, 318};
  tapAt(right);
  advance(0.5);
  tapAt(right);
  advance(0.5);
  tapAt(right);  // already on the last page: nothing
  advance(0.5);
  tapAt(left);
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 1}));
}

TEST_F(IndicatorsTest, ProgressViewFillsFromTheLeft) {
  auto pv = make<ProgressView>();
  EXPECT_EQ(pv->sizeThatFits({0, 0}).height, 2);
  EXPECT_EQ(pv->frame().height(), 2);
  pv->setFrame({0, 0, 200, 2});
  window_->addSubview(pv);
  pv->setProgress(1.5);
  EXPECT_EQ(pv->progress(), 1);
  pv->setProgress(0.25);
  window_->layoutIfNeeded();
  EXPECT_EQ(pv->presentedFillRect(), (Rect{0, 0, 50, 2}));

  // Animated: the model value is there at once, the fill slides.
  pv->setProgress(0.75, true);
  EXPECT_EQ(pv->progress(), 0.75);
  advance(0.1);
  double w = pv->presentedFillRect().width();
  EXPECT_GT(w, 50);
  EXPECT_LT(w, 150);
  advance(0.3);
  EXPECT_EQ(pv->presentedFillRect(), (Rect{0, 0, 150, 2}));
  // A new width keeps the proportion.
  pv->setFrame({0, 0, 100, 2});
  window_->layoutIfNeeded();
  EXPECT_EQ(pv->presentedFillRect(), (Rect{0, 0, 75, 2}));

  pv->setProgressTintColor(Color::red());
  pv->setTrackTintColor(Color::blue());
  auto image = test::renderView(*pv);
  EXPECT_TRUE(test::near(test::pixelAt(*image, {30, 1}), Color::red()));
  EXPECT_TRUE(test::near(test::pixelAt(*image, {90, 1}), Color::blue()));
}

TEST_F(IndicatorsTest, ActivityIndicatorShowsOnlyWhileAnimating) {
  struct Case {
    ActivityIndicatorViewStyle style;
    Size size;
  } cases[] = {{ActivityIndicatorViewStyle::WhiteLarge, {37, 37}},
               {ActivityIndicatorViewStyle::White, {20, 20}},
               {ActivityIndicatorViewStyle::Gray, {20, 20}}};
  for (const auto& c : cases) EXPECT_EQ(make<ActivityIndicatorView>(c.style)->frame().size, c.size);

  auto spinner = make<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  EXPECT_TRUE(spinner->isHidden());
  EXPECT_FALSE(spinner->isAnimating());
  spinner->startAnimating();
  EXPECT_FALSE(spinner->isHidden());
  EXPECT_TRUE(spinner->isAnimating());
  spinner->stopAnimating();
  EXPECT_TRUE(spinner->isHidden());
  spinner->setHidesWhenStopped(false);
  EXPECT_FALSE(spinner->isHidden());
  spinner->startAnimating();
  spinner->stopAnimating();
  EXPECT_FALSE(spinner->isHidden());
}

TEST_F(IndicatorsTest, ActivityIndicatorTurnsWithTheClock) {
  auto spinner = make<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
  spinner->setColor(Color::black());
  window_->addSubview(spinner);
  spinner->startAnimating();
  // Brightness of spoke `i` in the drawing (0 = up, clockwise).
  auto spokeAlpha = [&](const Image& image, int i) {
    double angle = -std::numbers::pi / 2 + i * 2 * std::numbers::pi / 12;
    double r = 12;
    return test::pixelAt(image, {18.5 + r * std::cos(angle), 18.5 + r * std::sin(angle)}).a;
  };
  for (int step = 0; step < 14; ++step) {
    SCOPED_TRACE(step);
    int head = step % 12;
    EXPECT_EQ(spinner->headSpoke(), head);
    auto image = test::renderView(*spinner);
    EXPECT_GT(spokeAlpha(*image, head), 0.9);
    EXPECT_LT(spokeAlpha(*image, (head + 1) % 12), 0.4);  // just ahead of the head: the tail's end
    takeDisplayDirty();
    advance(1.0 / 12);
    EXPECT_TRUE(takeDisplayDirty());  // the host is asked for the next step
  }
  spinner->stopAnimating();
  takeDisplayDirty();
  advance(0.5);
  EXPECT_FALSE(takeDisplayDirty());
}

// A spinner or a picture animation left running in a view out of any window (made and started
// before it is shown, or kept while its screen is gone) asks the run loop for nothing; in a window
// it asks for its frames again, showing what the clock says.
TEST_F(IndicatorsTest, AnimationsOutOfAWindowAskForNothing) {
  const std::vector<std::shared_ptr<const Image>> pictures = {test::solid({10, 10}, Color::red()),
                                                              test::solid({10, 10}, Color::green())};
  const std::pair<const char*, std::function<std::shared_ptr<View>()>> cases[] = {
      {"a spinner",
       [] {
         auto spinner = make<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
         spinner->startAnimating();
         return spinner;
       }},
      {"a picture animation",
       [&] {
         auto view = make<ImageView>(Rect{0, 0, 10, 10});
         view->setAnimationImages(pictures);
         view->setAnimationDuration(0.4);
         view->startAnimating();
         return view;
       }},
  };
  for (const auto& [what, start] : cases) {
    SCOPED_TRACE(what);
    const size_t idle = RunLoop::main().timerCount();
    auto view = start();
    EXPECT_EQ(RunLoop::main().timerCount(), idle) << "started out of a window";
    for (int round = 0; round < 2; ++round) {
      window_->addSubview(view);
      EXPECT_GT(RunLoop::main().timerCount(), idle);
      takeDisplayDirty();
      advance(0.25);
      EXPECT_TRUE(takeDisplayDirty()) << "no frame asked for in a window";
      view->removeFromSuperview();
      EXPECT_EQ(RunLoop::main().timerCount(), idle) << "still asking out of the window";
      advance(1);
    }
  }
}

}  // namespace
}  // namespace kit
