// The video tab and its two category pages against the sandbox: the category page's strip and
// pager in step (a strip tap jumps without animation, a drag selects its title when it comes
// to rest), its home and sub-page cells, the failed category list; the screens of the category
// list opened by name with a failed list or one without the VR category; the tab's title strip,
// its animated page switch, the seam strips and the push of the pages' pages on the tab's stack.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/base/UIViewController+PXMAnimation.h"
#include "app/controls/BDWLandScapeView.h"
#include "app/controls/BDWLandScapeViewItemModel.h"
#include "app/feedback/PXMNoNetworkView.h"
#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMMovieTagsModel.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/RQFindMovieModel.h"
#include "catalogue/RQFindViewCell.h"
#include "catalogue/RQVideoFindController.h"
#include "catalogue/RQVideoHomeCell.h"
#include "catalogue/RQVideoHomeController.h"
#include "catalogue/RQVideoSubpageCell.h"
#include "catalogue/RQVideoSubpageController.h"
#include "catalogue/RQVideoTopSortController.h"
#include "catalogue/RQVideoViewController.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/BarItems.h"
#include "player/RQContinuePlayManager.h"
#include "tests/catalogue/HomeTabsTestSupport.h"

namespace {

using kit::IndexPath;
using kit::json;
using TopSort = RQVideoTopSortController;

std::vector<std::string> stripTitles(BDWLandScapeView& strip) {
  std::vector<std::string> titles;
  for (const auto& item : strip.sourceList()) titles.push_back(item->title());
  return titles;
}

class VideoCategoryPageTest : public home_test::HomeTabsTest {
 protected:
  void TearDown() override {
    RQContinuePlayManager::shareManager().clean();
    HomeTabsTest::TearDown();
  }
  TopSort& open(int64_t type) {
    auto page = TopSort::vrVideoControllerWithType(type);
    page->setPushViewControllerBlockCallBack([this](std::shared_ptr<kit::ViewController> next) {
      navigation_->pushViewController(next, true);
    });
    return push(page, [](TopSort& p) {
      return !p.vrArray().empty() || !p.videoArray().empty() || noNetworkShown(p);
    });
  }
  TopSort& page() { return static_cast<TopSort&>(*pushed_); }
  kit::CollectionView& pager() { return *page().collectionView(); }
};

TEST_F(VideoCategoryPageTest, TheVRPageShowsItsTagsOverAPagerThatFollowsTheStrip) {
  TopSort& vr = open(TopSort::kTypeVR);
  EXPECT_EQ(paramsOf("video/cate-tag-list").back(), (json{{"cate_id", 0}}));
  BDWLandScapeView& strip = *vr.topSortView();
  EXPECT_EQ(stripTitles(strip), (std::vector<std::string>{"推荐", "风景", "极限", "纪录"}));
  EXPECT_EQ(strip.showStyle(), 1);
  EXPECT_EQ(strip.itemSize(), (kit::Size{375.0 / 6, 37}));
  EXPECT_EQ(vr.topSortBackgroundView()->frame(), (kit::Rect{0, 64, 375, 38}));
  EXPECT_EQ(pager().numberOfItems(0), 4);
  EXPECT_EQ(pager().frame().size, vr.view()->bounds().size);
  auto home =
      std::dynamic_pointer_cast<RQVideoHomeCell>(pager().cellForItem(IndexPath::forItem(0, 0)));
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->homeVC()->homeType(), 6);
  kit::testing::writeScreenSnapshot(*window_, "video_category_vr");

  // A strip tap jumps the pager at once, without animation.
  ASSERT_TRUE(driver().tapText("极限"));
  EXPECT_EQ(pager().contentOffset().x, 2 * 375);
  EXPECT_TRUE(vr.isSelectedSortItem());
  settleLoads();
  auto sub =
      std::dynamic_pointer_cast<RQVideoSubpageCell>(pager().cellForItem(IndexPath::forItem(2, 0)));
  ASSERT_NE(sub, nullptr);
  auto* tag = std::any_cast<std::shared_ptr<PXMMovieTagsModel>>(&sub->model());
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ((*tag)->ID(), "12");
  EXPECT_EQ(sub->subpageController()->subpageType(), 6);
  // The page's list goes out once the cell has its tag, which may be after the settle.
  EXPECT_TRUE(driver().runUntil([&] {
    const auto sent = paramsOf("video/list");
    return std::any_of(sent.begin(), sent.end(), [](const json& p) {
      return p.is_object() && p.value("tag_id", "") == "12";
    });
  }));
  driver().advance(1);
  settleLoads();
  kit::testing::writeScreenSnapshot(*window_, "video_category_vr_tag");

