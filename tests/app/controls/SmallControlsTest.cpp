/*
 * Tests five small controls one after another: a gradient shade, a button that rearranges its
 * image and title, a label with vertical alignment, a titled bar and a ripple transition. They
 * share no state beyond two helpers, whiteBox as a plain background and dark as the test for text
 * pixels. Most of the controls are checked twice, by frames or properties and by rendering. The
 * tests on frames often lay out a standard version first and compare the control's own arrangement
 * with it. The transition test needs a controller shown in the window, since the animation is
 * recorded on the window's layer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/GradientView.h"
#include "app/controls/ImageAndTitleButton.h"
#include "app/controls/PXMAnimationClass.h"
#include "app/controls/RQVerticalLabel.h"
#include "app/controls/SortView.h"
#include "util/PXMFont.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using kit::Color;
using kit::Rect;
using kit::Size;
using kit::testing::inkBounds;
using kit::testing::pixelAt;
using kit::testing::renderSnapshot;
using kit::testing::writeSnapshot;

// Decides for inkBounds which pixels are text. Light backgrounds such as white or the 239 grey
// fail the colour limits, and transparent pixels fail the alpha one.
bool dark(const Color& c) { return c.a > 0.5 && c.r < 0.5 && c.g < 0.5 && c.b < 0.5; }

std::shared_ptr<kit::View> whiteBox(const Rect& frame) {
  auto box = std::make_shared<kit::View>(frame);
  box->setBackgroundColor(Color::whiteColor());
  return box;
}

// --- GradientView ---

class GradientViewTest : public kit::testing::UiTest {};

TEST_F(GradientViewTest, ShadesFromThirtyPercentBlackToClearBeneathItsSubviewsAtItsBounds) {
  auto shade = std::make_shared<GradientView>(Rect{0, 0, 100, 50});
  EXPECT_FALSE(shade->isUserInteractionEnabled());
  ASSERT_FALSE(shade->layer().sublayers().empty());
  // Index 0 is the bottom of the layer stack, so subviews and layers added later cover the shade.
  EXPECT_EQ(shade->layer().sublayers()[0].get(), shade->headerLayer());
  EXPECT_EQ(shade->headerLayer()->colors, (std::vector<Color>{Color::black().withAlpha(0.3), Color::clear()}));
  EXPECT_EQ(shade->headerLayer()->locations, (std::vector<double>{0, 1}));

  // A layer added later still draws above the shade.
  auto later = std::make_shared<kit::Layer>();
  // Appending a layer must not push the shade from the bottom place.
  shade->layer().addSublayer(later);
  EXPECT_EQ(shade->layer().sublayers()[0].get(), shade->headerLayer());

  shade->setFrame(Rect{0, 0, 320, 180});
  shade->layoutIfNeeded();
  // A layer does not follow its view's size by itself; the layout pass has to copy the new bounds
  // to it.
  EXPECT_EQ(shade->headerLayer()->frame, (Rect{0, 0, 320, 180}));

  // A plain-made one is the same control.
  GradientView plain;
  EXPECT_FALSE(plain.isUserInteractionEnabled());
  EXPECT_NE(plain.headerLayer(), nullptr);
}

TEST_F(GradientViewTest, DarkensThePictureBelowMostAtTheTop) {
  auto picture = kit::Image::named("landHolder16_9");
  ASSERT_NE(picture, nullptr);
  auto stage = std::make_shared<kit::View>(Rect{0, 0, 320, 180});
  auto imageView = std::make_shared<kit::ImageView>(Rect{0, 0, 320, 180});
  imageView->setImage(picture);
  stage->addSubview(imageView);
  // Taken before the shade is added, since both pictures come from the same stage.
  auto plain = renderSnapshot(*stage);
  stage->addSubview(std::make_shared<GradientView>(Rect{0, 0, 320, 180}));
  auto shaded = renderSnapshot(*stage);
  writeSnapshot(*stage, "GradientView_over_picture");

  Color bare = pixelAt(*plain, {4, 1}), top = pixelAt(*shaded, {4, 1});
  // Black at 30% leaves 70% of the colour at the top; halfway down the alpha is 0.15, leaving 85%,
  // and at the bottom almost nothing is taken away.
  EXPECT_NEAR(top.r, bare.r * 0.7, 0.03);
  // Measured against the red at y = 1, so this relies on the picture's left edge having the same
  // red at both heights.
  EXPECT_NEAR(pixelAt(*shaded, {4, 90}).r, bare.r * 0.85, 0.03);
  EXPECT_NEAR(pixelAt(*shaded, {4, 179}).r, pixelAt(*plain, {4, 179}).r, 0.02);
}

// --- ImageAndTitleButton ---

class ImageAndTitleButtonTest : public kit::testing::UiTest {
 protected:
  // A button of `frame` with a long title and a 20-point square image; the title insets
  // squeeze the title to 30 points in the standard layout.
  std::shared_ptr<ImageAndTitleButton> button(const Rect& frame, bool withImage = true) {
    auto b = std::make_shared<ImageAndTitleButton>(frame);
    b->setTitle("全部评论全部评论");
    if (withImage) b->setImage(kit::Image::filled({20, 20}, Color::blue(), 2));
    // In a 100-point button this leaves 100 - 20 - 25 - 25 = 30 points for the title.
    b->setTitleEdgeInsets({0, 25, 0, 25});
    return b;
  }
};

TEST_F(ImageAndTitleButtonTest, EveryInitialiserPutsTheImageLeftInTheStandardLayout) {
  ImageAndTitleButton plain;
  ImageAndTitleButton framed(Rect{0, 0, 10, 10});
  // Both constructors are tried, as either could miss the left-image default.
  for (ImageAndTitleButton* b : {&plain, &framed}) {
    EXPECT_TRUE(b->isLeftImage());
    EXPECT_EQ(b->direction(), 0);
  }
}

TEST_F(ImageAndTitleButtonTest, RowAndColumnFrames) {
  struct Case {
    const char* what;
    int64_t direction;
    bool leftImage;
    bool withImage;
    kit::EdgeInsets imageInsets;
    Rect expectTitle;  // y and height compared with the standard layout's where NaN
    Rect expectImage;
  };
  // NaN equals nothing, itself included, so a field marked with it would fail if it were ever
  // compared. The loop reads x and width from expectTitle and x from expectImage.
  const double keep = std::nan("");
  // Centred row: title 30, gap 3 and image 20 make 53, so the row starts at (100 - 53) / 2 = 23.5
  // and the image at 23.5 + 30 + 3 = 56.5. Image at the right: 100 - 4 - 20 = 76, and the title
  // takes the 76 points before it.
  const Case cases[] = {
      {"centred row, title first", 3, false, true, {}, {23.5, keep, 30, keep}, {56.5, keep, 20, 20}},
      {"image at the right inset, title before it", 3, true, true, {0, 0, 0, 4}, {0, keep, 76, keep}, {76, keep, 20, 20}},
      {"no image: title across the width", 3, true, false, {}, {0, keep, 100, keep}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = button(Rect{0, 0, 100, 40}, c.withImage);
    b->setImageEdgeInsets(c.imageInsets);
    b->layoutIfNeeded();
    // Kept as copies from before the direction changes: rows move things sideways only, so y, the
    // title's height and the image's size must still match these.
    Rect standardTitle = b->titleLabel()->frame(), standardImage = b->imageView()->frame();
    if (c.withImage) {
      EXPECT_EQ(standardTitle.width(), 30);
    }

    b->setLeftImage(c.leftImage);
    b->setDirection(c.direction);
    // Read with no layoutIfNeeded in between, so the new arrangement has to be in force once
    // setDirection returns.
    Rect t = b->titleLabel()->frame(), i = b->imageView()->frame();
    EXPECT_DOUBLE_EQ(t.x(), c.expectTitle.x());
    EXPECT_DOUBLE_EQ(t.width(), c.expectTitle.width());
    EXPECT_DOUBLE_EQ(t.y(), standardTitle.y());
    EXPECT_DOUBLE_EQ(t.height(), standardTitle.height());
    if (c.withImage) {
      EXPECT_DOUBLE_EQ(i.x(), c.expectImage.x());
      EXPECT_EQ(i.size, standardImage.size);
      EXPECT_DOUBLE_EQ(i.y(), standardImage.y());
    }
    EXPECT_EQ(b->imageView()->contentMode(), kit::ContentMode::Center);
    EXPECT_EQ(b->titleLabel()->textAlignment(), kit::TextAlignment::Center);
    EXPECT_FALSE(b->clipsToBounds());
  }
}

TEST_F(ImageAndTitleButtonTest, ColumnPutsTheImageAboveTheTitleByTheInsets) {
  auto b = button(Rect{0, 0, 80, 70});
  // Replaces the side insets of 25 from button(), leaving the title the full 80 points.
  b->setTitleEdgeInsets({1, 0, 0, 0});
  b->setImageEdgeInsets({4, 0, 2, 0});
  b->setDirection(4);
  Rect i = b->imageView()->frame(), t = b->titleLabel()->frame();
  ASSERT_GT(t.height(), 0);
  EXPECT_EQ(i.size, (Size{20, 20}));
  EXPECT_DOUBLE_EQ(i.midX(), 40);
  // The image and title are centred together and then pushed down by the top inset. With a title
  // 20 high the image starts at 4 + (70 - 40) / 2 = 19 and its middle is at 29.
  EXPECT_DOUBLE_EQ(i.midY(), 4 + (70 - (20 + t.height())) / 2 + 10);
  // The image's bottom inset and the title's top inset add up to the gap: an image ending at 39
  // puts the title at 2 + 1 + 39 = 42.
  EXPECT_EQ(t, (Rect{0, 2 + 1 + i.maxY(), 80, t.height()}));
}

TEST_F(ImageAndTitleButtonTest, OtherDirectionsKeepTheStandardLayout) {
  // Values on both sides of 3 and 4, so that a range check in place of an exact match would show
  // up.
  for (int64_t direction : {0, 1, 5}) {
    SCOPED_TRACE(direction);
    auto standard = button(Rect{0, 0, 100, 40});
    auto b = button(Rect{0, 0, 100, 40});
    standard->layoutIfNeeded();
    b->setDirection(direction);
    EXPECT_EQ(b->titleLabel()->frame(), standard->titleLabel()->frame());
    EXPECT_EQ(b->imageView()->frame(), standard->imageView()->frame());
    // The two special layouts centre the title's text; its absence shows that neither of them ran.
    EXPECT_NE(b->titleLabel()->textAlignment(), kit::TextAlignment::Center);
  }
}

TEST_F(ImageAndTitleButtonTest, Pictures) {
  auto stage = whiteBox(Rect{0, 0, 300, 150});
  auto arrow = kit::Image::named("video_btn_unfold");
  ASSERT_NE(arrow, nullptr);
  struct Shown {
    std::string title;
    int64_t direction;
    bool leftImage;
    Rect frame;
  };
  const Shown shown[] = {{"更多", 3, true, {10, 10, 130, 30}},
                         {"128条评论", 3, false, {160, 10, 130, 30}},
                         {"展开", 4, true, {110, 60, 80, 80}}};
  std::vector<std::shared_ptr<ImageAndTitleButton>> buttons;
  for (const Shown& s : shown) {
    auto b = std::make_shared<ImageAndTitleButton>(s.frame);
    b->setTitle(s.title);
    b->setTitleColor(Color::rgb(55, 55, 55));
    b->titleLabel()->setFont(PXMFont::shareFont().playGameHeadTitleFont());
    b->setImage(arrow);
    b->setBackgroundColor(Color::rgb(239, 239, 239));
    b->setLeftImage(s.leftImage);
    b->setDirection(s.direction);
    stage->addSubview(b);
    buttons.push_back(b);
  }
  writeSnapshot(*stage, "ImageAndTitleButton_directions_3_and_4");
  // Row with the image at the right edge, centred row, and image over title.
  EXPECT_DOUBLE_EQ(buttons[0]->imageView()->frame().maxX(), 130);
  EXPECT_LT(buttons[1]->titleLabel()->frame().maxX(), buttons[1]->imageView()->frame().x());
  EXPECT_LE(buttons[2]->imageView()->frame().maxY(), buttons[2]->titleLabel()->frame().y());
}

// --- RQVerticalLabel ---

class RQVerticalLabelTest : public kit::testing::UiTest {
 protected:
  // A label 100 points high whose one line of text is 20 points high.
  std::shared_ptr<RQVerticalLabel> label(uint64_t alignment) {
    auto l = std::make_shared<RQVerticalLabel>(Rect{0, 0, 120, 100});
    l->setText("简介");
    l->setFont(twentyPointLineFont());
    l->setVerticalAlignment(alignment);
    return l;
  }
  // The system font size whose line is 20 points high.
  static kit::Font twentyPointLineFont() {
    kit::Label probe;
    probe.setText("简介");
    // Steps of 0.25 add up exactly in binary, so the sizes tried are 10, 10.25 and so on without
    // drift. The first one whose line is exactly 20 high wins.
    for (double size = 10; size <= 24; size += 0.25) {
      probe.setFont(kit::Font::systemFont(size));
      if (probe.textRectForBounds(Rect{0, 0, 120, 100}, 1).height() == 20) return probe.font();
    }
    // Marks the test as failed but lets it run on with the fallback font, so the cause is named
    // beside the failures that follow.
    ADD_FAILURE() << "no font size gives a 20-point line";
    return kit::Font::systemFont(17);
  }
};

TEST_F(RQVerticalLabelTest, TextRectSitsByTheAlignment) {
  struct Case {
    uint64_t alignment;
    double y;
  };
  // The spare height is 100 - 20 = 80: none of it goes above the text for 0, half for 1 and the
  // whole for 2. The unknown value 7 is treated like 1.
  for (const Case& c : {Case{0, 0}, Case{1, 40}, Case{2, 80}, Case{7, 40}}) {
    SCOPED_TRACE(c.alignment);
    auto l = label(c.alignment);
    Rect r = l->textRectForBounds(l->bounds(), l->numberOfLines());
    EXPECT_EQ(r.y(), c.y);
    EXPECT_EQ(r.height(), 20);
    // Only y moves: a bounds origin is kept.
    EXPECT_EQ(l->textRectForBounds(Rect{5, 10, 120, 100}, 1).origin, (kit::Point{5, 10 + c.y}));
  }
  EXPECT_EQ(RQVerticalLabel().verticalAlignment(), 0u);
}

TEST_F(RQVerticalLabelTest, DrawsTheTextWhereItsRectIs) {
  auto stage = whiteBox(Rect{0, 0, 390, 120});
  std::vector<std::shared_ptr<RQVerticalLabel>> labels;
  for (uint64_t alignment : {0, 1, 2}) {
    auto l = label(alignment);
    // Labels 120 wide at steps of 130 stand at x = 10, 140 and 270, the last one ending at the
    // stage's right edge.
    l->setFrame(Rect{10 + 130.0 * alignment, 10, 120, 100});
    l->setBackgroundColor(Color::rgb(239, 239, 239));
    l->setTextColor(Color::black());
    stage->addSubview(l);
    labels.push_back(l);
  }
  writeSnapshot(*stage, "RQVerticalLabel_top_middle_bottom");
  for (size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(i);
    // Each label is rendered on its own, so the ink is measured from the label's top and not the
    // stage's.
    Rect ink = inkBounds(*renderSnapshot(*labels[i]), dark);
    ASSERT_FALSE(ink.isEmpty());
    double lineTop = i * 40.0;  // 0, 40, 80
    EXPECT_GE(ink.minY(), lineTop - 1);
    // The line is 20 high; the extra point on both sides allows for smoothed edges.
    EXPECT_LE(ink.maxY(), lineTop + 21);
  }
}

TEST_F(RQVerticalLabelTest, ChangingTheAlignmentRedraws) {
  auto l = label(0);
  // Rendered before the change, so that the second picture can pass only if the label really draws
  // anew.
  auto top = inkBounds(*renderSnapshot(*l), dark);
  l->setVerticalAlignment(2);
  auto bottom = inkBounds(*renderSnapshot(*l), dark);
  EXPECT_NEAR(bottom.minY() - top.minY(), 80, 1);
}

// --- SortView ---

class SortViewTest : public kit::testing::UiTest {};

TEST_F(SortViewTest, MadeAcrossTheScreenAndFilledWhenItFirstMovesToAWindow) {
  auto sort = SortView::sortView_Y(27, "问题类型");
  EXPECT_EQ(sort->frame(), (Rect{0, 27, kit::Screen::main().bounds().width(), 15}));
  EXPECT_EQ(sort->barColor(), Color::rgb(254, 126, 0));
  EXPECT_EQ(sort->title(), "问题类型");
  // Creation stores the values only; the bar and the label are added on the move to a window.
  EXPECT_TRUE(sort->subviews().empty());

  window_->addSubview(sort);
  window_->layoutIfNeeded();
  ASSERT_EQ(sort->subviews().size(), 2u);
  EXPECT_EQ(sort->subviews()[0], sort->barView());
  EXPECT_EQ(sort->barView()->frame(), (Rect{10, 0, 4, 15}));
  EXPECT_EQ(sort->barView()->backgroundColor(), Color::rgb(254, 126, 0));
  Rect title = sort->titleLabel()->frame();
  // The bar spans 10 to 14, and the title follows after a gap of 5.
  EXPECT_EQ(title.x(), 19);
  EXPECT_EQ(title.y(), 0);
  EXPECT_EQ(title.height(), 15);
  EXPECT_EQ(sort->titleLabel()->text(), "问题类型");
  EXPECT_EQ(sort->titleLabel()->textColor(), Color::rgb(55, 55, 55));
  EXPECT_EQ(sort->titleLabel()->font(), PXMFont::shareFont().playGameHeadTitleFont());

  // Later values do not reach the shown views; moving again lays the same views out the same way.
  sort->setBarColor(Color::blue());
  sort->setTitle("我来反馈");
  // Counted before the second move: laying the views out again must not pile up a further set of
  // constraints.
  size_t constraints = sort->constraints().size();
  sort->removeFromSuperview();
  window_->addSubview(sort);
  window_->layoutIfNeeded();
  EXPECT_EQ(sort->subviews().size(), 2u);
  EXPECT_EQ(sort->constraints().size(), constraints);
  EXPECT_EQ(sort->barView()->frame(), (Rect{10, 0, 4, 15}));
  EXPECT_EQ(sort->barView()->backgroundColor(), Color::rgb(254, 126, 0));
  EXPECT_EQ(sort->titleLabel()->text(), "问题类型");

  auto stage = whiteBox(Rect{0, 0, 375, 40});
  sort->setFrame(Rect{0, 12, 375, 15});
  // Adding the view to the box also takes it out of the window.
  stage->addSubview(sort);
  writeSnapshot(*stage, "SortView");
}

// --- PXMAnimationClass ---

class PXMAnimationClassTest : public test_support::FeatureScreenTest {};

TEST_F(PXMAnimationClassTest, RippleIsRecordedOnTheWindowLayerWithoutAKeyForOneSecond) {
  auto controller = std::make_shared<kit::ViewController>();
  // Puts the controller's view in the window; the transition finds the window layer through it.
  show(controller);
  auto transition = PXMAnimationClass::rippleEffectTransitionInController(controller.get());
  ASSERT_NE(transition, nullptr);
  EXPECT_EQ(transition->type, "rippleEffect");
  EXPECT_EQ(transition->subtype, "fromTop");
  EXPECT_EQ(transition->duration, 1.0);
  EXPECT_TRUE(transition->fillForwards);
  EXPECT_EQ(transition->timing, kit::MediaTiming::EaseInEaseOut);
  EXPECT_TRUE(transition->removedOnCompletion);
  // Not a type the renderer draws: the window shows what it showed.
  EXPECT_EQ(transition->fromImage, nullptr);

  kit::Layer& windowLayer = window_->layer();
  // Found in the list but not among the keys, so it cannot be looked up or removed by name.
  EXPECT_EQ(windowLayer.animations(), std::vector<std::shared_ptr<kit::LayerAnimation>>{transition});
  EXPECT_TRUE(windowLayer.animationKeys().empty());
  // Just past the one-second duration, when removedOnCompletion has taken the transition off the
  // layer.
  driver().advance(1.1);
  EXPECT_TRUE(windowLayer.animations().empty());

  // A controller whose view is in no window: the transition is made and added nowhere.
  auto offscreen = std::make_shared<kit::ViewController>();
  auto unplaced = PXMAnimationClass::rippleEffectTransitionInController(offscreen.get());
  ASSERT_NE(unplaced, nullptr);
  // Still empty after the second call, so the transition did not fall back to the test's window.
  EXPECT_TRUE(windowLayer.animations().empty());
}

}  // namespace
