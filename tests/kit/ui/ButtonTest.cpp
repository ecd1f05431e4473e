/*
 * Puts a Button through its control states, layout, measuring, touch handling and drawing. State
 * tests set titles, images or colours per state, switch the state with the fixture's helper and
 * read back what the button resolves. Layout tests place the button in the fixture's window and
 * run a layout pass before they read frames, since setters alone need not move the subviews.
 * Drawing tests render the button by itself and sample pixels in its own coordinates, while
 * touches are given in window coordinates.
 */
#include "kit/ui/Button.h"

#include <gtest/gtest.h>

#include "ViewRenderSupport.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/UpdateCycle.h"

namespace kit {
namespace {

using testing::UiTest;
using S = unsigned;
// States are bit flags, so the tables below can combine them: Sel | H is a button that is selected
// and pressed at once.
constexpr S N = ControlState::Normal, H = ControlState::Highlighted, D = ControlState::Disabled,
            Sel = ControlState::Selected;

class ButtonTest : public UiTest {
 protected:
  // The button becomes a direct subview of the window, so its frame is in window coordinates and
  // touch points can be read off it. Layout still waits for layoutIfNeeded.
  std::shared_ptr<Button> addButton(Rect frame, ButtonType type = ButtonType::Custom) {
    auto b = std::make_shared<Button>(frame, type);
    window_->addSubview(b);
    return b;
  }
  // Puts the button in a state the way a user and the code would.
  static void enter(Button& b, S state) {
    // Each call sets or clears all three flags, so a case in a loop inherits nothing from the one
    // before. D | Sel, for example, disables the button, selects it and clears the highlight.
    b.setEnabled(!(state & D));
    b.setSelected(state & Sel);
    b.setHighlighted(state & H);
  }
};

TEST_F(ButtonTest, StateValuesFallBackToSelectedThenNormal) {
  auto b = Button::create();
  auto imgN = test::solid({4, 4}, Color::red()), imgS = test::solid({4, 4}, Color::blue());
  b->setTitle("normal");
  b->setTitle("selected", Sel);
  b->setTitle("pressed", H);
  b->setImage(imgN);
  b->setImage(imgS, Sel);
  struct Case {
    S state;
    const char* title;
    // Points at one of the two image pointers above, so the check compares which image object is
    // returned, not how it looks.
    const std::shared_ptr<Image>* image;
  } cases[] = {
      {N, "normal", &imgN},         {H, "pressed", &imgN}, {Sel, "selected", &imgS},
      {Sel | H, "selected", &imgS}, {D, "normal", &imgN},  {D | Sel, "selected", &imgS},
  };
  // Sel | H has no title of its own and takes the one for Sel, not the one for H: the selected
  // value goes before the pressed one. D has neither a title nor an image, so it drops to the
  // normal ones.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    enter(*b, c.state);
    EXPECT_EQ(b->state(), c.state);
    EXPECT_EQ(b->currentTitle(), c.title);
    EXPECT_EQ(b->titleForState(c.state), c.title);
    EXPECT_EQ(b->currentImage(), *c.image);
    EXPECT_EQ(b->titleLabel()->text(), c.title);  // the label follows the state
    EXPECT_EQ(b->accessibilityLabel(), c.title);
  }
  // A value for the combined state wins over the fallbacks; removing it restores them.
  b->setTitle("both", Sel | H);
  enter(*b, Sel | H);
  EXPECT_EQ(b->currentTitle(), "both");
  b->setTitle(std::nullopt, Sel | H);
  EXPECT_EQ(b->currentTitle(), "selected");
}

TEST_F(ButtonTest, TitleColoursFollowTheTypeDefaults) {
  auto custom = Button::create(ButtonType::Custom);
  EXPECT_EQ(custom->currentTitleColor(), Color::whiteColor());
  custom->setTitleColor(Color::red());
  custom->setTitleColor(Color::blue(), Sel);
  // No colour is set for Sel | H, so it falls back to the one for Sel, just as titles and images
  // do.
  enter(*custom, Sel | H);
  EXPECT_EQ(custom->currentTitleColor(), Color::blue());

  auto system = Button::create(ButtonType::System);
  system->setTitle("Done");
  // The button is given no tint of its own. It has to be in the window to pick up the orange set
  // there.
  window_->addSubview(system);
  window_->setTintColor(Color::orange());
  EXPECT_EQ(system->currentTitleColor(), Color::orange());
  EXPECT_EQ(system->titleLabel()->textColor(), Color::orange());  // follows tint changes
  // Pressed: the title fades; disabled: grey even when a normal colour is set.
  system->setHighlighted(true);
  EXPECT_DOUBLE_EQ(system->titleLabel()->alpha(), 0.2);
  system->setHighlighted(false);
  EXPECT_DOUBLE_EQ(system->titleLabel()->alpha(), 1);
  system->setTitleColor(Color::black());
  system->setEnabled(false);
  EXPECT_EQ(system->currentTitleColor(), Button::systemDisabledColor());
  // Only a colour set for the disabled state itself replaces the grey; the black set for the
  // normal state above did not.
  system->setTitleColor(Color::red(), D);
  EXPECT_EQ(system->currentTitleColor(), Color::red());
}

TEST_F(ButtonTest, SubviewsAreCreatedWhenNeeded) {
  auto b = Button::create();
  EXPECT_TRUE(b->subviews().empty());
  b->setImage(test::solid({10, 10}, Color::red()));
  ASSERT_EQ(b->subviews().size(), 1u);
  b->setTitle("Go");
  ASSERT_EQ(b->subviews().size(), 2u);
  // The image view comes first in the subview order, so the title is drawn over the image where
  // the two overlap.
  EXPECT_EQ(b->subviews()[0].get(), b->imageView());
  EXPECT_EQ(b->subviews()[1].get(), b->titleLabel());
  EXPECT_EQ(b->titleLabel()->font(), Font::systemFont(15));
  EXPECT_EQ(b->titleLabel()->lineBreakMode(), LineBreakMode::TruncateMiddle);
  EXPECT_FALSE(b->titleLabel()->isUserInteractionEnabled());
  // Touches on the title reach the button.
  window_->addSubview(b);
  b->setFrame({0, 0, 100, 40});
  window_->layoutIfNeeded();
  EXPECT_EQ(window_->hitTest({50, 20}, nullptr), b.get());
}

TEST_F(ButtonTest, TapsSendActionsUnlessDisabled) {
  // This control covers the top 200 points of the window and was added before the button, so it
  // lies behind it. The tap point {150, 120} is inside both, which shows who gets the touch once
  // the button is disabled.
  auto under = make<Control>(Rect{0, 0, 375, 200});
  window_->addSubview(under);
  auto b = addButton({100, 100, 100, 44});
  b->setTitle("Play");
  b->setTitle("Playing", H);
  int taps = 0, underTaps = 0;
  b->addTarget(
      nullptr, [&](Control*) { ++taps; }, ControlEvent::TouchUpInside);
  under->addTarget(
      nullptr, [&](Control*) { ++underTaps; }, ControlEvent::TouchUpInside);

  touch(1, TouchPhase::Began, {150, 120});
  EXPECT_TRUE(b->isHighlighted());
  EXPECT_EQ(b->currentTitle(), "Playing");
  touch(1, TouchPhase::Ended, {150, 120});
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(b->currentTitle(), "Play");

  b->setEnabled(false);
  tapAt({150, 120});
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(underTaps, 1);  // the touch went to what lies below
  EXPECT_FALSE(b->isHighlighted());
}

TEST_F(ButtonTest, ImageAndTitleLayoutWithInsets) {
  auto b = addButton({0, 0, 200, 44});
  b->setImage(test::solid({20, 20}, Color::red()));
  b->setTitle("返回 Back");
  // The natural size of the title is measured here and the expected positions are derived from it,
  // so they hold whatever font the text is drawn in.
  const Size ts = b->titleLabel()->sizeThatFits({0, 0});
  const double tw = ts.width;
  const double base = (200 - 20 - tw) / 2;  // the image's x when the pair is centred
  struct Case {
    const char* name;
    ContentHorizontalAlignment align;
    EdgeInsets content, image, title;
    // A left inset of -11 widens the image's room by 11 points. A centred image moves by half of
    // that, 5.5, but a left-aligned one by all 11. To swap the two, insets of tw and -tw move the
    // image by (tw + tw) / 2 = tw, and -20 and 20 move the title back by 20. With a content inset
    // of 15 and a title inset of 8, the title starts at 15 + 20 + 8 = 43.
    double imageX, titleX;
  } cases[] = {
      {"centred pair", ContentHorizontalAlignment::Center, {}, {}, {}, base, base + 20},
      {"image nudged left",
       ContentHorizontalAlignment::Center,
       {},
       {0, -11, 0, 0},
       {},
       base - 5.5,
       base + 20},
      {"title nudged right",
       ContentHorizontalAlignment::Center,
       {},
       {},
       {0, 10, 0, 0},
       base,
       base + 25},
      {"title before image",
       ContentHorizontalAlignment::Center,
       {},
       {0, tw, 0, -tw},
       {0, -20, 0, 20},
       base + tw,
       base},
      {"left", ContentHorizontalAlignment::Left, {}, {0, -11, 0, 0}, {}, -11, 20},
      {"left with content inset",
       ContentHorizontalAlignment::Left,
       {0, 15, 0, 0},
       {},
       {0, 8, 0, 0},
       15,
       43},
      {"right", ContentHorizontalAlignment::Right, {}, {}, {}, 200 - tw - 20, 200 - tw},
      {"right with content inset",
       ContentHorizontalAlignment::Right,
       {0, 0, 0, 12},
       {},
       {},
       188 - tw - 20,
       188 - tw},
  };
  // One button serves all the cases, so each sets the alignment and all three insets, even the
  // empty ones.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    b->setContentHorizontalAlignment(c.align);
    b->setContentEdgeInsets(c.content);
    b->setImageEdgeInsets(c.image);
    b->setTitleEdgeInsets(c.title);
    window_->layoutIfNeeded();
    // The vertical position is the same in each case: (44 - 20) / 2 = 12.
    EXPECT_EQ(b->imageView()->frame(), (Rect{c.imageX, 12, 20, 20}));
    EXPECT_DOUBLE_EQ(b->titleLabel()->frame().x(), c.titleX);
    EXPECT_EQ(b->titleLabel()->frame().size, ts);
  }

