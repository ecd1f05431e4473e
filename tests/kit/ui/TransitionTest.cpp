#include <gtest/gtest.h>

#include "kit/testing/UiTest.h"
#include "kit/ui/Layer.h"
#include "tests/kit/ui/ViewRenderSupport.h"

namespace kit {
namespace {

using testing::UiTest;
using test::near;
using test::pixelAt;

class TransitionTest : public UiTest {
 protected:
  std::shared_ptr<Transition> linear(const std::string& type, double duration = 1.0) {
    auto t = Transition::make(type, duration);
    t->timing = MediaTiming::Linear;
    return t;
  }
  Color centre(View& v) { return pixelAt(*test::renderView(v), v.bounds().center()); }
};

TEST_F(TransitionTest, KeylessAnimationsAreKeptSideBySideAndNamedByNoKey) {
  auto v = make<View>(Rect{0, 0, 10, 10});
  auto first = Transition::make("rippleEffect", 1.0);
  first->subtype = "fromTop";
  auto second = Transition::make("fade", 0.5);
  v->layer().addAnimation(first, "");
  v->layer().addAnimation(second, "");
  v->layer().addAnimation(BasicAnimation::make("opacity", 1, 0, 2.0), "fadeOut");

  EXPECT_EQ(v->layer().animations().size(), 3u);
  EXPECT_EQ(v->layer().animations()[0], first);
  EXPECT_EQ(v->layer().animationKeys(), std::vector<std::string>{"fadeOut"});
  EXPECT_EQ(v->layer().animationForKey(""), nullptr);
  v->layer().removeAnimation("");  // names nothing
  EXPECT_EQ(v->layer().animations().size(), 3u);
  EXPECT_EQ(first->beginTime, clock_->now());

  // Each keyless one leaves at its own end.
  advance(0.6);
  EXPECT_EQ(v->layer().animations().size(), 2u);
  advance(0.5);
  ASSERT_EQ(v->layer().animations().size(), 1u);
  EXPECT_NE(v->layer().animationForKey("fadeOut"), nullptr);
  v->layer().removeAllAnimations();
  EXPECT_TRUE(v->layer().animations().empty());
}

TEST_F(TransitionTest, KeptAfterItsEndWhenNotRemovedOnCompletion) {
  auto v = make<View>(Rect{0, 0, 10, 10});
  auto t = Transition::make("fade", 0.5);
  t->removedOnCompletion = false;
  t->fillForwards = true;
  v->layer().addAnimation(t, "");
  advance(1.0);
  EXPECT_EQ(v->layer().animations(), std::vector<std::shared_ptr<LayerAnimation>>{t});
}

// What the view shows at the start, half way and after the end of a one-second transition
// from red to blue.
TEST_F(TransitionTest, KnownTypesCrossFadeFromTheOldPictureAndOthersAreOnlyRecorded) {
  struct Case {
    std::string type;
    Color start, half;
  };
  const Color red = Color::red(), blue = Color::blue(), mid{0.5, 0, 0.5, 1};
  for (const Case& c : std::vector<Case>{{"fade", red, mid},
                                         {"push", red, mid},
                                         {"moveIn", red, mid},
                                         {"reveal", red, mid},
                                         {"rippleEffect", blue, blue}}) {
    SCOPED_TRACE(c.type);
    auto v = make<View>(Rect{0, 0, 20, 20});
    auto child = make<View>(Rect{5, 5, 10, 10});
    v->setBackgroundColor(red);
    child->setBackgroundColor(red);
    v->addSubview(child);
    auto t = linear(c.type);
    v->layer().addAnimation(t, "");
    EXPECT_EQ(t->fromImage != nullptr, c.type != "rippleEffect");
    v->setBackgroundColor(blue);
    child->setBackgroundColor(blue);

    EXPECT_TRUE(near(centre(*v), c.start));
    EXPECT_TRUE(near(pixelAt(*test::renderView(*v), {1, 1}), c.start));
    EXPECT_TRUE(Layer::anyLayerAnimating());
    advance(0.5);
    EXPECT_TRUE(near(centre(*v), c.half));
    advance(0.6);
    EXPECT_TRUE(near(centre(*v), blue));
    EXPECT_TRUE(v->layer().animations().empty());
  }
}

TEST_F(TransitionTest, FadeFollowsItsTimingCurve) {
  auto v = make<View>(Rect{0, 0, 20, 20});
  v->setBackgroundColor(Color::red());
  auto t = Transition::make("fade", 1.0);
  t->timing = MediaTiming::EaseInEaseOut;
  v->layer().addAnimation(t, "");
  v->setBackgroundColor(Color::blue());
  advance(0.25);
  // An ease-in curve has moved less than a quarter of the way after a quarter of the time.
  EXPECT_GT(centre(*v).r, 0.8);
}

// A free-standing layer has no view picture of its own to fade from: the transition is kept
// but draws nothing.
TEST_F(TransitionTest, OnASublayerItIsOnlyRecorded) {
  auto v = make<View>(Rect{0, 0, 20, 20});
  auto sub = std::make_shared<Layer>();
  sub->frame = Rect{0, 0, 20, 20};
  v->layer().addSublayer(sub);
  auto t = linear("fade");
  sub->addAnimation(t, "");
  EXPECT_EQ(t->fromImage, nullptr);
  EXPECT_EQ(sub->animations().size(), 1u);
}

}  // namespace
}  // namespace kit
