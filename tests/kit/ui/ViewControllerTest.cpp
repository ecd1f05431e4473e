#include "kit/ui/ViewController.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <utility>

#include "kit/testing/UiTest.h"
#include "kit/ui/View.h"

namespace kit {
namespace {

using testing::UiTest;

// Logs its life cycle into a shared journal.
struct JournalScreen : ViewController {
  JournalScreen(std::string n, std::vector<std::string>* j) : name(std::move(n)), journal(j) {}
  std::string name;
  std::vector<std::string>* journal;
  void viewDidLoad() override { journal->push_back(name + ".didLoad"); }
  void viewWillAppear(bool) override { journal->push_back(name + ".willAppear"); }
  void viewDidAppear(bool) override { journal->push_back(name + ".didAppear"); }
  void viewWillDisappear(bool) override { journal->push_back(name + ".willDisappear"); }
  void viewDidDisappear(bool) override { journal->push_back(name + ".didDisappear"); }
};

class ViewControllerTest : public UiTest {
 protected:
  std::vector<std::string> journal;
};

TEST_F(ViewControllerTest, PresentAndDismissRunTheLifeCycleInOrder) {
  auto a = std::make_shared<JournalScreen>("A", &journal);
  window_->setRootViewController(a);
  window_->makeKeyAndVisible();
  EXPECT_EQ(journal, (std::vector<std::string>{"A.didLoad", "A.willAppear", "A.didAppear"}));

  journal.clear();
  auto b = std::make_shared<JournalScreen>("B", &journal);
  bool presented = false;
  a->presentViewController(b, true, [&] { presented = true; });
  EXPECT_EQ(journal, (std::vector<std::string>{"B.didLoad", "A.willDisappear", "B.willAppear"}));
  EXPECT_EQ(a->presentedViewController(), b.get());
  EXPECT_EQ(b->presentingViewController(), a.get());
  advance(ViewController::kPresentDuration + 0.1);
  EXPECT_TRUE(presented);
  EXPECT_EQ(journal, (std::vector<std::string>{"B.didLoad", "A.willDisappear", "B.willAppear", "B.didAppear",
                                               "A.didDisappear"}));
  EXPECT_EQ(a->view()->superview(), nullptr);  // covered screens leave the window

  journal.clear();
  bool dismissed = false;
  b->dismissViewController(true, [&] { dismissed = true; });  // the presented one asks: goes to its presenter
  advance(ViewController::kPresentDuration + 0.1);
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(journal,
            (std::vector<std::string>{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
  EXPECT_EQ(a->presentedViewController(), nullptr);
  EXPECT_EQ(a->view()->superview(), window_.get());
  EXPECT_EQ(b->view()->superview(), nullptr);
}

// A dismissal that starts while the presentation still slides in leaves the presenter's view
// in the window, however the presentation's end falls, and the presenter can present again.
TEST_F(ViewControllerTest, DismissingDuringThePresentationLeavesThePresenterInTheWindow) {
  auto a = std::make_shared<JournalScreen>("A", &journal);
  window_->setRootViewController(a);
  window_->makeKeyAndVisible();
  auto b = std::make_shared<JournalScreen>("B", &journal);
  a->presentViewController(b, true);
  advance(ViewController::kPresentDuration / 2);
  b->dismissViewController(true);
  advance(ViewController::kPresentDuration + 0.1);
  EXPECT_EQ(a->presentedViewController(), nullptr);
  EXPECT_EQ(a->view()->superview(), window_.get());
  auto c = std::make_shared<JournalScreen>("C", &journal);
  a->presentViewController(c, false);
  EXPECT_EQ(a->presentedViewController(), c.get());
}

// A root that opens a screen as soon as it appears (set as root of a window that is shown
// already): making the window key and visible afterwards leaves the covered root out of it.
TEST_F(ViewControllerTest, MakingTheWindowVisibleKeepsARootThatPresentedAtOnceCovered) {
  struct Opener : JournalScreen {
    using JournalScreen::JournalScreen;
    std::shared_ptr<JournalScreen> next;
    void viewDidAppear(bool animated) override {
      JournalScreen::viewDidAppear(animated);
      if (next) presentViewController(std::exchange(next, nullptr), false);
    }
  };
  auto a = std::make_shared<Opener>("A", &journal);
  auto b = std::make_shared<JournalScreen>("B", &journal);
  a->next = b;
  window_->setHidden(false);
  window_->setRootViewController(a);
  window_->makeKeyAndVisible();
  EXPECT_EQ(journal, (std::vector<std::string>{"A.didLoad", "A.willAppear", "A.didAppear", "B.didLoad",
                                               "A.willDisappear", "B.willAppear", "B.didAppear",
                                               "A.didDisappear"}));
  EXPECT_EQ(a->view()->superview(), nullptr);
  ASSERT_FALSE(window_->subviews().empty());
  EXPECT_EQ(window_->subviews().back().get(), b->view().get());
}

TEST_F(ViewControllerTest, ChildOfAPresentedStackSeesItsPresenter) {
  auto a = std::make_shared<JournalScreen>("A", &journal);
  window_->setRootViewController(a);
  window_->makeKeyAndVisible();
  auto container = std::make_shared<ViewController>();
  auto child = std::make_shared<JournalScreen>("C", &journal);
  container->addChildViewController(child);
  container->view()->addSubview(child->view());
  a->presentViewController(container, false);
  EXPECT_EQ(child->presentingViewController(), a.get());
  child->dismissViewController(false);  // dismisses the whole presented stack
  EXPECT_EQ(a->presentedViewController(), nullptr);
}

TEST_F(ViewControllerTest, PresentingTwiceOrOutsideAWindowDoesNothing) {
  auto a = std::make_shared<JournalScreen>("A", &journal);
  auto b = std::make_shared<JournalScreen>("B", &journal);
  a->presentViewController(b, false);  // a is not in a window
  EXPECT_EQ(a->presentedViewController(), nullptr);
  window_->setRootViewController(a);
  window_->makeKeyAndVisible();
  a->presentViewController(b, false);
  auto c = std::make_shared<JournalScreen>("C", &journal);
  a->presentViewController(c, false);
  EXPECT_EQ(a->presentedViewController(), b.get());
}

TEST_F(ViewControllerTest, AppearanceObserversSeeEveryController) {
  std::vector<std::string> seen;
  int id = ViewController::addAppearanceObserver([&](ViewController& vc, AppearanceEvent e, bool) {
    if (e == AppearanceEvent::DidAppear) seen.push_back(static_cast<JournalScreen&>(vc).name);
  });
  auto a = std::make_shared<JournalScreen>("A", &journal);
  window_->setRootViewController(a);
  window_->makeKeyAndVisible();
  ViewController::removeAppearanceObserver(id);
  auto b = std::make_shared<JournalScreen>("B", &journal);
  a->presentViewController(b, false);
  EXPECT_EQ(seen, (std::vector<std::string>{"A"}));
}

// Observers stand in for wrapped appearance methods: each hears the event before the
// controller's own override runs, so what they do (ending editing, starting a page) is done
// when the screen's code sees the event.
TEST_F(ViewControllerTest, AppearanceObserversRunBeforeTheControllersOwnCallbacks) {
  const char* names[] = {"willAppear", "didAppear", "willDisappear", "didDisappear"};
  int id = ViewController::addAppearanceObserver([&](ViewController& vc, AppearanceEvent e, bool) {
    if (auto* s = dynamic_cast<JournalScreen*>(&vc)) journal.push_back("hook:" + s->name + "." + names[int(e)]);
  });
  auto a = std::make_shared<JournalScreen>("A", &journal);
  window_->setRootViewController(a);
  window_->makeKeyAndVisible();
  auto b = std::make_shared<JournalScreen>("B", &journal);
  a->presentViewController(b, false);
  b->dismissViewController(false);
  ViewController::removeAppearanceObserver(id);
  EXPECT_EQ(journal, (std::vector<std::string>{
                         "A.didLoad",                                         //
                         "hook:A.willAppear", "A.willAppear",                 //
                         "hook:A.didAppear", "A.didAppear",                   //
                         "B.didLoad",                                         //
                         "hook:A.willDisappear", "A.willDisappear",           //
                         "hook:B.willAppear", "B.willAppear",                 //
                         "hook:B.didAppear", "B.didAppear",                   //
                         "hook:A.didDisappear", "A.didDisappear",             //
                         "hook:B.willDisappear", "B.willDisappear",           //
                         "hook:A.willAppear", "A.willAppear",                 //
                         "hook:B.didDisappear", "B.didDisappear",             //
                         "hook:A.didAppear", "A.didAppear"}));
}

// Controllers keep extension values as views do: per key, replaced, removed by an empty
// value, and released with their owner.
TEST_F(ViewControllerTest, AssociatedObjectsBehaveAsOnViews) {
  static const char keyA = 0, keyB = 0;
  auto check = [](auto owner) {
    EXPECT_EQ(owner->associatedObject(&keyA), nullptr);
    owner->setAssociatedObject(&keyA, 7);
    owner->setAssociatedObject(&keyB, std::string("shade"));
    ASSERT_NE(owner->associatedObject(&keyA), nullptr);
    EXPECT_EQ(std::any_cast<int>(*owner->associatedObject(&keyA)), 7);
    EXPECT_EQ(std::any_cast<std::string>(*owner->associatedObject(&keyB)), "shade");

    auto held = std::make_shared<View>();
    std::weak_ptr<View> weak = held;
    owner->setAssociatedObject(&keyA, std::move(held));  // replaces the number
    EXPECT_EQ(std::any_cast<std::shared_ptr<View>>(*owner->associatedObject(&keyA)), weak.lock());
    owner->setAssociatedObject(&keyB, std::any());  // empties the slot
    EXPECT_EQ(owner->associatedObject(&keyB), nullptr);
    EXPECT_FALSE(weak.expired());
    owner.reset();
    EXPECT_TRUE(weak.expired());  // released with the owner
  };
  {
    SCOPED_TRACE("view");
    check(std::make_shared<View>());
  }
  {
    SCOPED_TRACE("controller");
    check(std::make_shared<ViewController>());
  }
}

}  // namespace
}  // namespace kit
