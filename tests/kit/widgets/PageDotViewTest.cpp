#include "kit/widgets/PageDotView.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "kit/testing/UiTest.h"
#include "kit/ui/Animation.h"

namespace kit {
namespace {

// A dot is only ever made with a frame.
static_assert(!std::is_default_constructible_v<PageDotView>);
static_assert(std::is_constructible_v<PageDotView, const Rect&>);
static_assert(!std::is_convertible_v<Rect, PageDotView>);

// A dot that fills and grows on a spring when it becomes current, the way page rows animate
// theirs: thrown back first (initial velocity -20) on the way in, straight back on the way out.
class SpringDot : public PageDotView {
 public:
  using PageDotView::PageDotView;
  void changeActivityState(bool active) override {
    states.push_back(active);
    View::animateWithSpring(1.0, 0, 0.5, active ? -20 : 0, AnimationOption::CurveLinear, [&] {
      setBackgroundColor(active ? Color::orange() : Color::whiteColor());
      setTransform(active ? AffineTransform::scale(1.4, 1.4) : AffineTransform::identity());
    });
  }
  std::vector<bool> states;
};

class PageDotViewTest : public testing::UiTest {};

TEST_F(PageDotViewTest, RowsTalkToTheirDotsThroughTheBase) {
  std::vector<std::shared_ptr<PageDotView>> row = {make<SpringDot>(Rect{0, 0, 8, 8}),
                                                   make<PageDotView>(Rect{16, 0, 8, 8})};
  for (auto& dot : row) dot->changeActivityState(true);
  EXPECT_EQ(static_cast<SpringDot&>(*row[0]).states, std::vector<bool>{true});
  EXPECT_EQ(row[1]->frame(), (Rect{16, 0, 8, 8}));
  EXPECT_FALSE(row[1]->isAnimating());  // the plain base shows no state
  EXPECT_FALSE(row[1]->backgroundColor().has_value());
}

TEST_F(PageDotViewTest, SpringVelocityDecidesTheFirstMoveAndTheDotSettlesInOneSecond) {
  auto dot = make<SpringDot>(Rect{0, 0, 8, 8});
  dot->changeActivityState(true);
  advance(0.05);
  // Thrown back: smaller than at rest, and a colour coming from clear stays a colour.
  EXPECT_LT(dot->presentationTransform().a, 1.0);
  for (double channel :
       {dot->presentationBackgroundColor()->r, dot->presentationBackgroundColor()->a}) {
    EXPECT_GE(channel, 0.0);
    EXPECT_LE(channel, 1.0);
  }
  advance(1.0);
  EXPECT_FALSE(dot->isAnimating());
  EXPECT_NEAR(dot->presentationTransform().a, 1.4, 1e-9);
  EXPECT_EQ(dot->presentationBackgroundColor(), Color::orange());

  dot->changeActivityState(false);
  advance(0.05);
  double a = dot->presentationTransform().a;
  EXPECT_LT(a, 1.4);  // straight on towards rest
  EXPECT_GT(a, 1.0);
  advance(1.0);
  EXPECT_NEAR(dot->presentationTransform().a, 1.0, 1e-9);
  EXPECT_EQ(dot->presentationBackgroundColor(), Color::whiteColor());
}

}  // namespace
}  // namespace kit