  // Vertical alignment and insets work the same way.
  b->setContentHorizontalAlignment(ContentHorizontalAlignment::Center);
  b->setImageEdgeInsets({4, 0, 0, 0});
  b->setTitleEdgeInsets({});
  b->setContentEdgeInsets({});
  window_->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(b->imageView()->frame().y(), 14);  // centred in the 40 points left
  b->setContentVerticalAlignment(ContentVerticalAlignment::Top);
  window_->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(b->imageView()->frame().y(), 4);
  EXPECT_DOUBLE_EQ(b->titleLabel()->frame().y(), 0);
  // The image's top inset of 4 no longer matters, as its bottom inset is 0: image and title both
  // end at the button's lower edge.
  b->setContentVerticalAlignment(ContentVerticalAlignment::Bottom);
  window_->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(b->imageView()->frame().maxY(), 44);
  EXPECT_DOUBLE_EQ(b->titleLabel()->frame().maxY(), 44);
}

TEST_F(ButtonTest, LongTitlesAndLargeImagesStayInside) {
  auto b = addButton({0, 0, 80, 30});
  b->setImage(test::solid({60, 60}, Color::red()));
  b->setTitle("A title far too long for this button");
  window_->layoutIfNeeded();
  // The image shrinks to the height, keeping its shape; the title gets what is left.
  EXPECT_EQ(b->imageView()->frame().size, (Size{30, 30}));
  EXPECT_EQ(b->titleLabel()->frame().maxX(), 80);
  // The 80 points less the 30 of the scaled image.
  EXPECT_EQ(b->titleLabel()->frame().width(), 50);
}

