/*
 * Pins down the helpers added to views and labels: frame setters, screen coordinates, tree
 * searches, gesture blocks, borders, layer properties, hex colours, builders by class name and
 * drawing into an image. Plain value checks work on views that stand alone, while the
 * ViewActionTest cases put views in the fixture's window and move taps, time and queued work
 * forward through driver(). Some state outlives a view, namely the main screen's orientation and
 * the registered builders, so the order of steps matters where those are touched.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/UILabel+MBIBnsepectable.h"
#include "app/controls/UIView+Cut.h"
#include "app/controls/UIView+Extend.h"
#include "app/controls/UIView+MBIBnspectable.h"
#include "app/controls/UIView+Utils.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using namespace UIView_Utils;

std::shared_ptr<kit::View> makeView(const kit::Rect& frame) {
  auto v = std::make_shared<kit::View>();
  v->setFrame(frame);
  return v;
}

TEST(ViewFrameTest, SettersChangeOnlyWhatTheyName) {
  struct Case {
    const char* what;
    std::function<void(kit::View&)> set;
    kit::Rect expected;
  };
  // Setters for an edge or a centre move the view and keep its size. With a 30 by 40 frame, right
  // 100 gives x = 100 - 30 = 70, bottom 100 gives y = 100 - 40 = 60, centre x 50 gives 50 - 15 =
  // 35 and centre y 50 gives 50 - 20 = 30.
  const Case cases[] = {
      {"rq_left", [](kit::View& v) { setRq_left(v, 5); }, {5, 20, 30, 40}},
      {"rq_top", [](kit::View& v) { setRq_top(v, 5); }, {10, 5, 30, 40}},
      {"rq_right", [](kit::View& v) { setRq_right(v, 100); }, {70, 20, 30, 40}},
      {"rq_bottom", [](kit::View& v) { setRq_bottom(v, 100); }, {10, 60, 30, 40}},
      {"rq_centerX", [](kit::View& v) { setRq_centerX(v, 50); }, {35, 20, 30, 40}},
      {"rq_centerY", [](kit::View& v) { setRq_centerY(v, 50); }, {10, 30, 30, 40}},
      {"rq_width", [](kit::View& v) { setRq_width(v, 7); }, {10, 20, 7, 40}},
      {"rq_height", [](kit::View& v) { setRq_height(v, 7); }, {10, 20, 30, 7}},
      {"rq_origin",
       [](kit::View& v) {
         setRq_origin(v, {1, 2});
       },
       {1, 2, 30, 40}},
      {"rq_size",
       [](kit::View& v) {
         setRq_size(v, {3, 4});
       },
       {10, 20, 3, 4}},
      {"x", [](kit::View& v) { UIView_Extend::setX(v, 5); }, {5, 20, 30, 40}},
      {"y", [](kit::View& v) { UIView_Extend::setY(v, 5); }, {10, 5, 30, 40}},
      {"width", [](kit::View& v) { UIView_Extend::setWidth(v, 7); }, {10, 20, 7, 40}},
      {"height", [](kit::View& v) { UIView_Extend::setHeight(v, 7); }, {10, 20, 30, 7}},
      {"size",
       [](kit::View& v) {
         UIView_Extend::setSize(v, {3, 4});
       },
       {10, 20, 3, 4}},
      {"origin",
       [](kit::View& v) {
         UIView_Extend::setOrigin(v, {1, 2});
       },
       {1, 2, 30, 40}},
  };
  for (const Case& c : cases) {
    // A new view for each case starts again from the same frame, so one setter's effect can't leak
    // into the next check.
    kit::View view;
    view.setFrame({10, 20, 30, 40});
    c.set(view);
    EXPECT_EQ(view.frame(), c.expected) << c.what;
  }
  kit::View view;
  view.setFrame({10, 20, 30, 40});
  EXPECT_EQ(rq_right(view), 40);
  EXPECT_EQ(rq_bottom(view), 60);
  EXPECT_EQ(rq_centerX(view), 25);
  EXPECT_EQ(rq_centerY(view), 40);
  EXPECT_EQ(UIView_Extend::origin(view), (kit::Point{10, 20}));
  EXPECT_EQ(UIView_Extend::size(view), (kit::Size{30, 40}));
}

TEST(ViewTreeTest, ScreenCoordinatesAndOffsets) {
  auto root = makeView({5, 5, 300, 500});
  auto scroll = std::make_shared<kit::ScrollView>();
  scroll->setFrame({10, 100, 200, 200});
  scroll->setContentSize({200, 1000});
  auto inner = makeView({20, 300, 50, 50});
  root->addSubview(scroll);
  scroll->addSubview(inner);
  scroll->setContentOffset({0, 250});

  // Adding up the frame origins gives x = 20 + 10 + 5 = 35 and y = 300 + 100 + 5 = 405; this pair
  // ignores scrolling. The screenView pair also takes off the content offset, so y becomes 405 -
  // 250 = 155.
  EXPECT_EQ(rq_screenX(*inner), 35);
  EXPECT_EQ(rq_screenY(*inner), 405);
  EXPECT_EQ(rq_screenViewX(*inner), 35);
  EXPECT_EQ(rq_screenViewY(*inner), 155);  // the scroll view's offset counts once
  EXPECT_EQ(rq_screenFrame(*inner), (kit::Rect{35, 155, 50, 50}));
  EXPECT_EQ(rq_screenViewY(*scroll), 105 - 250);  // its own offset counts too

  EXPECT_EQ(rq_offsetFromView(*inner, inner.get()), (kit::Point{0, 0}));
  EXPECT_EQ(rq_offsetFromView(*inner, scroll.get()), (kit::Point{20, 300}));
  // The origin of the view measured from is left out: 20 + 10 = 30 and 300 + 100 = 400, without
  // the root's own 5 and 5.
  EXPECT_EQ(rq_offsetFromView(*inner, root.get()), (kit::Point{30, 400}));
  auto stranger = makeView({1, 1, 1, 1});
  // The stranger is no ancestor of inner, so the sum runs on through the root and equals the
  // position without scrolling.
  EXPECT_EQ(rq_offsetFromView(*inner, stranger.get()), (kit::Point{35, 405}));
}

TEST(ViewTreeTest, OrientationSizesFollowTheInterface) {
  kit::View view;
  view.setFrame({0, 0, 320, 480});
  EXPECT_EQ(rq_orientationWidth(view), 320);
  // The view's frame stays 320 by 480 throughout; the interface orientation alone decides which
  // side is reported as the width.
  kit::Screen::main().setInterfaceOrientation(kit::InterfaceOrientation::LandscapeRight);
  EXPECT_EQ(rq_orientationWidth(view), 480);
  EXPECT_EQ(rq_orientationHeight(view), 320);
  // Portrait has to come back because the main screen is shared, and later tests in the same
  // process would otherwise start in landscape.
  kit::Screen::main().setInterfaceOrientation(kit::InterfaceOrientation::Portrait);
  EXPECT_EQ(rq_orientationHeight(view), 480);
}

TEST(ViewTreeTest, SearchesPreferTheViewThenTheFirstBranch) {
  auto root = makeView({});
  auto first = makeView({});
  auto deep = std::make_shared<kit::Label>();
  auto second = std::make_shared<kit::Label>();
  root->addSubview(first);
  root->addSubview(second);
  first->addSubview(makeView({}));
  first->subviews()[0]->addSubview(deep);

  // The search goes depth first. The label deep lies two levels under first, yet it wins over
  // second, a direct child of root, because first's branch is walked to its end before second is
  // looked at.
  EXPECT_EQ(rq_descendantOrSelfWithClass<kit::Label>(*root), deep.get());
  EXPECT_EQ(rq_descendantOrSelfWithClass<kit::Label>(*second), second.get());
  EXPECT_EQ(rq_descendantOrSelfWithClass<kit::View>(*root), root.get());
  EXPECT_EQ(rq_descendantOrSelfWithClass<kit::ScrollView>(*root), nullptr);

  EXPECT_EQ(rq_ancestorOrSelfWithClass<kit::Label>(*deep), deep.get());
  auto insideLabel = makeView({});
  second->addSubview(insideLabel);
  EXPECT_EQ(rq_ancestorOrSelfWithClass<kit::Label>(*insideLabel), second.get());
  EXPECT_EQ(rq_ancestorOrSelfWithClass<kit::ScrollView>(*insideLabel), nullptr);

  rq_removeAllSubviews(*root);
  EXPECT_TRUE(root->subviews().empty());
  EXPECT_EQ(first->superview(), nullptr);
}

class ViewActionTest : public test_support::FeatureScreenTest {};

TEST_F(ViewActionTest, TapBlockReplacesTheEarlierOneOnOneRecogniser) {
  auto view = makeView({0, 100, 100, 100});
  window_->addSubview(view);
  std::vector<std::string> ran;
  rq_setTapActionWithBlock(*view, [&] { ran.push_back("first"); });
  rq_setTapActionWithBlock(*view, [&] { ran.push_back("second"); });
  EXPECT_EQ(view->gestureRecognizers().size(), 1u);
  // The point is the middle of the view, whose frame spans y 100 to 200 in the window.
  driver().tap(kit::Point{50, 150});
  EXPECT_EQ(ran, std::vector<std::string>{"second"});
  driver().advance(1);
  // A null block turns the tap into a no-op, so the list keeps just the entry from the tap before.
  rq_setTapActionWithBlock(*view, nullptr);
  driver().tap(kit::Point{50, 150});
  EXPECT_EQ(ran.size(), 1u);
}

TEST_F(ViewActionTest, LongPressRunsOnceAtItsStart) {
  auto view = makeView({0, 100, 100, 100});
  window_->addSubview(view);
  int presses = 0;
  rq_setLongPressActionWithBlock(*view, [&] { ++presses; });
  rq_setTapActionWithBlock(*view, [] {});
  EXPECT_EQ(view->gestureRecognizers().size(), 2u);
  // The press is held for 3 seconds, so a block that also ran at the end, or repeated during the
  // hold, would push the count above 1.
  driver().longPress(kit::Point{50, 150}, 3.0);
  EXPECT_EQ(presses, 1);
}

TEST_F(ViewActionTest, ViewsWithoutInteractionGetNoTaps) {
  auto label = std::make_shared<kit::Label>();
  label->setFrame({0, 100, 100, 40});
  label->setText("点我");
  label->setUserInteractionEnabled(false);
  window_->addSubview(label);
  int taps = 0;
  rq_setTapActionWithBlock(*label, [&] { ++taps; });
  // Attaching a tap block doesn't switch interaction on. Once interaction is enabled below, the
  // block set earlier works without being set again.
  EXPECT_FALSE(label->isUserInteractionEnabled());
  driver().tap(kit::Point{50, 120});
  EXPECT_EQ(taps, 0);
  label->setUserInteractionEnabled(true);
  driver().advance(1);
  driver().tap(kit::Point{50, 120});
  EXPECT_EQ(taps, 1);
}

TEST_F(ViewActionTest, ShakeEndsWhereItStarted) {
  for (bool bounces : {true, false}) {
    auto field = makeView({40, 200, 200, 30});
    window_->addSubview(field);
    UIView_Extend::shakeForDuration(*field, 0.1, bounces);
    // The field goes to 40 - 5 = 35, then to 40 + 5 = 45, then back to 40. The frame reads as the
    // target of the running move and not as a point on the way, with or without bouncing.
    EXPECT_EQ(field->frame().x(), 35) << bounces;  // the model value moves at once
    driver().advance(0.15);
    EXPECT_EQ(field->frame().x(), 45) << bounces;
    driver().advance(0.15);
    EXPECT_EQ(field->frame().x(), 40) << bounces;
    EXPECT_FALSE(field->isAnimating());
  }
}

TEST_F(ViewActionTest, RemoveViewsWaitsForTheMainQueue) {
  auto a = makeView({}), b = makeView({});
  window_->addSubview(a);
  window_->addSubview(b);
  UIView_Extend::removeViews({a, b});
  EXPECT_EQ(a->superview(), window_.get());
  // Removal is queued, so both views stay attached until pump() runs the queue. A caller that
  // needs them gone has to let the main queue run first.
  driver().pump();
  EXPECT_EQ(a->superview(), nullptr);
  EXPECT_EQ(b->superview(), nullptr);
}

TEST_F(ViewActionTest, SingleBordersAlongEachSide) {
  auto box = makeView({0, 0, 100, 50});
  window_->addSubview(box);
  for (int side = 0; side < 4; ++side)
    UIView_Extend::addSingleBorder(*box, side, kit::Color::red(), 2);
  UIView_Extend::addSingleBorder(*box, 4, kit::Color::red(), 2);  // no such side: nothing
  ASSERT_EQ(box->subviews().size(), 4u);
  box->layoutIfNeeded();
  // Sides count 0 top, 1 left, 2 bottom, 3 right. In a 100 by 50 box with thickness 2 the bottom
  // line starts at y = 50 - 2 = 48 and the right one at x = 100 - 2 = 98. The lines were added in
  // side order, so the side is also the subview index.
  const kit::Rect expected[] = {{0, 0, 100, 2}, {0, 0, 2, 50}, {0, 48, 100, 2}, {98, 0, 2, 50}};
  for (int side = 0; side < 4; ++side) {
    EXPECT_EQ(box->subviews()[side]->frame(), expected[side]) << side;
    EXPECT_EQ(box->subviews()[side]->backgroundColor(), kit::Color::red());
  }
  // The right line keeps the width of the moment; the others follow the view.
  box->setFrame({0, 0, 200, 50});
  box->layoutIfNeeded();
  EXPECT_EQ(box->subviews()[0]->frame(), (kit::Rect{0, 0, 200, 2}));
  EXPECT_EQ(box->subviews()[3]->frame(), (kit::Rect{98, 0, 2, 50}));
}

TEST(ViewLayerTest, RadiusBorderAndInspectableProperties) {
  kit::View view;
  view.setFrame({0, 0, 40, 60});
  // Radius 0 asks for one worked out from the size: the layer gets 20, half of the 40 point width,
  // while the getter answers 0 and not 20.
  UIView_Extend::setRadius(view, 0);
  EXPECT_EQ(view.layer().cornerRadius, 20);
  EXPECT_TRUE(view.layer().masksToBounds);
  EXPECT_EQ(UIView_Extend::radius(view), 0);
  UIView_Extend::setRadius(view, 6);
  EXPECT_EQ(view.layer().cornerRadius, 6);
  UIView_Extend::setBorder(view, kit::Color::blue(), 1.5);
  EXPECT_EQ(view.layer().borderColor, kit::Color::blue());
  EXPECT_EQ(view.layer().borderWidth, 1.5);
  UIView_Extend::setBottomBorderColor(view, kit::Color::red());
  // The getter gives nullopt even right after a colour was set, so the bottom border colour can't
  // be read back through it.
  EXPECT_EQ(UIView_Extend::bottomBorderColor(view), std::nullopt);

  kit::View plain;
  // Clipping depends on the radius: 0 leaves it off and 1 turns it on.
  UIView_MBIBnspectable::setCornerRadius(plain, 0);
  EXPECT_FALSE(plain.layer().masksToBounds);
  UIView_MBIBnspectable::setCornerRadius(plain, 1);
  EXPECT_TRUE(plain.layer().masksToBounds);
  plain.layer().cornerRadius = 2.7;
  // The getter drops the fraction instead of rounding, so 2.7 reads as 2.
  EXPECT_EQ(UIView_MBIBnspectable::cornerRadius(plain), 2);
  UIView_MBIBnspectable::setBorderWidth(plain, 3);
  EXPECT_EQ(UIView_MBIBnspectable::borderWidth(plain), 3);
  UIView_MBIBnspectable::setBorderColor(plain, kit::Color::green());
  EXPECT_EQ(UIView_MBIBnspectable::borderColor(plain), kit::Color::green());

  plain.setFrame({3, 4, 50, 20});
  UIView_MBIBnspectable::setOnePx(plain, false);
  EXPECT_EQ(plain.frame(), (kit::Rect{3, 4, 50, 20}));
  // Turning it on cuts the height to one device pixel, 1 / scale points, such as 0.5 at scale 2.
  // Origin and width stay, and passing false above changed nothing.
  UIView_MBIBnspectable::setOnePx(plain, true);
  EXPECT_EQ(plain.frame(), (kit::Rect{3, 4, 50, 1 / kit::Screen::main().scale()}));
  EXPECT_TRUE(UIView_MBIBnspectable::onePx(plain));
}

// A component of the hexadecimal colours: / 255 in single precision.
double component(int value) {
  // The division must be done in float and widened afterwards: 128 / 255 has other low digits in
  // double, which an exact comparison could notice.
  return static_cast<float>(value) / 255.0f;
}

TEST(ViewLayerTest, HexColourTexts) {
  const kit::Color red(1, 0, 0, 1);
  // The text is read as one hexadecimal number, with an optional 0x and a leading blank allowed,
  // and its low 24 bits are red, green and blue. So ff00007f keeps 00007f, blue 127, and 80 means
  // 000080, blue 128. A nullopt here means that the colour must stay as it was.
  const std::pair<const char*, std::optional<kit::Color>> cases[] = {
      {"ff0000", red},
      {"0xff0000", red},
      {"0XFF0000", red},
      {" FF0000", red},
      {"ff00007f", kit::Color(0, 0, component(127), 1)},  // higher bits are dropped
      {"80", kit::Color(0, 0, component(128), 1)},
      {"zz", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    kit::View view;
    // The starting colour differs from the parsed ones, so a setter that changed it on an
    // unreadable text would be noticed.
    view.setBackgroundColor(kit::Color::white(0.5));
    UIView_MBIBnspectable::setHexRgbColor(view, text);
    EXPECT_EQ(view.backgroundColor(), expected.value_or(kit::Color::white(0.5))) << text;
    // The getter answers this fixed text whatever was set, so it can't be used to read a colour
    // back.
    EXPECT_EQ(UIView_MBIBnspectable::hexRgbColor(view), "0xffffff");

    kit::Label label;
    label.setTextColor(kit::Color::white(0.5));
    UILabel_MBIBnsepectable::setTextHexColor(label, text);
    EXPECT_EQ(label.textColor(), expected.value_or(kit::Color::white(0.5))) << text;
    EXPECT_EQ(UILabel_MBIBnsepectable::textHexColor(label), "0xffffff");
  }
  kit::View view;
  // The bytes are red FF = 255, green 80 = 128 and blue 00, and the alpha is 1.
  EXPECT_EQ(UIView_MBIBnspectable::colorWithRGBHex(view, 0xFF8000),
            kit::Color(1, component(128), 0, 1));
}

struct PromptCard : kit::View {};

TEST(ViewFromXibTest, BuildsByClassName) {
  // The lookup gives null until a builder is registered, so this check has to come before
  // registerXibBuilder.
  EXPECT_EQ(UIView_Extend::viewFromXIB<PromptCard>(), nullptr);
  // The string has to match the struct's plain name, without its namespace, because the typed
  // viewFromXIB finds the builder by class name.
  UIView_Extend::registerXibBuilder("PromptCard", [] {
    auto card = std::make_shared<PromptCard>();
    card->setFrame({0, 0, 375, 44});
    return card;
  });
  auto card = UIView_Extend::viewFromXIB<PromptCard>();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->frame().height(), 44);
  EXPECT_NE(UIView_Extend::viewFromXIB<PromptCard>(), card);  // a new one each time
  EXPECT_EQ(UIView_Extend::viewFromXIB("NoSuchCell"), nullptr);

  std::vector<std::shared_ptr<kit::View>> parts = {makeView({}), makeView({})};
  kit::View holder;
  UIView_Extend::addSubviewsWithArray(holder, parts);
  ASSERT_EQ(holder.subviews().size(), 2u);
  // Array order becomes subview order.
  EXPECT_EQ(holder.subviews()[1], parts[1]);
}

TEST(ViewSnapshotTest, DrawsTheHierarchyIntoTheRectangle) {
  auto view = makeView({0, 0, 20, 10});
  view->setBackgroundColor(kit::Color::red());
  auto right = makeView({10, 0, 10, 10});
  right->setBackgroundColor(kit::Color::blue());
  view->addSubview(right);
  // pixel() takes device pixels while frames are in points, so positions are multiplied by the
  // screen scale: x = 15 points is pixel 30 at scale 2.
  const double s = kit::Screen::main().scale();

  auto whole = UIView_Cut::snapshotWithRect(*view, view->bounds());
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->size(), (kit::Size{20, 10}));
  EXPECT_EQ(whole->pixel(int(5 * s), int(5 * s)), kit::Color::red());
  EXPECT_EQ(whole->pixel(int(15 * s), int(5 * s)), kit::Color::blue());

  // Into the left half: the view shrinks there, the rest stays opaque white.
  auto half = UIView_Cut::snapshotWithRect(*view, {0, 0, 10, 10});
  ASSERT_NE(half, nullptr);
  // The 20 point wide view is squeezed into 10 points, so red fills x 0 to 5 and blue 5 to 10. The
  // sample at x = 15 lies outside the rectangle and shows the background.
  EXPECT_EQ(half->pixel(int(2 * s), int(5 * s)), kit::Color::red());
  EXPECT_EQ(half->pixel(int(8 * s), int(5 * s)), kit::Color::blue());
  EXPECT_EQ(half->pixel(int(15 * s), int(5 * s)), kit::Color::whiteColor());
}

}  // namespace
