#include "kit/ui/StackView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/testing/UiTest.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

namespace kit {
namespace {

using testing::UiTest;
using Align = StackViewAlignment;
using Dist = StackViewDistribution;

// A view with a natural size, as labels and buttons have; -1 in a dimension means none.
class Sized : public View {
 public:
  explicit Sized(Size natural, const Rect& frame = {}) : View(frame), natural_(natural) {}
  Size intrinsicContentSize() const override { return natural_; }

 private:
  Size natural_;
};

Size flip(Size s) {
  return {s.height, s.width};
}
Rect flip(const Rect& r) {
  return {r.y(), r.x(), r.height(), r.width()};
}

std::vector<Rect> framesOf(const std::vector<std::shared_ptr<View>>& views) {
  std::vector<Rect> frames;
  for (auto& v : views) frames.push_back(v->frame());
  return frames;
}

struct ArrangementCase {
  Dist distribution;
  Align alignment;
  std::vector<Rect> expected;  // for a horizontal stack
};

// Every distribution with every alignment, on a 200x60 row with 10 points of spacing: A and B
// have intrinsic sizes, C has none and falls back to its 20x30 frame. The same case runs on a
// column, with every size and frame transposed.
TEST(StackViewTest, DistributionsAndAlignmentsPlaceTheArrangedViews) {
  // Fill: C (no intrinsic width) takes the 90 points left over. FillEqually: (200 - 20) / 3.
  // EqualSpacing: 90 points of views, (200 - 90) / 2 between them.
  const std::vector<ArrangementCase> cases = {
      {Dist::Fill, Align::Fill, {{0, 0, 30, 60}, {40, 0, 40, 60}, {90, 0, 110, 60}}},
      {Dist::Fill, Align::Leading, {{0, 0, 30, 20}, {40, 0, 40, 50}, {90, 0, 110, 30}}},
      {Dist::Fill, Align::Center, {{0, 20, 30, 20}, {40, 5, 40, 50}, {90, 15, 110, 30}}},
      {Dist::Fill, Align::Trailing, {{0, 40, 30, 20}, {40, 10, 40, 50}, {90, 30, 110, 30}}},
      {Dist::FillEqually, Align::Fill, {{0, 0, 60, 60}, {70, 0, 60, 60}, {140, 0, 60, 60}}},
      {Dist::FillEqually, Align::Leading, {{0, 0, 60, 20}, {70, 0, 60, 50}, {140, 0, 60, 30}}},
      {Dist::FillEqually, Align::Center, {{0, 20, 60, 20}, {70, 5, 60, 50}, {140, 15, 60, 30}}},
      {Dist::FillEqually, Align::Trailing, {{0, 40, 60, 20}, {70, 10, 60, 50}, {140, 30, 60, 30}}},
      {Dist::EqualSpacing, Align::Fill, {{0, 0, 30, 60}, {85, 0, 40, 60}, {180, 0, 20, 60}}},
      {Dist::EqualSpacing, Align::Leading, {{0, 0, 30, 20}, {85, 0, 40, 50}, {180, 0, 20, 30}}},
      {Dist::EqualSpacing, Align::Center, {{0, 20, 30, 20}, {85, 5, 40, 50}, {180, 15, 20, 30}}},
      {Dist::EqualSpacing, Align::Trailing, {{0, 40, 30, 20}, {85, 10, 40, 50}, {180, 30, 20, 30}}},
  };
  for (bool vertical : {false, true}) {
    for (const auto& c : cases) {
      auto t = [&](Size s) { return vertical ? flip(s) : s; };
      auto tr = [&](const Rect& r) { return vertical ? flip(r) : r; };
      auto stack = make<StackView>(tr(Rect{0, 0, 200, 60}));
      stack->setAxis(vertical ? LayoutConstraintAxis::Vertical : LayoutConstraintAxis::Horizontal);
      stack->setSpacing(10);
      stack->setDistribution(c.distribution);
      stack->setAlignment(c.alignment);
      std::vector<std::shared_ptr<View>> views = {
          make<Sized>(t({30, 20})), make<Sized>(t({40, 50})),
          make<Sized>(Size{-1, -1}, tr(Rect{0, 0, 20, 30}))};
      for (auto& v : views) stack->addArrangedSubview(v);
      stack->layoutIfNeeded();

      std::vector<Rect> expected;
      for (auto& r : c.expected) expected.push_back(tr(r));
      EXPECT_EQ(framesOf(views), expected)
          << "distribution " << int(c.distribution) << ", alignment " << int(c.alignment)
          << (vertical ? ", vertical" : ", horizontal");
    }
  }
}

TEST(StackViewTest, ShortfallComesFromTheLastViewFirst) {
  // 30 + 40 + 50 + 2 x 10 = 140 points wanted in 110: the last view gives up 30; then in 50
  // it gives up all 50 and the one before it the remaining 40.
  auto stack = make<StackView>(Rect{0, 0, 110, 20});
  stack->setSpacing(10);
  std::vector<std::shared_ptr<View>> views = {make<Sized>(Size{30, 20}), make<Sized>(Size{40, 20}),
                                              make<Sized>(Size{50, 20})};
  for (auto& v : views) stack->addArrangedSubview(v);
  stack->layoutIfNeeded();
  EXPECT_EQ(framesOf(views), (std::vector<Rect>{{0, 0, 30, 20}, {40, 0, 40, 20}, {90, 0, 20, 20}}));

  stack->setFrame({0, 0, 50, 20});
  stack->layoutIfNeeded();
  EXPECT_EQ(framesOf(views), (std::vector<Rect>{{0, 0, 30, 20}, {40, 0, 0, 20}, {50, 0, 0, 20}}));
}

TEST(StackViewTest, HiddenViewsTakeNoSpaceAndShowingThemLaysOutAgain) {
  auto stack = make<StackView>(Rect{0, 0, 200, 60});
  stack->setSpacing(10);
  auto a = make<Sized>(Size{30, 20});
  auto b = make<Sized>(Size{40, 50});
  auto c = make<Sized>(Size{-1, 10}, Rect{0, 0, 20, 10});
  for (auto& v : std::vector<std::shared_ptr<View>>{a, b, c}) stack->addArrangedSubview(v);
  stack->layoutIfNeeded();
  EXPECT_EQ(c->frame(), (Rect{90, 0, 110, 60}));

  b->setHidden(true);
  EXPECT_TRUE(stack->needsLayout());
  // c has no intrinsic width: it counts as wide as it was laid out last.
  EXPECT_EQ(stack->intrinsicContentSize(), (Size{30 + 10 + 110, 20}));
  stack->layoutIfNeeded();
  EXPECT_EQ(a->frame(), (Rect{0, 0, 30, 60}));
  EXPECT_EQ(c->frame(), (Rect{40, 0, 160, 60}));
  EXPECT_EQ(b->superview(), stack.get());  // still arranged, only not shown
  EXPECT_EQ(stack->arrangedSubviews().size(), 3u);

  b->setHidden(false);
  EXPECT_TRUE(stack->needsLayout());
  stack->layoutIfNeeded();
  EXPECT_EQ(framesOf({a, b, c}),
            (std::vector<Rect>{{0, 0, 30, 60}, {40, 0, 40, 60}, {90, 0, 110, 60}}));

  // Hiding a subview that is not arranged changes nothing in the arrangement.
  auto decoration = make<View>(Rect{0, 0, 5, 5});
  stack->addSubview(decoration);
  stack->layoutIfNeeded();
  decoration->setHidden(true);
  EXPECT_FALSE(stack->needsLayout());
}

TEST(StackViewTest, SpacingAndMarginsShapeTheAreaAndTheIntrinsicSize) {
  auto stack = make<StackView>(Rect{0, 0, 200, 150});
  stack->setAxis(LayoutConstraintAxis::Vertical);
  stack->setAlignment(Align::Trailing);
  stack->setSpacing(8);
  stack->setLayoutMargins({10, 20, 30, 40});  // top, left, bottom, right
  auto a = make<Sized>(Size{50, 20});
  auto b = make<Sized>(Size{70, 30});
  stack->addArrangedSubview(a);
  stack->addArrangedSubview(b);

  // Margins count only once the arrangement is relative to them.
  stack->layoutIfNeeded();
  EXPECT_EQ(a->frame(), (Rect{150, 0, 50, 20}));
  EXPECT_EQ(b->frame(), (Rect{130, 28, 70, 122}));  // the last view takes the slack
  EXPECT_EQ(stack->intrinsicContentSize(), (Size{70, 20 + 8 + 30}));

  stack->setLayoutMarginsRelativeArrangement(true);
  EXPECT_TRUE(stack->needsLayout());
  stack->layoutIfNeeded();
  EXPECT_EQ(a->frame(), (Rect{110, 10, 50, 20}));
  EXPECT_EQ(b->frame(), (Rect{90, 38, 70, 82}));
  stack->setFrame({0, 0, 200, 200});
  EXPECT_EQ(stack->sizeThatFits({}), (Size{20 + 70 + 40, 10 + 20 + 8 + 30 + 30}));
  b->removeFromSuperview();
  EXPECT_EQ(stack->intrinsicContentSize(), (Size{20 + 50 + 40, 10 + 20 + 30}));
}

TEST(StackViewTest, ArrangedSubviewsStayASubsetOfSubviews) {
  auto stack = make<StackView>();
  auto a = make<View>(), b = make<View>(), c = make<View>();
  stack->addArrangedSubview(a);
  stack->addArrangedSubview(b);
  stack->insertArrangedSubview(c, 0);
  EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<View>>{c, a, b}));
  EXPECT_EQ(stack->subviews(), (std::vector<std::shared_ptr<View>>{a, b, c}));

