#pragma once

// Fixture of the hand-picked tab's, the video home page's and the games tab's tests: the game
// page fixture (feature screens, the sandbox, a recording opener of outside addresses) with a
// tab root shown as the root of the app's navigation container, stand-ins for the topic pages
// and the section grid (registered by name, recording what they were asked for), and taps on
// the content tiles of a grid. Include from tests only.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/transport/RQCache.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/controls/BDWInfinityView.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "catalogue/RQBrandCollectionViewCell.h"
#include "catalogue/RQHomeTiles.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Label.h"
#include "tests/catalogue/GamePageTestSupport.h"

namespace home_test {

using detail_test::json;

// A page made by name, with the arguments it was made with.
struct StandInPage : kit::ViewController {
  StandInPage(std::string name, PXMScreenArgs args)
      : name(std::move(name)), args(std::move(args)) {}
  std::string name;
  PXMScreenArgs args;
  std::string text(const char* key) const {
    auto it = args.values.find(key);
    return it == args.values.end() ? std::string("<none>") : it->second.asString();
  }
  int64_t number(const char* key) const {
    auto it = args.values.find(key);
    return it == args.values.end() ? -1 : it->second.asInt(-1);
  }
};

class HomeTabsTest : public game_test::GamePageTest {
 protected:
  void SetUp() override {
    GamePageTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* name : {RQHomeTiles::kCustomTopicPageName, RQHomeTiles::kBrandOnePageName,
                             RQHomeTiles::kBrandTwoPageName, RQHomeTiles::kSectionGridName})
      PXMScreenRegistry::shared().registerScreen(name, [name](const PXMScreenArgs& args) {
        return std::make_shared<StandInPage>(name, args);
      });
  }

  // Shows `root` at the root of a navigation container and waits until `ready` holds; then
  // the pictures and the loading shade's fade.
  template <class P, class Ready>
  P& showRoot(std::shared_ptr<P> root, Ready ready) {
    pushed_ = root;
    navigation_ = std::make_shared<PXMBaseNavigationController>(root);
    show(navigation_);
    EXPECT_TRUE(driver().runUntil([&] { return ready(*root); }, 10));
    settleLoads();
    driver().advance(1);
    settleLoads();
    return *root;
  }

  // The requests of "slideshow-list" and "topic/index_topics" sent so far.
  size_t homeRequests() {
    return requestsOf("slideshow-list").size() + requestsOf("topic/index_topics").size();
  }

  // Empties the response cache, as the app does before it tells the tabs to reload.
  void emptyCache() {
    RQCache::shareCache().removeAllObjects();
    kit::testing::mainQueueBarrier();
  }

  // Brings the item into view and taps its picture.
  void tapTile(kit::CollectionView& grid, kit::IndexPath indexPath) {
    grid.scrollToItem(indexPath, kit::CollectionViewScrollPosition::CenteredVertically, false);
    driver().pump();
    auto cell = std::dynamic_pointer_cast<RQBrandCollectionViewCell>(grid.cellForItem(indexPath));
    ASSERT_NE(cell, nullptr) << "no tile at " << indexPath.section << "/" << indexPath.item();
    ASSERT_TRUE(driver().tap(cell->topInfinityView()));
    driver().advance(1);
  }

  // The page on top when it is a stand-in, else null.
  StandInPage* standIn() { return dynamic_cast<StandInPage*>(top()); }
  // Back to the root of the stack.
  void popToRoot() {
    navigation_->popToRootViewController(false);
    driver().pump();
  }
  // A grid of the video tab scrolled to its end: its load-more footer with its text rests
  // wholly above the tab bar (49 points at the foot of the screen), not under it.
  void expectFooterAboveTheTabBar(kit::CollectionView& grid) {
    grid.setContentOffset({0, grid.maximumContentOffset().y});
    driver().pump();
    auto* footer = dynamic_cast<PXMRefreshFooter*>(grid.refreshFooter().get());
    ASSERT_NE(footer, nullptr);
    const kit::Rect text = footer->textTipLabel()->convertRectTo(
        footer->textTipLabel()->bounds(), nullptr);
    const double tabBarTop = window_->bounds().height() - 49;
    EXPECT_TRUE(driver().isVisible(footer->textTipLabel()));
    EXPECT_LE(text.maxY(), tabBarTop) << footer->textTipLabel()->text();
  }
};

}  // namespace home_test
