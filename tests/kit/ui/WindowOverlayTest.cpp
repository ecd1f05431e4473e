// A view added to the window over its root (an alert, a toast, a prompt, a pop-up menu's
// dimming) is over everything of the root, its navigation bar and tab bar included: drawn over
// them and taking the taps on them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ContainerTestSupport.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarController.h"

namespace kit {
namespace {

// Counts the touches that reach it.
struct Veil : View {
  using View::View;
  int touches = 0;
  void touchesBegan(const TouchSet& set, Event* event) override {
    ++touches;
    View::touchesBegan(set, event);
  }
};

class WindowOverlayTest : public testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    for (const char* name : {"A", "B"}) {
      auto page = std::make_shared<ViewController>();
      page->setTitle(name);
      auto edit = BarButtonItem::withTitle("Edit");
      edit->setAction([this, name](BarButtonItem*) { log.push_back(std::string("edit ") + name); });
      page->navigationItem().setRightBarButtonItem(edit);
      stacks.push_back(std::make_shared<NavigationController>(page));
    }
    tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({stacks[0], stacks[1]});
    window_->setRootViewController(tabs);
    window_->makeKeyAndVisible();
    window_->layoutIfNeeded();
  }

  // What the screen shows at `p` (points), status bar and all.
  Color screenAt(Point p) {
    window_->layoutIfNeeded();
    return kit::testing::pixelAt(*snapshotScreen(*window_), p);
  }

  std::vector<std::string> log;
  std::vector<std::shared_ptr<NavigationController>> stacks;
  std::shared_ptr<TabBarController> tabs;
};

TEST_F(WindowOverlayTest, AViewOverTheRootIsDrawnOverItsBarsAndTakesTheirTaps) {
  View* editButton = test::findByLabel(&stacks[0]->navigationBar(), "Edit");
  ASSERT_NE(editButton, nullptr);
  const Point edit = test::centerInWindow(editButton);
  const Point tabB = test::centerInWindow(tabs->tabBar().viewForItem(1));
  const Point page{187, 300};
  const Color barBefore = screenAt(edit), tabBefore = screenAt(tabB), pageBefore = screenAt(page);

  auto veil = std::make_shared<Veil>(window_->bounds());
  veil->setBackgroundColor(Color::black().withAlpha(0.6));
  window_->addSubview(veil);
  window_->bringSubviewToFront(veil.get());

  // Drawn over: 40% of what was there at each place, the bars as the page.
  struct Place {
    const char* name;
    Point at;
    Color before;
  };
  for (const Place& p : {Place{"the navigation bar's item", edit, barBefore},
                         Place{"the tab bar's item", tabB, tabBefore}, Place{"the page", page, pageBefore}}) {
    SCOPED_TRACE(p.name);
    const Color now = screenAt(p.at);
    EXPECT_NEAR(now.r, p.before.r * 0.4, 2.0 / 255);
    EXPECT_NEAR(now.g, p.before.g * 0.4, 2.0 / 255);
    EXPECT_NEAR(now.b, p.before.b * 0.4, 2.0 / 255);
  }

  // The taps on the bars' items reach the veil.
  tapAt(edit);
  tapAt(tabB);
  EXPECT_EQ(veil->touches, 2);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(tabs->selectedIndex(), 0);

  veil->removeFromSuperview();
  tapAt(edit);
  tapAt(tabB);
  EXPECT_EQ(log, (std::vector<std::string>{"edit A"}));
  EXPECT_EQ(tabs->selectedIndex(), 1);
}

}  // namespace
}  // namespace kit