  stack->insertArrangedSubview(c, 3);  // moves within the arrangement, not among subviews
  EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<View>>{a, b, c}));
  EXPECT_EQ(stack->subviews().size(), 3u);

  stack->removeArrangedSubview(a.get());
  EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<View>>{b, c}));
  EXPECT_EQ(a->superview(), stack.get());
  stack->addArrangedSubview(a);  // a subview already: arranged again, not added twice
  EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<View>>{b, c, a}));
  EXPECT_EQ(stack->subviews().size(), 3u);

  b->removeFromSuperview();
  EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<View>>{c, a}));
  auto other = make<StackView>(std::vector<std::shared_ptr<View>>{c});  // moves c over
  EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<View>>{a}));
  EXPECT_EQ(other->arrangedSubviews(), (std::vector<std::shared_ptr<View>>{c}));

  stack->addArrangedSubview(stack);  // refused, as addSubview refuses
  stack->addArrangedSubview(nullptr);
  EXPECT_EQ(stack->arrangedSubviews().size(), 1u);
}

TEST(StackViewTest, NestedStacksSizeFromTheirContentAndRelayOutTogether) {
  // A column of: a row (A, B centred), a fixed-size view and a plain view that takes the rest.
  auto row = make<StackView>();
  row->setSpacing(10);
  row->setAlignment(Align::Center);
  auto a = make<Sized>(Size{30, 20});
  auto b = make<Sized>(Size{40, 50});
  row->addArrangedSubview(a);
  row->addArrangedSubview(b);
  EXPECT_EQ(row->intrinsicContentSize(), (Size{80, 50}));

  auto column = make<StackView>(Rect{0, 0, 100, 200});
  column->setAxis(LayoutConstraintAxis::Vertical);
  column->setAlignment(Align::Leading);
  column->setSpacing(5);
  auto e = make<Sized>(Size{60, 25});
  auto rest = make<View>(Rect{0, 0, 10, 0});
  for (auto& v : std::vector<std::shared_ptr<View>>{row, e, rest}) column->addArrangedSubview(v);
  EXPECT_EQ(column->intrinsicContentSize(), (Size{80, 50 + 5 + 25 + 5 + 0}));
  column->layoutIfNeeded();
  EXPECT_EQ(framesOf({row, e, rest}),
            (std::vector<Rect>{{0, 0, 80, 50}, {0, 55, 60, 25}, {0, 85, 10, 115}}));
  EXPECT_EQ(framesOf({a, b}), (std::vector<Rect>{{0, 15, 30, 20}, {40, 0, 40, 50}}));

  // The row now wants 110 points: the column gives it its 100 and the row's last view gives up
  // the difference.
  auto d = make<Sized>(Size{20, 10});
  row->addArrangedSubview(d);
  EXPECT_TRUE(column->needsLayout());
  column->layoutIfNeeded();
  EXPECT_EQ(row->frame(), (Rect{0, 0, 100, 50}));
  EXPECT_EQ(d->frame(), (Rect{90, 20, 10, 10}));
}