  // A drag moves the strip only when the pager comes to rest.
  std::vector<double> selectedDuringDrag;
  const kit::Point from{300, 400}, to{60, 400};
  for (int step = 0; step <= 6; ++step) {
    const double t = step / 6.0;
    driver().touch(1, step == 0 ? kit::TouchPhase::Began : kit::TouchPhase::Moved,
                   {from.x + (to.x - from.x) * t, from.y});
    driver().advance(0.02);
    selectedDuringDrag.push_back(double(strip.selectedIndex()));
  }
  driver().touch(1, kit::TouchPhase::Ended, to);
  for (double s : selectedDuringDrag) EXPECT_EQ(s, 2) << "not before it rests";
  driver().advance(2);
  settleLoads();
  EXPECT_EQ(pager().contentOffset().x, 3 * 375);
  EXPECT_EQ(strip.selectedIndex(), 3);
  EXPECT_FALSE(vr.isSelectedSortItem());
}

TEST_F(VideoCategoryPageTest, The3DPageShowsTheOtherCategoriesAndPageCellsReloadOnce) {
  TopSort& page3d = open(TopSort::kType3D);
  EXPECT_EQ(stripTitles(*page3d.topSortView()),
            (std::vector<std::string>{"推荐", "3D电影", "全景视频"}));
  ASSERT_EQ(page3d.videoArray().size(), 3u);

  auto cell = kit::make<RQVideoSubpageCell>(kit::Rect{0, 0, 375, 667});
  cell->setCellType(7);
  const size_t before = requestsOf("video/list").size();
  // Replies come from the server, not from the response cache, so that every load is seen.
  emptyCache();
  cell->setModel(page3d.videoArray()[1]);
  cell->setModel(page3d.videoArray()[1]);
  emptyCache();
  cell->setModel(page3d.videoArray()[2]);
  EXPECT_TRUE(driver().runUntil([&] { return requestsOf("video/list").size() >= before + 2; }));
  settleLoads();
  EXPECT_EQ(requestsOf("video/list").size(), before + 2) << "the same record loads once";
  // The two loads run at once, so the server may see them in either order.
  std::vector<std::string> asked;
  for (size_t i = before; i < paramsOf("video/list").size(); ++i)
    asked.push_back(paramsOf("video/list")[i]["cate_id"].get<std::string>());
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"6", "7"}));
}

TEST_F(VideoCategoryPageTest, AFailedCategoryListShowsTheErrorViewOnBothPages) {
  for (int64_t type : {TopSort::kTypeVR, TopSort::kType3D}) {
    SCOPED_TRACE(type);
    emptyCache();
    sandbox()->script("video/cate-tag-list", {sandbox::Reply::drop()});
    TopSort& failed = open(type);
    EXPECT_TRUE(noNetworkShown(failed));
    EXPECT_EQ(pager().numberOfItems(0), 0);
    EXPECT_TRUE(failed.topSortView()->sourceList().empty());
    UIViewController_PXMAnimation::loadData(failed);
    EXPECT_TRUE(driver().runUntil(
        [&] { return !failed.vrArray().empty() || !failed.videoArray().empty(); }));
    settleLoads();
    driver().advance(1);
    settleLoads();
    EXPECT_FALSE(noNetworkShown(failed));
    EXPECT_EQ(pager().numberOfItems(0), type == TopSort::kTypeVR ? 4 : 3);
    navigation_->popToRootViewController(false);
    driver().pump();
  }
}

// --- The screens of the category list, opened by name -----------------------------------

// The tab, the VR page and a VR tag's list page all start from "video/cate-tag-list". Each is
// opened by name, as `--open` does, on a fresh stack.
class CategoryListScreensTest : public VideoCategoryPageTest {
 protected:
  enum class Screen { Tab, VRPage, TagPage };
  struct Named {
    Screen screen;
    const char* what;
  };
  static constexpr Named kScreens[] = {{Screen::Tab, "RQVideoViewController"},
                                       {Screen::VRPage, "RQVideoTopSortController?type=6"},
                                       {Screen::TagPage, "RQVideoSubpageController?type=6&id=12"}};

