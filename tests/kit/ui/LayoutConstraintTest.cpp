/*
 * Lays out small view trees under constraints and compares the resulting frames with values worked
 * out by hand. A test builds constraints either one by one with make or from visual format
 * strings, attaches them to a view or activates them, runs layoutIfNeeded on that view or an
 * ancestor, then reads the frames back. Some tests then change a constant, an active flag or a
 * size and lay out again, so they also check that the change leads to a new layout. The visual
 * format parser is tested separately too, through the constraints it returns and the lines it
 * logs.
 */
#include "kit/ui/LayoutConstraint.h"

#include <gtest/gtest.h>

#include "LayoutTestSupport.h"
#include "kit/core/Log.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"

namespace kit {
namespace {

using testing::UiTest;
using A = LayoutAttribute;
using R = LayoutRelation;

using test::Sized;
using test::constrained;

// Gives each test its own 375 x 300 container in the test window. The expected frames are derived
// from that size, so changing it means working most of them out again.
class LayoutConstraintTest : public UiTest {
 protected:
  // The base SetUp has to run first, because the container is then added to window_, which this
  // class does not set itself.
  void SetUp() override {
    UiTest::SetUp();
    container = make<View>(Rect{0, 0, 375, 300});
    window_->addSubview(container);
  }
  void vfl(const std::string& format, const std::map<std::string, View*>& views,
           const std::map<std::string, double>& metrics = {}) {
    auto list = LayoutConstraint::visualFormat(format, metrics, views);
    ASSERT_FALSE(list.empty()) << format;
    container->addConstraints(list);
  }
  // Shared ownership keeps the container alive for the whole test while constraints are built from
  // raw pointers to it.
  std::shared_ptr<View> container;
};

// Checks a chain with one flexible element. Across 375 points the button takes 50 and ends 8
// before the edge, so it starts at 317; the field runs from 10 to 317 - 8 = 309, which makes it
// 299 wide. The explicit 50 also has to win over the button's natural width of 34.
TEST_F(LayoutConstraintTest, CommentBarFromVisualFormats) {
  auto bar = make<View>(Rect{0, 617, 375, 50});
  window_->addSubview(bar);
  auto field = constrained(*bar, make<TextField>());
  auto button = constrained(*bar, make<Sized>(Size{34, 30}));
  std::map<std::string, View*> views{{"inputTextFiled", field.get()}, {"sendButton", button.get()}};
  for (const char* f : {"H:|-10-[inputTextFiled]-8-[sendButton(50)]-8-|",
                        "V:|-8-[inputTextFiled]-8-|", "V:|-8-[sendButton(30)]"})
    bar->addConstraints(LayoutConstraint::visualFormat(f, {}, views));
  bar->layoutIfNeeded();
  EXPECT_EQ(field->frame(), (Rect{10, 8, 299, 34}));
  EXPECT_EQ(button->frame(), (Rect{317, 8, 50, 30}));

  // The bar follows its width (rotation, another phone).
  bar->setFrame({0, 0, 414, 50});
  // Nothing calls setNeedsLayout here, so the new frame itself must mark the bar for layout. At
  // 414 points the button moves to 356 and the field grows by the same 39 points, to 338.
  bar->layoutIfNeeded();
  EXPECT_EQ(field->frame(), (Rect{10, 8, 338, 34}));
  EXPECT_EQ(button->frame(), (Rect{356, 8, 50, 30}));
}

// Size and centre together must give the origin: (375 - 150) / 2 = 112.5 and (300 - 150) / 2 = 75.
// The half point is expected as it is, so the solver must not round to whole points.
TEST_F(LayoutConstraintTest, CentredAndSizedWithoutSecondItem) {
  auto v = constrained(*container);
  container->addConstraints({
      LayoutConstraint::make(v.get(), A::CenterX, R::Equal, container.get(), A::CenterX, 1, 0),
      LayoutConstraint::make(v.get(), A::CenterY, R::Equal, container.get(), A::CenterY, 1, 0),
      LayoutConstraint::make(v.get(), A::Width, R::Equal, nullptr, A::NotAnAttribute, 1, 150),
      LayoutConstraint::make(v.get(), A::Height, R::Equal, nullptr, A::NotAnAttribute, 1, 150),
  });
  container->layoutIfNeeded();
  EXPECT_EQ(v->frame(), (Rect{112.5, 75, 150, 150}));
}

// The label has a position but no size constraints, so its natural 80 x 20 completes it and puts
// its trailing edge at 96. The next view starts at 96 + 8 = 104 and ends at 375 - 10 = 365, giving
// 261. This needs the label's width settled before the dependent view is placed.
TEST_F(LayoutConstraintTest, IntrinsicSizeFillsWhatConstraintsLeaveOpen) {
  auto label = constrained(*container, make<Sized>(Size{80, 20}));
  container->addConstraint(LayoutConstraint::make(label.get(), A::Leading, R::Equal,
                                                  container.get(), A::Leading, 1, 16));
  container->addConstraint(
      LayoutConstraint::make(label.get(), A::Top, R::Equal, container.get(), A::Top, 1, 10));
  // A view chained after the label (a field filling the rest of the line) starts at its end.
  auto after = constrained(*container);
  container->addConstraint(
      LayoutConstraint::make(after.get(), A::Leading, R::Equal, label.get(), A::Trailing, 1, 8));
  container->addConstraint(LayoutConstraint::make(after.get(), A::Trailing, R::Equal,
                                                  container.get(), A::Trailing, 1, -10));
  container->addConstraint(
      LayoutConstraint::make(after.get(), A::Top, R::Equal, label.get(), A::Top, 1, 0));
  container->addConstraint(
      LayoutConstraint::make(after.get(), A::Bottom, R::Equal, label.get(), A::Bottom, 1, 0));
  container->layoutIfNeeded();
  EXPECT_EQ(label->frame(), (Rect{16, 10, 80, 20}));
  EXPECT_EQ(after->frame(), (Rect{104, 10, 261, 20}));

  // A new natural size (new text) moves both once laid out again.
  static_cast<Sized*>(label.get())->setNatural({100, 20});
  container->setNeedsLayout();
  container->layoutIfNeeded();
  EXPECT_EQ(after->frame(), (Rect{124, 10, 241, 20}));

  // A view without intrinsic size and without enough constraints keeps its current size.
  auto plain = constrained(*container);
  // The size is set by hand before any constraint names this view, so 33 x 44 is what layout must
  // keep while the two constraints move the origin to (5, 6).
  plain->setFrame({0, 0, 33, 44});
  container->addConstraint(
      LayoutConstraint::make(plain.get(), A::Left, R::Equal, container.get(), A::Left, 1, 5));
  container->addConstraint(
      LayoutConstraint::make(plain.get(), A::Top, R::Equal, container.get(), A::Top, 1, 6));
  container->layoutIfNeeded();
  EXPECT_EQ(plain->frame(), (Rect{5, 6, 33, 44}));
}

// The bottom constraint has the container first, so container.bottom == v.bottom + 10 puts the
// view's bottom at 290. With a height of 40 the top is 250, and with 100 it is 190.
TEST_F(LayoutConstraintTest, ChangingAConstantLaysOutAgain) {
  auto v = constrained(*container);
  auto height =
      LayoutConstraint::make(v.get(), A::Height, R::Equal, nullptr, A::NotAnAttribute, 1, 40);
  auto bottom =
      LayoutConstraint::make(container.get(), A::Bottom, R::Equal, v.get(), A::Bottom, 1, 10);
  container->addConstraints({height, bottom});
  container->addConstraints(LayoutConstraint::visualFormat("H:|[v]|", {}, {{"v", v.get()}}));
  window_->layoutIfNeeded();
  EXPECT_EQ(v->frame(), (Rect{0, 250, 375, 40}));

  height->setConstant(100);
  // The height constraint names no second item, yet the container that holds it must be the view
  // marked, since that is where the constraint gets solved.
  EXPECT_TRUE(container->needsLayout());
  window_->layoutIfNeeded();
  EXPECT_EQ(v->frame(), (Rect{0, 190, 375, 100}));

  bottom->setActive(false);  // no vertical position left: it stays where it was
  height->setConstant(10);
  // With the bottom pin gone, the top edge at 190 is what stays, not the bottom edge at 290, so
  // the view shrinks upwards to a height of 10.
  window_->layoutIfNeeded();
  EXPECT_EQ(v->frame(), (Rect{0, 190, 375, 10}));
}

// The multiplier applies to the second attribute before the constant is added. Half of 375 is
// 187.5, and 0.2 of that gives the height 37.5. The centre at 0.5 * 187.5 = 93.75 is half the
// view's own width, so its left edge lands on 0. The other view ends at 375 - 15 = 360, is 187.5 -
// 7.5 = 180 wide, and is centred on y 37.5, hence its top at 32.5.
TEST_F(LayoutConstraintTest, MultipliersAndReversedItems) {
  auto half = constrained(*container);
  auto right = constrained(*container);
  container->addConstraints({
      LayoutConstraint::make(half.get(), A::Width, R::Equal, container.get(), A::Width, 0.5, 0),
      LayoutConstraint::make(half.get(), A::Height, R::Equal, half.get(), A::Width, 0.2,
                             0),  // aspect ratio
      LayoutConstraint::make(half.get(), A::CenterX, R::Equal, container.get(), A::CenterX, 0.5, 0),
      LayoutConstraint::make(half.get(), A::Top, R::Equal, container.get(), A::Top, 1, 0),
      // The superview first: container.right == right.right + 15, right.width == half.width - 7.5.
      LayoutConstraint::make(container.get(), A::Right, R::Equal, right.get(), A::Right, 1, 15),
      LayoutConstraint::make(right.get(), A::Width, R::Equal, half.get(), A::Width, 1, -7.5),
      LayoutConstraint::make(right.get(), A::CenterY, R::Equal, half.get(), A::Bottom, 1, 0),
      LayoutConstraint::make(right.get(), A::Height, R::Equal, nullptr, A::NotAnAttribute, 1, 10),
  });
  container->layoutIfNeeded();
  EXPECT_EQ(half->frame(), (Rect{0, 0, 187.5, 37.5}));
  EXPECT_EQ(right->frame(), (Rect{180, 32.5, 180, 10}));
}

// An inequality must change a value only when that value breaks it. The 500 point label may reach
// 375 - 8 = 367 and so is cut to 357 from its start at 10, while the 50 point one already
// satisfies the same limit and is left alone. In the last row the minimum distance is the sole
// vertical position, so the top rises exactly to 30.
TEST_F(LayoutConstraintTest, InequalitiesClamp) {
  struct Case {
    const char* name;
    Size natural;
    std::vector<const char*> formats;
    Rect expected;
  };
  const std::vector<Case> cases = {
      {"long label stops before the edge",
       {500, 20},
       {"H:|-10-[v]-(>=8)-|", "V:|[v]"},
       {10, 0, 357, 20}},
      {"short label keeps its size", {50, 20}, {"H:|-10-[v]-(>=8)-|", "V:|[v]"}, {10, 0, 50, 20}},
      {"size clamped to the maximum", {100, 20}, {"H:|[v(>=20,<=40)]", "V:|[v]"}, {0, 0, 40, 20}},
      {"size clamped to the minimum", {10, 20}, {"H:|[v(>=20,<=40)]", "V:|[v]"}, {0, 0, 20, 20}},
      {"minimum distance from the top", {10, 10}, {"H:|[v]", "V:|-(>=30)-[v]"}, {0, 30, 10, 10}},
  };
  // A new box for each row keeps the constraints and frames of one case from affecting the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto box = make<View>(Rect{0, 0, 375, 300});
    window_->addSubview(box);
    auto v = constrained(*box, make<Sized>(c.natural));
    for (const char* f : c.formats)
      box->addConstraints(LayoutConstraint::visualFormat(f, {}, {{"v", v.get()}}));
    box->layoutIfNeeded();
    EXPECT_EQ(v->frame(), c.expected);
    box->removeFromSuperview();
  }
}

// Two equalities on the same width cannot both hold, so the one with the higher priority must win
// and the other must be dropped without disturbing the result. The loser has to remain installed,
// because it takes over once the stronger one is switched off.
TEST_F(LayoutConstraintTest, LowerPrioritiesYield) {
  auto v = constrained(*container);
  auto required =
      LayoutConstraint::make(v.get(), A::Width, R::Equal, nullptr, A::NotAnAttribute, 1, 100);
  auto preferred =
      LayoutConstraint::make(v.get(), A::Width, R::Equal, nullptr, A::NotAnAttribute, 1, 200);
  preferred->setPriority(750);
  // Added before the required one: priority, not order, decides.
  container->addConstraints({preferred, required});
  container->addConstraints(LayoutConstraint::visualFormat("V:|[v(10)]", {}, {{"v", v.get()}}));
  container->addConstraints(LayoutConstraint::visualFormat("H:|[v]", {}, {{"v", v.get()}}));
  container->layoutIfNeeded();
  EXPECT_EQ(v->frame().width(), 100);
  required->setActive(false);
  container->layoutIfNeeded();
  EXPECT_EQ(v->frame().width(), 200);

  // "@" in a visual format sets the priority.
  auto list = LayoutConstraint::visualFormat("H:[v(300@250)]", {}, {{"v", v.get()}});
  // Stops the test here if the parser returns nothing, as list[0] below would otherwise read past
  // the end.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->priority(), 250);
  container->addConstraints(list);
  container->layoutIfNeeded();
  // The new width of 300 has priority 250 and loses to the 200 at priority 750, although it was
  // added last.
  EXPECT_EQ(v->frame().width(), 200);
}

// Layout has to gather constraints from views above and below the one being placed, and turn the
// results into the direct superview's coordinates. The parent is 365 wide, so the child's right
// edge is at 365 - 3 = 362 and its left at 342. Its top is 7 within the parent, not the 12 it
// would be within the container.
TEST_F(LayoutConstraintTest, ConstraintsFromAncestorsAndTheSubviewItself) {
  auto parent = constrained(*container);
  auto child = constrained(*parent);
  container->addConstraints(
      LayoutConstraint::visualFormat("H:|-5-[p]-5-|", {}, {{"p", parent.get()}}));
  container->addConstraints(
      LayoutConstraint::visualFormat("V:|-5-[p]-5-|", {}, {{"p", parent.get()}}));
  // The grandparent holds the child's position relative to its parent; the child holds its size.
  container->addConstraint(
      LayoutConstraint::make(child.get(), A::Top, R::Equal, parent.get(), A::Top, 1, 7));
  container->addConstraint(
      LayoutConstraint::make(child.get(), A::Trailing, R::Equal, parent.get(), A::Trailing, 1, -3));
  child->addConstraint(
      LayoutConstraint::make(child.get(), A::Width, R::Equal, nullptr, A::NotAnAttribute, 1, 20));
  child->addConstraint(
      LayoutConstraint::make(child.get(), A::Height, R::Equal, nullptr, A::NotAnAttribute, 1, 20));
  window_->layoutIfNeeded();
  EXPECT_EQ(parent->frame(), (Rect{5, 5, 365, 290}));
  EXPECT_EQ(child->frame(), (Rect{342, 7, 20, 20}));
}

// The holder depends on the items named: the width concerns one view and goes on that view itself,
// while the pin joins two siblings and goes on their shared superview.
TEST_F(LayoutConstraintTest, ActivateInstallsOnTheCommonAncestor) {
  auto a = constrained(*container);
  auto b = constrained(*container);
  auto width =
      LayoutConstraint::make(a.get(), A::Width, R::Equal, nullptr, A::NotAnAttribute, 1, 10);
  auto pin = LayoutConstraint::make(b.get(), A::Left, R::Equal, a.get(), A::Right, 1, 0);
  LayoutConstraint::activateConstraints({width, pin});
  EXPECT_EQ(a->constraints().size(), 1u);
  EXPECT_EQ(container->constraints().size(), 1u);
  LayoutConstraint::activateConstraints({pin});  // not added twice
  EXPECT_EQ(container->constraints().size(), 1u);
}

// A bare "-" stands for 20 points next to the superview and 8 between views. In the first row that
// leaves 375 - 20 - 8 - 20 = 327 for two equal widths of 163.5, and the second view starts at 20 +
// 163.5 + 8 = 191.5. In the negative row b's top is 300 - 5.5 - 20 = 274.5, and a gap of -1 puts
// a's bottom at 275.5, one point inside b.
TEST_F(LayoutConstraintTest, VisualFormatSpacingAndSizes) {
  struct Case {
    const char* name;
    std::vector<const char*> formats;
    Rect a, b;
  };
  // The container is 375 x 300; a and b have no intrinsic size and start as 0 x 0.
  const std::vector<Case> cases = {
      {"default spacing to the superview and between views",
       {"H:|-[a]-[b(==a)]-|", "V:|-[a]-|", "V:|-[b]-|"},
       {20, 20, 163.5, 260},
       {191.5, 20, 163.5, 260}},
      {"flush elements and metrics",
       {"H:|[a(w)][b]|", "V:|-top-[a(h)][b(h)]"},
       {0, 5, 100, 30},
       {100, 35, 275, 30}},
      {"negative and fractional spacing towards the bottom",
       {"V:[a(20)]-(-1)-[b(20)]-5.5-|", "H:|[a(10)]", "H:|[b(10)]"},
       {0, 255.5, 10, 20},
       {0, 274.5, 10, 20}},
      {"trailing chain",
       {"H:[a(40)]-[b(40)]-|", "V:|[a(1)]", "V:|[b(1)]"},
       {267, 0, 40, 1},
       {315, 0, 40, 1}},
      {"spaces are ignored",
       {"H: | - 10 - [ a ( 40 ) ]", "V:|[a(1)]", "H:|[b(==a)]", "V:[b(2)]|"},
       {10, 0, 40, 1},
       {0, 298, 40, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto box = make<View>(Rect{0, 0, 375, 300});
    window_->addSubview(box);
    auto a = constrained(*box), b = constrained(*box);
    for (const char* f : c.formats) {
      auto list = LayoutConstraint::visualFormat(f, {{"w", 100}, {"h", 30}, {"top", 5}},
                                                 {{"a", a.get()}, {"b", b.get()}});
      EXPECT_FALSE(list.empty()) << f;
      box->addConstraints(list);
    }
    box->layoutIfNeeded();
    EXPECT_EQ(a->frame(), c.a);
    EXPECT_EQ(b->frame(), c.b);
    box->removeFromSuperview();
  }
}

// A bad format must give an empty list even when its beginning parses, as in "H:|-10-[a", so
// callers never receive half a chain. The formats cover unknown views and metrics, a wrong axis
// letter, unbalanced brackets, a relation without a value, and a superview bar for a view that has
// no superview.
TEST_F(LayoutConstraintTest, VisualFormatErrorsGiveNothingAndLog) {
  auto a = constrained(*container);
  auto orphan = make<View>();
  std::vector<std::string> lines;
  setLogSink([&](LogLevel, const std::string& line) { lines.push_back(line); });
  for (const char* f : {"H:|-10-[missing]", "H:|-10-[a", "X:[a]", "H:[a(wide)]", "H:|-gap-[a]",
                        "H:[a]]", "H:[a]-(==a)-|", "H:|[orphan]|", "H:[a(>=)]", ""}) {
    // Clearing before each format makes the count below belong to that format alone: one error,
    // one logged line.
    lines.clear();
    EXPECT_TRUE(
        LayoutConstraint::visualFormat(f, {}, {{"a", a.get()}, {"orphan", orphan.get()}}).empty())
        << f;
    EXPECT_EQ(lines.size(), 1u) << f;
  }
  // The sink refers to the local vector, so it must be removed before the test returns; a later
  // log line would otherwise write to a destroyed object.
  setLogSink(nullptr);
  // Without a superview bar the same view is fine.
  EXPECT_EQ(LayoutConstraint::visualFormat("H:[orphan(10)]", {}, {{"orphan", orphan.get()}}).size(),
            1u);
}

// Pins down item order and sign as well as geometry. Spacing is stored on the later element, as in
// b.leading == a.trailing + 12. At the closing bar the superview is the later element, so it
// becomes the first item and the constant there need not be negated.
TEST_F(LayoutConstraintTest, VisualFormatBuildsThePlatformsConstraints) {
  auto a = constrained(*container), b = constrained(*container);
  auto list = LayoutConstraint::visualFormat("H:|-(>=8@500)-[a]-12-[b]|", {},
                                             {{"a", a.get()}, {"b", b.get()}});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->firstItem(), a.get());
  EXPECT_EQ(list[0]->firstAttribute(), A::Leading);
  EXPECT_EQ(list[0]->relation(), R::GreaterThanOrEqual);
  EXPECT_EQ(list[0]->secondItem(), container.get());
  EXPECT_EQ(list[0]->constant(), 8);
  EXPECT_EQ(list[0]->priority(), 500);
  EXPECT_EQ(list[1]->firstItem(), b.get());
  EXPECT_EQ(list[1]->firstAttribute(), A::Leading);
  EXPECT_EQ(list[1]->secondItem(), a.get());
  EXPECT_EQ(list[1]->secondAttribute(), A::Trailing);
  EXPECT_EQ(list[1]->constant(), 12);
  // The trailing superview edge comes first in its constraint.
  EXPECT_EQ(list[2]->firstItem(), container.get());
  EXPECT_EQ(list[2]->firstAttribute(), A::Trailing);
  EXPECT_EQ(list[2]->secondItem(), b.get());
  EXPECT_EQ(list[2]->constant(), 0);
}

// Layout must set bounds and centre rather than the frame, which a scale would distort. The
// constrained rectangle is 100 x 50 at (10, 10), so the centre is (10 + 50, 10 + 25) = (60, 35)
// whatever the transform.
TEST_F(LayoutConstraintTest, TransformedViewKeepsItsTransform) {
  auto v = constrained(*container);
  container->addConstraints(
      LayoutConstraint::visualFormat("H:|-10-[v(100)]", {}, {{"v", v.get()}}));
  container->addConstraints(LayoutConstraint::visualFormat("V:|-10-[v(50)]", {}, {{"v", v.get()}}));
  v->setTransform(AffineTransform::scale(2, 2));
  container->layoutIfNeeded();
  EXPECT_EQ(v->bounds().size, (Size{100, 50}));
  EXPECT_EQ(v->center(), (Point{60, 35}));
  EXPECT_EQ(v->transform(), AffineTransform::scale(2, 2));
}

// Constraints may refer to a view that has none of its own; its current frame then serves as given
// input and must not move. The left edge is 50 + 70 + 1 = 121, and the height runs from the top at
// 60 to the fixed view's middle at 60 + 40 = 100, giving 40.
TEST_F(LayoutConstraintTest, ViewsPlacedByFramesAreFixedPoints) {
  auto fixed = make<View>(Rect{50, 60, 70, 80});
  container->addSubview(fixed);
  auto v = constrained(*container);
  container->addConstraints({
      LayoutConstraint::make(v.get(), A::Left, R::Equal, fixed.get(), A::Right, 1, 1),
      LayoutConstraint::make(v.get(), A::Top, R::Equal, fixed.get(), A::Top, 1, 0),
      LayoutConstraint::make(v.get(), A::Width, R::Equal, fixed.get(), A::Width, 1, 0),
      LayoutConstraint::make(v.get(), A::Bottom, R::Equal, fixed.get(), A::CenterY, 1, 0),
  });
  container->layoutIfNeeded();
  EXPECT_EQ(fixed->frame(), (Rect{50, 60, 70, 80}));
  EXPECT_EQ(v->frame(), (Rect{121, 60, 70, 40}));
}

}  // namespace
}  // namespace kit
