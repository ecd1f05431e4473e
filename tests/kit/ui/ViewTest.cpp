#include "kit/ui/View.h"

#include <gtest/gtest.h>

#include "kit/testing/UiTest.h"

namespace kit {
namespace {

using testing::UiTest;

class ViewTest : public UiTest {};

TEST_F(ViewTest, FrameBoundsAndCenterStayConsistent) {
  auto v = make<View>(Rect{10, 20, 100, 50});
  EXPECT_EQ(v->center(), (Point{60, 45}));
  EXPECT_EQ(v->bounds(), (Rect{0, 0, 100, 50}));
  v->setTransform(AffineTransform::scale(2, 2));
  EXPECT_EQ(v->frame(), (Rect{-40, -5, 200, 100}));  // scaled about the centre
  v->setTransform({});
  v->setBounds(Rect{0, 30, 100, 50});  // scrolling moves the origin only
  EXPECT_EQ(v->frame(), (Rect{10, 20, 100, 50}));
}

TEST_F(ViewTest, SubviewOrderOperations) {
  auto parent = make<View>();
  auto a = make<View>(), b = make<View>(), c = make<View>();
  parent->addSubview(a);
  parent->addSubview(b);
  parent->insertSubview(c, 0);
  ASSERT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{c, a, b}));
  parent->bringSubviewToFront(c.get());
  parent->insertSubviewBelow(b, a.get());
  EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{b, a, c}));
  parent->addSubview(b);  // re-adding moves to the front
  EXPECT_EQ(parent->subviews().back(), b);
  parent->addSubview(parent);  // a view cannot contain itself
  a->addSubview(parent);       // nor an ancestor
  EXPECT_EQ(parent->superview(), nullptr);
  auto other = make<View>();
  other->addSubview(a);  // moving takes it from its old superview
  EXPECT_EQ(parent->subviews().size(), 2u);
  EXPECT_EQ(a->superview(), other.get());
}

TEST_F(ViewTest, SubviewsOutliveTheirSuperviewSafely) {
  auto child = make<View>();
  {
    auto parent = make<View>();
    parent->addSubview(child);
    window_->addSubview(parent);
    EXPECT_EQ(child->window(), window_.get());
    parent->removeFromSuperview();
    EXPECT_EQ(child->window(), nullptr);
  }
  EXPECT_EQ(child->superview(), nullptr);
}

TEST_F(ViewTest, ViewWithTagSearchesDepthFirstIncludingSelf) {
  auto root = make<View>();
  auto a = make<View>(), b = make<View>(), deep = make<View>();
  root->setTag(1);
  a->setTag(2);
  deep->setTag(3);
  root->addSubview(a);
  root->addSubview(b);
  b->addSubview(deep);
  EXPECT_EQ(root->viewWithTag(1), root.get());
  EXPECT_EQ(root->viewWithTag(3), deep.get());
  EXPECT_EQ(root->viewWithTag(9), nullptr);
}

TEST_F(ViewTest, HitTestingHonoursHiddenAlphaInteractionAndOrder) {
  auto back = make<View>(Rect{0, 0, 100, 100});
  auto front = make<View>(Rect{50, 50, 100, 100});
  window_->addSubview(back);
  window_->addSubview(front);
  struct Case {
    const char* name;
    std::function<void()> setup;
    Point p;
    View* expected;
  };
  std::vector<Case> cases = {
      {"front wins where they overlap", [] {}, {60, 60}, front.get()},
      {"hidden front is skipped", [&] { front->setHidden(true); }, {60, 60}, back.get()},
      {"nearly transparent front is skipped", [&] { front->setAlpha(0.005); }, {60, 60}, back.get()},
      {"non-interactive front is skipped", [&] { front->setUserInteractionEnabled(false); }, {60, 60}, back.get()},
      {"outside every subview hits the window", [] {}, {300, 300}, window_.get()},
  };
  for (auto& c : cases) {
    front->setHidden(false);
    front->setAlpha(1);
    front->setUserInteractionEnabled(true);
    c.setup();
    EXPECT_EQ(window_->hitTest(c.p, nullptr), c.expected) << c.name;
  }
}

TEST_F(ViewTest, HitTestingFollowsTransformsAndBoundsOrigin) {
  auto scroller = make<View>(Rect{0, 100, 200, 200});
  scroller->setBounds(Rect{0, 300, 200, 200});  // scrolled down by 300
  auto row = make<View>(Rect{0, 320, 200, 40});
  scroller->addSubview(row);
  window_->addSubview(scroller);
  EXPECT_EQ(window_->hitTest({10, 130}, nullptr), row.get());
  EXPECT_EQ(row->convertPointFrom({10, 130}, nullptr), (Point{10, 10}));
  EXPECT_EQ(row->convertRectTo(Rect{0, 0, 10, 10}, nullptr), (Rect{0, 120, 10, 10}));

  auto rotated = make<View>(Rect{250, 250, 100, 20});
  rotated->setTransform(AffineTransform::rotation(M_PI / 2));  // now 20 wide, 100 tall
  window_->addSubview(rotated);
  EXPECT_EQ(window_->hitTest({300, 215}, nullptr), rotated.get());
  EXPECT_NE(window_->hitTest({255, 260}, nullptr), rotated.get());
}

TEST_F(ViewTest, AutoresizingFollowsTheMask) {
  auto parent = make<View>(Rect{0, 0, 100, 100});
  auto stretch = make<View>(Rect{10, 10, 80, 20});
  stretch->setAutoresizingMask(Autoresizing::FlexibleWidth);
  auto pinnedRight = make<View>(Rect{70, 70, 20, 20});
  pinnedRight->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleTopMargin);
  auto fixed = make<View>(Rect{10, 40, 20, 20});
  parent->addSubview(stretch);
  parent->addSubview(pinnedRight);
  parent->addSubview(fixed);
  parent->setFrame(Rect{0, 0, 200, 150});
  EXPECT_EQ(stretch->frame(), (Rect{10, 10, 180, 20}));
  EXPECT_EQ(pinnedRight->frame(), (Rect{170, 120, 20, 20}));
  EXPECT_EQ(fixed->frame(), (Rect{10, 40, 20, 20}));
}

TEST_F(ViewTest, LayoutRunsOncePerRequestTopDown) {
  struct Recorder : View {
    std::vector<std::string>* log;
    std::string name;
    void layoutSubviews() override {
      View::layoutSubviews();
      log->push_back(name);
    }
  };
  std::vector<std::string> log;
  auto parent = make<Recorder>();
  auto child = make<Recorder>();
  parent->log = child->log = &log;
  parent->name = "parent";
  child->name = "child";
  parent->addSubview(child);
  parent->layoutIfNeeded();
  EXPECT_EQ(log, (std::vector<std::string>{"parent", "child"}));
  log.clear();
  parent->layoutIfNeeded();
  EXPECT_TRUE(log.empty());
  child->setFrame(Rect{0, 0, 10, 10});  // a size change asks the child to lay out again
  parent->layoutIfNeeded();
  EXPECT_EQ(log, (std::vector<std::string>{"child"}));
}

}  // namespace
}  // namespace kit