TEST_F(ButtonTest, SizeThatFitsAddsContentInsetsButNotElementInsets) {
  auto b = Button::create();
  EXPECT_EQ(b->sizeThatFits({0, 0}), (Size{30, 34}));  // empty
  b->setImage(test::solid({24, 20}, Color::red()));
  // An image alone gets no padding at all.
  EXPECT_EQ(b->sizeThatFits({0, 0}), (Size{24, 20}));
  b->setTitle("标题");
  const Size ts = b->titleLabel()->sizeThatFits({0, 0});
  // Zero content insets: the title gets 6 points above and below.
  EXPECT_EQ(b->sizeThatFits({0, 0}), (Size{24 + ts.width, std::max(20.0, ts.height + 12)}));
  b->setTitleEdgeInsets({0, 10, 0, 0});
  b->setImageEdgeInsets({0, -11, 0, 0});
  b->setContentEdgeInsets({2, 5, 3, 7});
  // Content insets add 5 + 7 = 12 to the width and 2 + 3 = 5 to the height. As they are no longer
  // zero, the 12 points of padding around the title are gone. The title's 10 and the image's -11
  // leave no trace in the result.
  EXPECT_EQ(b->sizeThatFits({0, 0}), (Size{24 + ts.width + 12, std::max(20.0, ts.height) + 5}));
  EXPECT_EQ(b->intrinsicContentSize(), b->sizeThatFits({0, 0}));
  // The result is now the background image's own size, with no insets added to it.
  b->setBackgroundImage(test::solid({200, 60}, Color::blue()));
  EXPECT_EQ(b->sizeThatFits({0, 0}), (Size{200, 60}));
  b->sizeToFit();
  EXPECT_EQ(b->bounds().size, (Size{200, 60}));
}