TEST(StackViewTest, SitsInAConstraintLayoutAtItsIntrinsicSize) {
  auto container = make<View>(Rect{0, 0, 300, 200});
  auto stack = make<StackView>(
      std::vector<std::shared_ptr<View>>{make<Sized>(Size{30, 20}), make<Sized>(Size{40, 50})});
  stack->setSpacing(10);
  stack->setTranslatesAutoresizingMaskIntoConstraints(false);
  container->addSubview(stack);
  using A = LayoutAttribute;
  container->addConstraints({
      LayoutConstraint::make(stack.get(), A::CenterX, LayoutRelation::Equal, container.get(),
                             A::CenterX, 1, 0),
      LayoutConstraint::make(stack.get(), A::CenterY, LayoutRelation::Equal, container.get(),
                             A::CenterY, 1, 0),
  });
  container->layoutIfNeeded();
  EXPECT_EQ(stack->frame(), (Rect{110, 75, 80, 50}));
  EXPECT_EQ(stack->arrangedSubviews()[1]->frame(), (Rect{40, 0, 40, 50}));
}

class StackViewLabelTest : public UiTest {};

TEST_F(StackViewLabelTest, WrappingLabelIsMeasuredAtTheWidthItGets) {
  auto column = make<StackView>(Rect{0, 0, 120, 400});
  column->setAxis(LayoutConstraintAxis::Vertical);
  auto label = make<Label>();
  label->setNumberOfLines(0);
  label->setText("A line of text long enough to wrap at least twice in a narrow column");
  auto rest = make<View>();
  column->addArrangedSubview(label);
  column->addArrangedSubview(rest);
  window_->addSubview(column);
  column->layoutIfNeeded();

  Size wrapped = label->sizeThatFits({120, 0});
  EXPECT_GT(wrapped.height, label->sizeThatFits({0, 0}).height * 2);  // the fixture wraps
  EXPECT_EQ(label->frame(), (Rect{0, 0, 120, wrapped.height}));
  EXPECT_EQ(rest->frame(), (Rect{0, wrapped.height, 120, 400 - wrapped.height}));
}

}  // namespace
}  // namespace kit
