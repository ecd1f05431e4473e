// The player's error view: what its builder makes, its confirm button through the UI driver,
// and a picture of it over a dark frame on a 667 x 375 landscape screen.
#include "player/PXMPlayerErrorView.h"

#include <gtest/gtest.h>

#include <memory>

#include "kit/render/Font.h"
#include "kit/render/Text.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"

namespace {

using kit::Rect;

class PlayerErrorViewTest : public kit::testing::UiTest {};

TEST_F(PlayerErrorViewTest, ConfirmRunsTheBlockWhenOneIsSet) {
  // The block is optional: a tap on the button must also go through without one.
  for (bool withBlock : {true, false}) {
    SCOPED_TRACE(withBlock ? "with a block" : "without a block");
    auto view = PXMPlayerErrorView::playerErrorView();
    ASSERT_TRUE(view);
    int calls = 0;
    if (withBlock) view->setSureBtnClickBlock([&calls] { ++calls; });
    view->setFrame(window_->bounds());
    window_->addSubview(view);
    // Runs after the view is in the window and before the driver looks for its texts.
    driver().pump();

    ASSERT_TRUE(driver().containsText(PXMPlayerErrorView::kMessage));
    ASSERT_TRUE(driver().tapText(PXMPlayerErrorView::kConfirmTitle));
    EXPECT_EQ(calls, withBlock ? 1 : 0);
    EXPECT_EQ(static_cast<bool>(view->ErrorBlock()), withBlock);
    // Without this the second round would find two error views with the same texts, and the tap
    // could land on the old one, whose block refers to a counter that is gone.
    view->removeFromSuperview();
  }
}

// One view goes through both sizes, so the second pass shows that the card is placed again and
// does not keep its portrait position.
TEST_F(PlayerErrorViewTest, TheCardStaysInTheMiddleWhenTheScreenTurns) {
  auto view = PXMPlayerErrorView::playerErrorView();
  window_->addSubview(view);
  for (Rect bounds : {Rect{0, 0, 375, 667}, Rect{0, 0, 667, 375}}) {
    view->setFrame(bounds);
    window_->layoutIfNeeded();
    const Rect card = view->cardView()->frame();
    EXPECT_DOUBLE_EQ(card.midX(), bounds.midX());
    EXPECT_DOUBLE_EQ(card.midY(), bounds.midY());
    // The message and the button lie inside the card, the button under the message.
    const Rect message = view->messageLabel()->frame(), button = view->confirmButton()->frame();
    // The label and button frames are relative to the card, so they are compared with the card's
    // size at the origin and not with its frame.
    EXPECT_TRUE(Rect({0, 0}, card.size).contains(message));
    EXPECT_TRUE(Rect({0, 0}, card.size).contains(button));
    EXPECT_LT(message.maxY(), button.minY());
    EXPECT_EQ(view->messageLabel()->text(), PXMPlayerErrorView::kMessage);
  }
}

TEST_F(PlayerErrorViewTest, Picture) {
  auto frame = std::make_shared<kit::View>(Rect{0, 0, 667, 375});
  frame->setBackgroundColor(kit::Color::rgb(34, 52, 70));
  auto view = PXMPlayerErrorView::playerErrorView();
  view->setFrame(frame->bounds());
  frame->addSubview(view);
  // A character missing from the font would still leave ink in the picture, so the glyphs are
  // checked separately. The button's title is checked against a fixed system font of size 15, not
  // one read from the button.
  EXPECT_TRUE(
      kit::missingGlyphs(PXMPlayerErrorView::kMessage, view->messageLabel()->font()).empty());
  EXPECT_TRUE(
      kit::missingGlyphs(PXMPlayerErrorView::kConfirmTitle, kit::Font::systemFont(15)).empty());
  auto picture = kit::testing::renderSnapshot(*frame);
  ASSERT_TRUE(picture);
  // White text only inside the card.
  auto white = [](const kit::Color& c) { return c.r > 0.9 && c.g > 0.9 && c.b > 0.9; };
  // The frame's colour lies far below 0.9 in all channels, so it adds nothing to these bounds.
  const Rect ink = kit::testing::inkBounds(*picture, white);
  EXPECT_FALSE(ink.isEmpty());
  EXPECT_TRUE(view->cardView()->frame().contains(ink));
  kit::testing::writeSnapshot(*frame, "player_error");
}

}  // namespace