TEST_F(ButtonTest, ImagesAreTintedDarkenedOrDimmedByType) {
  struct Case {
    const char* name;
    ButtonType type;
    S state;
    // Gives the button a separate image for the pressed state, which must then be shown as it is.
    bool ownHighlightedImage;
    Color expected;
  } cases[] = {
      {"custom keeps colours", ButtonType::Custom, N, false, Color::white(0.6)},
      {"custom darkens when pressed", ButtonType::Custom, H, false, Color::white(0.42)},
      {"own pressed image is not darkened", ButtonType::Custom, H, true, Color::white(1)},
      {"custom dims when disabled", ButtonType::Custom, D, false, Color::white(0.6, 0.5)},
      {"system paints the tint", ButtonType::System, N, false, Color::red()},
      {"system fades when pressed", ButtonType::System, H, false, Color::red().withAlpha(0.2)},
      {"system greys when disabled", ButtonType::System, D, false, Button::systemDisabledColor()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Buttons of earlier cases stay in the window at the same frame, but renderView is handed this
    // one, so they do not get into the picture.
    auto b = addButton({0, 0, 40, 40}, c.type);
    b->setTintColor(Color::red());
    // A mid grey shows both treatments: a pressed Custom button darkens it to 0.6 * 0.7 = 0.42,
    // while a System button takes only the image's shape and fills it with the tint.
    b->setImage(test::solid({20, 20}, Color::white(0.6)));
    if (c.ownHighlightedImage) b->setImage(test::solid({20, 20}, Color::white(1)), H);
    enter(*b, c.state);
    EXPECT_TRUE(test::near(test::pixelAt(*test::renderView(*b), {20, 20}), c.expected, 0.04));
  }
}

TEST_F(ButtonTest, BackgroundImageStretchesWithItsCaps) {
  // Red 4-point frame around a blue middle: the frame stays 4 points wide at any size.
  auto ctx = GraphicsContext::bitmap({12, 12}, 2);
  ctx->fillRect({0, 0, 12, 12}, Color::red());
  ctx->fillRect({4, 4, 4, 4}, Color::blue());
  // The caps keep 4 points on each side at their size, and the 4 x 4 middle takes up the rest.
  auto framed = ctx->makeImage()->resizable({4, 4, 4, 4}, ImageResizingMode::Stretch);
  auto b = addButton({0, 0, 120, 40});
  b->setBackgroundImage(framed);
  auto image = test::renderView(*b);
  EXPECT_TRUE(test::near(test::pixelAt(*image, {2, 2}), Color::red()));
  EXPECT_TRUE(test::near(test::pixelAt(*image, {60, 20}), Color::blue()));
  // This point tells caps from plain scaling: with the whole image stretched from 12 to 120
  // points, the red frame would be 40 points wide here.
  EXPECT_TRUE(test::near(test::pixelAt(*image, {10, 20}), Color::blue()));
  EXPECT_TRUE(test::near(test::pixelAt(*image, {117, 38}), Color::red()));
  EXPECT_EQ(b->currentBackgroundImage(), framed);
}

TEST_F(ButtonTest, TitleIsDrawnCentredInTheButton) {
  auto b = addButton({0, 0, 160, 60});
  b->setTitle("Centre 居中");
  b->setTitleColor(Color::black());
  // Measures the drawn glyphs rather than the label's frame. Glyphs do not fill their line box
  // evenly, hence the tolerance of 3 points.
  Rect ink = test::inkBounds(*test::renderView(*b), test::anyInk);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_NEAR(ink.midX(), 80, 3);
  EXPECT_NEAR(ink.midY(), 30, 3);
}

TEST_F(ButtonTest, ShowsTouchGlowWhilePressed) {
  auto b = addButton({100, 100, 60, 60});
  b->setShowsTouchWhenHighlighted(true);
  // The button has neither title nor image, so its centre is nearly transparent until the glow is
  // drawn. {30, 30} in the button is {130, 130} in the window, where the touch goes.
  auto centreAlpha = [&] { return test::pixelAt(*test::renderView(*b), {30, 30}).a; };
  EXPECT_LT(centreAlpha(), 0.1);
  touch(1, TouchPhase::Began, {130, 130});
  EXPECT_GT(centreAlpha(), 0.5);
  touch(1, TouchPhase::Ended, {130, 130});
  EXPECT_LT(centreAlpha(), 0.1);
}

TEST_F(ButtonTest, SubclassesAdjustTheInheritedLayout) {
  // A button that shows its title first and its image 3 points after it, as a centred row.
  struct TitleThenImageButton : Button {
    using Button::Button;
    // The inherited layout has to run first: it gives both subviews their sizes and vertical
    // positions, and only x is changed afterwards.
    void layoutSubviews() override {
      Button::layoutSubviews();
      Rect t = titleLabel()->frame(), i = imageView()->frame();
      double m = (bounds().width() - (t.width() + i.width() + 3)) / 2;
      titleLabel()->setFrame({m, t.y(), t.width(), t.height()});
      imageView()->setFrame({m + t.width() + 3, i.y(), i.width(), i.height()});
    }
  };
  auto b = std::make_shared<TitleThenImageButton>(Rect{0, 0, 100, 44});
  window_->addSubview(b);
  b->setTitle("设备");
  b->setImage(test::solid({20, 20}, Color::red()));
  window_->layoutIfNeeded();
  double tw = b->titleLabel()->frame().width();
  // 23 is the image's 20 points and the gap of 3.
  double m = (100 - (tw + 23)) / 2;
  EXPECT_DOUBLE_EQ(b->titleLabel()->frame().x(), m);
  EXPECT_DOUBLE_EQ(b->imageView()->frame().x(), m + tw + 3);
  // Reading the subviews during layout does not ask for another pass.
  EXPECT_FALSE(b->needsLayout());
  // Discards what the setup left behind, so that the check after the second pass sees only what
  // that pass caused.
  takeLayoutDirty();
  window_->layoutIfNeeded();
  EXPECT_FALSE(takeLayoutDirty());
}

}  // namespace
}  // namespace kit
