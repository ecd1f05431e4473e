/*
 * Checks the player's top bar: its back and reset buttons, the video name shown as the back
 * button's title, and the strip above it. The fixture puts one bar in a landscape window and runs
 * layout, because the frames are read after layout. Taps go through the UI driver and come back as
 * words in a list, which shows both who was called and in what order. Looks are read from view
 * properties and, for the strip, also from a pixel of the rendered window.
 */
#include "player/BDWVideoPlayTopView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BarTestSupport.h"
#include "kit/core/Object.h"
#include "kit/render/Font.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"

namespace {

using kit::Color;
using kit::Rect;

// Records the delegate's calls and the blocks' in one list.
struct Listener : kit::Object, BDWVideoPlayTopViewDelegate {
  // Not owned. It must point at a live list before a tap arrives, because the callback writes
  // straight through it.
  std::vector<std::string>* calls = nullptr;
  // The sender of the last call, kept so that a test can compare it with the bar that was tapped.
  BDWVideoPlayTopView* heard = nullptr;
  void videoPlayTopViewDidClickBackButton(BDWVideoPlayTopView* topView) override {
    heard = topView;
    calls->push_back("delegate");
  }
};

// A bar 20 points below the top of a landscape screen, as the player places it.
class BDWVideoPlayTopViewTest : public bars_test::LandscapeTest {
 protected:
  // The base class goes first, since it creates the window that the bar is added to.
  void SetUp() override {
    LandscapeTest::SetUp();
    bar_ = BDWVideoPlayTopView::videoPlayTopView();
    bar_->setFrame({0, 20, 667, 44});
    window_->addSubview(bar_);
    window_->layoutIfNeeded();
  }
  std::shared_ptr<BDWVideoPlayTopView> bar_;
};

// With both listeners set, the delegate must hear of a back tap before the block does. A reset tap
// reaches its own block and adds no delegate entry, so the first row gives delegate, back and then
// just reset.
TEST_F(BDWVideoPlayTopViewTest, BackTellsTheDelegateThenTheBlockAndResetItsBlock) {
  struct Case {
    bool delegate, backBlock, resetBlock;
    std::vector<std::string> afterBack, afterReset;
  };
  const Case cases[] = {
      {true, true, true, {"delegate", "back"}, {"reset"}},
      {true, false, false, {"delegate"}, {}},
      {false, true, false, {"back"}, {}},
      {false, false, false, {}, {}},  // nothing listens: a tap does nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.delegate << c.backBlock << c.resetBlock);
    // A new bar for each row keeps the callbacks of one row out of the next.
    auto bar = BDWVideoPlayTopView::videoPlayTopView();
    bar->setFrame({0, 20, 667, 44});
    window_->addSubview(bar);
    window_->layoutIfNeeded();
    std::vector<std::string> calls;
    Listener listener;
    listener.calls = &calls;
    if (c.delegate) bar->setDelegate(&listener);
    if (c.backBlock) bar->setBackButtonClickCallBackBlock([&] { calls.push_back("back"); });
    if (c.resetBlock) bar->setResetButtonClickCallBackBlock([&] { calls.push_back("reset"); });

    ASSERT_TRUE(driver().tap(bar->backButton()));
    EXPECT_EQ(calls, c.afterBack);
    if (c.delegate) {
      EXPECT_EQ(listener.heard, bar.get());
    }
    calls.clear();
    ASSERT_TRUE(driver().tap(bar->resetButton()));
    EXPECT_EQ(calls, c.afterReset);
    bar->removeFromSuperview();
  }
}

// The bar is handed a plain pointer, and the listener dies at the end of the inner scope. The list
// outlives it, so the block can still record the tap and must be the sole entry.
TEST_F(BDWVideoPlayTopViewTest, ADelegateThatIsGoneIsNotCalled) {
  std::vector<std::string> calls;
  bar_->setBackButtonClickCallBackBlock([&] { calls.push_back("back"); });
  {
    Listener listener;
    listener.calls = &calls;
    bar_->setDelegate(&listener);
  }
  driver().tap(bar_->backButton());
  EXPECT_EQ(calls, std::vector<std::string>{"back"});
}

// The strip's frame is in the bar's coordinates. The bar starts at y 20, so a strip at -20 with
// height 20 covers y 0 to 20 of the window.
TEST_F(BDWVideoPlayTopViewTest, StatusStripSitsAboveTheBarInItsColourAfterAResize) {
  bar_->setBackgroundColor(Color::rgb(200, 30, 30));
  EXPECT_EQ(bar_->statusView()->frame(), (Rect{0, -20, 667, 20}));
  EXPECT_EQ(bar_->statusView()->backgroundColor(), Color::rgb(200, 30, 30));

  // Turned to portrait: the strip follows the width.
  window_->setFrame({0, 0, 375, 667});
  bar_->setFrame({0, 20, 375, 44});
  window_->layoutIfNeeded();
  EXPECT_EQ(bar_->statusView()->frame(), (Rect{0, -20, 375, 20}));

  // The strip is drawn over the status-bar area, in the bar's colour.
  bar_->setBackgroundColor(Color::rgb(30, 30, 200));
  auto screen = kit::testing::renderSnapshot(*window_);
  // The point (300, 10) lies inside the 375 by 20 strip. Blue 200 of 255 is about 0.78 and red 30
  // about 0.12, so a strip still in the earlier red would fail both checks.
  const Color strip = kit::testing::pixelAt(*screen, {300, 10});
  EXPECT_NEAR(strip.b, 200 / 255.0, 0.02);
  EXPECT_NEAR(strip.r, 30 / 255.0, 0.02);
}

TEST_F(BDWVideoPlayTopViewTest, NameIsTheBackTitleInItsOwnStyleAndPartsAreInPlace) {
  bar_->setVideoName("一个很长的视频名字");
  EXPECT_EQ(bar_->videoName(), "一个很长的视频名字");
  EXPECT_EQ(bar_->backButton()->titleForState(kit::ControlState::Normal), "一个很长的视频名字");
  EXPECT_EQ(bar_->backButton()->currentTitleColor(), Color::rgb(168, 168, 168));
  EXPECT_EQ(bar_->backButton()->titleLabel()->font().pointSize(), 15);

  kit::TextAttributes style;
  style.font = kit::Font::boldSystemFont(18);
  style.foregroundColor = Color::whiteColor();
  style.kern = 3;  // not used
  bar_->setVideoNameAttribute(style);
  EXPECT_EQ(bar_->backButton()->titleLabel()->font().pointSize(), 18);
  EXPECT_EQ(bar_->backButton()->currentTitleColor(), Color::whiteColor());
  // This style carries no font, and the size must stay 18: a missing font leaves the earlier one
  // in place.
  kit::TextAttributes colourOnly;
  colourOnly.foregroundColor = Color::red();
  bar_->setVideoNameAttribute(colourOnly);
  EXPECT_EQ(bar_->backButton()->titleLabel()->font().pointSize(), 18);

  window_->layoutIfNeeded();
  EXPECT_EQ(bar_->backButton()->frame(), (Rect{8, 0, 200, 44}));
  const Rect reset = bar_->resetButton()->frame();
  // The button ends 10 points before the right edge, at 657, and its middle is half of the bar's
  // 44 points.
  EXPECT_DOUBLE_EQ(reset.maxX(), 667 - 10);
  EXPECT_DOUBLE_EQ(reset.midY(), 22);
  EXPECT_EQ(reset.size, kit::Image::named("player_restore")->size());
  // A half-point line along the bottom edge: 44 - 0.5 = 43.5.
  EXPECT_EQ(bar_->bootomLineView()->frame(), (Rect{0, 43.5, 667, 0.5}));
  bar_->setBootomLineColor(Color::red());
  EXPECT_EQ(bar_->bootomLineView()->backgroundColor(), Color::red());
}

}  // namespace