  // Opens the screen and lets the list's answer and what follows it arrive; answers the page
  // that shows the list's outcome (the tab's VR page for the tab).
  kit::ViewController& openByName(Screen screen) {
    closeScreens();
    first_.reset();
    emptyCache();
    sandbox()->clearRequests();
    PXMScreenArgs args;
    std::string name = "RQVideoViewController";
    if (screen == Screen::VRPage) {
      name = "RQVideoTopSortController";
      args.values["type"] = kit::Value(int64_t(6));
    } else if (screen == Screen::TagPage) {
      name = "RQVideoSubpageController";
      args.values["type"] = kit::Value(int64_t(6));
      args.values["id"] = kit::Value(int64_t(12));
    }
    auto made = PXMScreenRegistry::shared().make(name, args);
    EXPECT_NE(made, nullptr) << name;
    kit::ViewController& shown = push(
        made, [this](kit::ViewController&) { return !requestsOf("video/cate-tag-list").empty(); });
    if (auto* tab = dynamic_cast<RQVideoViewController*>(&shown))
      return *tab->vrVideoViewController();
    return shown;
  }
  TopSort* categories(kit::ViewController& page) { return dynamic_cast<TopSort*>(&page); }
  // The no-network view covers the page on screen: a touch in the middle of the screen reaches
  // it.
  void expectErrorStateCovers(kit::ViewController& page) {
    PXMNoNetworkView* noNetwork = noNetworkViewOf(page);
    ASSERT_NE(noNetwork, nullptr);
    EXPECT_EQ(noNetwork->frame(), page.view()->bounds());
    const kit::Rect screen = window_->bounds();
    kit::View* hit = window_->hitTest({screen.midX(), screen.midY()}, nullptr);
    EXPECT_TRUE(hit && hit->isDescendantOf(noNetwork));
  }
  // The list's answer has been shown: the VR pages' titles, or the tag page's first videos.
  bool listShown(kit::ViewController& page) {
    if (auto* vr = categories(page)) return vr->collectionView()->numberOfItems(0) == 4;
    auto& sub = static_cast<RQVideoSubpageController&>(page);
    return sub.movies().size() == 30 && sub.title() == "极限";
  }
};

TEST_F(CategoryListScreensTest, AFailedListShowsTheErrorStateWhoseReloadShowsTheList) {
  struct Failure {
    const char* what;
    sandbox::Reply reply;
  } failures[] = {{"HTTP 500", sandbox::Reply::http(500, "error")},
                  {"HTTP 404", sandbox::Reply::http(404)},
                  {"a dropped connection", sandbox::Reply::drop()},
                  {"a refused reply", sandbox::Reply::envelope(2, json::array(), "加载失败")}};
  for (const auto& named : kScreens) {
    for (const auto& failure : failures) {
      SCOPED_TRACE(std::string(named.what) + ", " + failure.what);
      sandbox()->setReply("video/cate-tag-list", failure.reply);
      kit::ViewController& page = openByName(named.screen);
      expectErrorStateCovers(page);
      if (HasFatalFailure()) return;
      sandbox()->clearScripts();
      ASSERT_TRUE(tapRetry(page));
      EXPECT_TRUE(driver().runUntil([&] { return listShown(page); }, 10));
      settleLoads(1);
      settleLoads();
      EXPECT_FALSE(noNetworkShown(page));
    }
  }
}

// A VR category under another number is no VR category: the VR page still has its first page,
// the video home, and the 3D page lists the category; the tag page, whose tag is no VR tag now,
// shows the error state until a list has its tag again.
TEST_F(CategoryListScreensTest, AListWithoutTheVRCategoryKeepsTheVideoHome) {
  const json own = sandbox()->envelopeFor("video/cate-tag-list", json{{"cate_id", 0}});
  ASSERT_EQ(own["content"][2]["cate_id"], "8");
  for (const char* renumbered : {"9", "abc", "-1"}) {
    json content = own["content"];
    content[2]["cate_id"] = renumbered;
    for (const auto& named : kScreens) {
      SCOPED_TRACE(std::string(named.what) + ", cate_id " + renumbered);
      sandbox()->setReply("video/cate-tag-list", sandbox::Reply::envelope(1, content));
      kit::ViewController& page = openByName(named.screen);
      if (named.screen == Screen::TagPage) {
        expectErrorStateCovers(page);
        if (HasFatalFailure()) return;
        // The list came: the reload finds it in the response cache until that is emptied.
        sandbox()->clearScripts();
        emptyCache();
        ASSERT_TRUE(tapRetry(page));
        EXPECT_TRUE(driver().runUntil([&] { return listShown(page); }, 10));
        continue;
      }
      TopSort& vr = *categories(page);
      EXPECT_FALSE(noNetworkShown(vr));
      EXPECT_EQ(stripTitles(*vr.topSortView()), (std::vector<std::string>{"推荐"}));
      ASSERT_EQ(vr.collectionView()->numberOfItems(0), 1);
      auto home = std::dynamic_pointer_cast<RQVideoHomeCell>(
          vr.collectionView()->cellForItem(IndexPath::forItem(0, 0)));
      ASSERT_NE(home, nullptr);
      EXPECT_EQ(home->homeVC()->homeType(), 6);
      // The home page is what shows under the strip.
      kit::View* hit = window_->hitTest({187, 400}, nullptr);
      EXPECT_TRUE(hit && hit->isDescendantOf(home.get()));
      if (named.screen == Screen::Tab) {
        kit::ViewController& tab = *vr.parentViewController();
        auto& page3d = *static_cast<RQVideoViewController&>(tab).threeDViewContrller();
        EXPECT_EQ(stripTitles(*page3d.topSortView()),
                  (std::vector<std::string>{"推荐", "3D电影", "全景视频", "VR专区"}));
      }
    }
  }
}

// --- The tab -------------------------------------------------------------------------------

class VideoTabTest : public VideoCategoryPageTest {
 protected:
  RQVideoViewController& openTab() {
    auto tab = std::make_shared<RQVideoViewController>("视频", "video_unselected", "tab_video_sel");
    return showRoot(tab, [](RQVideoViewController& t) {
      return t.isViewLoaded() && !t.vrVideoViewController()->vrArray().empty() &&
             !t.threeDViewContrller()->videoArray().empty() &&
             !t.discoverViewController()->movieLists().empty();
    });
  }
};

TEST_F(VideoTabTest, TheTitleStripSwitchesThePagesOfTheTab) {
  RQVideoViewController& tab = openTab();
  auto* strip = dynamic_cast<BDWLandScapeView*>(tab.navigationItem().titleView().get());
  ASSERT_EQ(strip, tab.topNavView());
  EXPECT_EQ(stripTitles(*strip), (std::vector<std::string>{"VR视频", "3D大片", "每日发现"}));
  EXPECT_EQ(strip->showStyle(), 3);
  EXPECT_EQ(strip->lineColor(), kit::Color::rgb(255, 150, 72));
  EXPECT_EQ(strip->backRoundSize(), (kit::Size{375 * 0.64 * 0.33333, 27}));
  EXPECT_EQ(strip->frame().size, (kit::Size{375 * 0.64, 44}));
  kit::ScrollView& root = *tab.scrollView();
  EXPECT_FALSE(root.isScrollEnabled());
  EXPECT_TRUE(root.isPagingEnabled());
  const double w = root.bounds().width(), h = root.bounds().height();
  EXPECT_EQ(root.contentSize(), (kit::Size{3 * w, h}));
  EXPECT_EQ(tab.threeDViewContrller()->view()->frame(), (kit::Rect{w, 0, w, h}));
  EXPECT_EQ(tab.discoverViewController()->view()->frame(), (kit::Rect{2 * w, 0, w, h}));
  EXPECT_EQ(tab.shadeView2()->frame(), (kit::Rect{2 * w - 10, 0, 20, h}));
  kit::testing::writeScreenSnapshot(*window_, "video_tab_vr");

  // A seam strip takes the touches of the outer 10 points of the page shown.
  struct Seam {
    double x;
    bool taken;
  } seams[] = {{374, true}, {366, true}, {364, false}, {187, false}};
  for (const auto& s : seams) {
    kit::View* hit = window_->hitTest({s.x, 300}, nullptr);
    EXPECT_EQ(hit == tab.shadeView1(), s.taken) << s.x;
  }

  // A strip tap scrolls the root to the page, animated.
  ASSERT_TRUE(driver().tapText("每日发现"));
  driver().advance(0.05);
  EXPECT_GT(root.contentOffset().x, 0);
  EXPECT_LT(root.contentOffset().x, 2 * w);
  driver().advance(1);
  settleLoads();
  EXPECT_EQ(root.contentOffset().x, 2 * w);
  EXPECT_EQ(tab.currentIndex(), 2);
  kit::testing::writeScreenSnapshot(*window_, "video_tab_discovery");

  // A scroll that comes to rest selects its title.
  root.setContentOffset({w, 0});
  tab.scrollViewDidEndDecelerating(&root);
  EXPECT_EQ(strip->selectedIndex(), 1);
  EXPECT_EQ(root.contentOffset().x, w);
  EXPECT_EQ(tab.currentIndex(), 1);

  // The pages' pages go on the tab's stack.
  root.setContentOffset({2 * w, 0});
  settleLoads();
  auto& feed = *tab.discoverViewController();
  feed.didSelectItem(feed.collectionView(), IndexPath::forItem(0, 0));
  driver().advance(1);
  auto* detail = dynamic_cast<PXMVideoDetailController*>(top());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->movieModel(), feed.movieLists()[0]->videos()[0]);
}

}  // namespace
