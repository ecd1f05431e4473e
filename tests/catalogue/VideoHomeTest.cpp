// The video home page in a navigation container that hands it a push block, against the
// sandbox's VR and 3D pages: the requests with the page type as a number, the banner, the
// special squares and the sections with their sizes and insets, the pages tiles, banners,
// special entries and "更多" open through the push block (and nothing without one), the
// continue-play hand-off, and the error state without special entries.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBuiltInSafariViewController.h"
#include "app/controls/ImageAndTitleButton.h"
#include "catalogue/PXMBrandSessionHeaderView.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMSpecialLandController.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/RQVideoHomeController.h"
#include "catalogue/RQVideoHomeHeaderView.h"
#include "kit/testing/Snapshot.h"
#include "player/RQContinuePlayManager.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "tests/catalogue/HomeTabsTestSupport.h"
#include "topics/RQDeviceViewController.h"
#include "topics/RQVRDeviceDetailController.h"

namespace {

using namespace home_test;
using kit::IndexPath;
using Home = RQVideoHomeController;

class VideoHomeTest : public HomeTabsTest {
 protected:
  void TearDown() override {
    // The manager is shared by the whole process, so a queue left by one test would reach the
    // next.
    RQContinuePlayManager::shareManager().clean();
    HomeTabsTest::TearDown();
  }
  // The page pushed over a first screen, then given its type as its host does; its pages are
  // pushed on the same stack through the block.
  Home& open(int64_t type, bool withPushBlock = true) {
    auto page = Home::videoHomeController();
    if (withPushBlock)
      page->setPushViewControllerBlockCallBack([this](std::shared_ptr<kit::ViewController> next) {
        // Recorded before the push, so the count is right even while the animation still runs.
        pushedPages_.push_back(next);
        navigation_->pushViewController(next, true);
      });
    // Taken before the type is set, so the wait below can tell the new topics request from earlier
    // ones.
    const size_t before = requestsOf("topic/index_topics").size();
    // The condition holds at once: without a type the page has nothing to load yet.
    Home& home = push(page, [](Home&) { return true; });
    home.setHomeType(type);
    EXPECT_TRUE(driver().runUntil([&] {
      // Waits for requests, not for answers: one new topics request and the two slideshow lists,
      // banners and special entries. The settling afterwards takes care of the answers. The
      // slideshow lists are counted from the start of the test, which is enough for one open() in
      // each test.
      return requestsOf("topic/index_topics").size() > before &&
             requestsOf("slideshow-list").size() >= 2;
    }));
    settleLoads();
    driver().advance(1);
    // Settles a second time for pictures that were asked for while the clock advanced.
    settleLoads();
    return home;
  }
  // The cast holds because open() is what fills pushed_ here. Pages from the block go straight to
  // the navigation stack and leave it unchanged.
  Home& home() { return static_cast<Home&>(*pushed_); }
  kit::CollectionView& grid() { return *home().collectionView(); }
  kit::Size headerSize(int section) {
    // Asks the page instead of measuring a view, so it also works for sections that are off
    // screen.
    return home().referenceSizeForHeader(&grid(), grid().collectionViewLayout(), section);
  }
  void backToHome() {
    // Pops until the home page is on top, however many pages lie above it. The home page must be
    // on the stack, or the loop has nothing to stop at.
    while (top() != &home()) {
      navigation_->popViewControllerAnimated(false);
      driver().pump();
    }
  }

  // Holds the pages strongly, so they outlive their pop and stay until the fixture goes.
  std::vector<std::shared_ptr<kit::ViewController>> pushedPages_;
};

TEST_F(VideoHomeTest, TheVRPageLoadsWithItsTypeAsANumberAndLaysOutItsSections) {
  Home& page = open(6);
  for (const auto& params : paramsOf("slideshow-list")) EXPECT_EQ(params["page_type"], 6);
  // Compares the whole object, so an extra parameter or a type sent as text would fail.
  EXPECT_EQ(paramsOf("topic/index_topics")[0], (json{{"page_type", 6}, {"system", "2"}}));
  ASSERT_EQ(page.roundImageViewSource().size(), 3u);
  ASSERT_EQ(page.specialListSource().size(), 4u);
  ASSERT_EQ(page.topicListSource().size(), 8u);
  // The banner, the special entries and eight topics: 1 + 1 + 8.
  EXPECT_EQ(grid().numberOfSections(), 10);
  EXPECT_TRUE(page.isSpecialSection(1));
  EXPECT_TRUE(driver().containsText(Home::kSpecialsTitle));
  EXPECT_TRUE(driver().containsText("极限运动"));
  kit::testing::writeScreenSnapshot(*window_, "video_home_vr");

  const double w = grid().bounds().width();
  // The top inset leaves room for 64 points and a strip that scales with the width. On a grid 375
  // wide that is 64 + 37 = 101.
  EXPECT_EQ(grid().contentInset(), (kit::EdgeInsets{64 + w * 37 / 375, 0, 49, 0}));
  EXPECT_EQ(headerSize(0), (kit::Size{w, w * 167 / 375}));
  EXPECT_EQ(headerSize(1), (kit::Size{w, w * 38 / 375}));
  // Four squares and three gaps of 1 fill the row: for a width of 375, (375 - 3) / 4 = 93.
  const double side = (w - 3) / 4;
  EXPECT_EQ(itemFrame(grid(), IndexPath::forItem(0, 1)).size, (kit::Size{side, side}));
  EXPECT_NEAR(itemFrame(grid(), IndexPath::forItem(1, 1)).x(), side + 1, 1e-9) << "item spacing 1";
  EXPECT_NEAR(itemFrame(grid(), IndexPath::forItem(3, 1)).maxX(), w, 1e-9) << "four to a row";

  // Sections: 1, 3, 4 and 5 videos, 3 games, 3 links, 2 custom topics, 2 brands.
  const double full = w - 0.25, half = (w - 1) / 2 - 0.25;
  // Topics start at section 2, after the banner and the specials. An odd number of videos puts one
  // full-width tile first and pairs the rest; four videos are all halves. A single video gets a
  // lower tile, 140 / 375 of its width instead of 302 / 375. For a grid 375 wide, full is 374.75
  // and half is (375 - 1) / 2 - 0.25 = 186.75.
  struct Case {
    int section, item;
    kit::Size size;
  } cases[] = {
      {2, 0, {full, full * 140 / 375}}, {3, 0, {full, full * 302 / 375}},
      {3, 1, {half, half * 304 / 375}}, {4, 0, {half, half * 304 / 375}},
      {5, 0, {full, full * 302 / 375}}, {5, 4, {half, half * 304 / 375}},
      {6, 2, {half, half * 304 / 375}}, {7, 0, {full, full / 3.2}},
      {7, 1, {half, half * 352 / 375}}, {8, 1, {half, half * 352 / 375}},
  };
  for (const auto& c : cases) {
    // Names the section and item, as the size alone would not tell which case failed.
    SCOPED_TRACE(testing::Message() << "section " << c.section << " item " << c.item);
    kit::Rect frame = itemFrame(grid(), IndexPath::forItem(c.item, c.section));
    EXPECT_NEAR(frame.width(), c.size.width, 1e-6);
    EXPECT_NEAR(frame.height(), c.size.height, 1e-6);
  }
  EXPECT_EQ(headerSize(2), kit::Size{}) << "one video: no title";
  EXPECT_EQ(headerSize(3), (kit::Size{w, w * 38 / 375}));
  EXPECT_EQ(grid().numberOfItems(5), 5);

  // The same type again only reloads.
  const size_t sent = requestsOf("topic/index_topics").size();
  // Setting a type the page already has must not send the topics request again.
  page.setHomeType(6);
  settleLoads();
  EXPECT_EQ(requestsOf("topic/index_topics").size(), sent);

  grid().setContentOffset({0, 700});
  settleLoads();
  kit::testing::writeScreenSnapshot(*window_, "video_home_vr_scrolled");
}

TEST_F(VideoHomeTest, TilesOpenTheirPagesThroughThePushBlock) {
  open(6);
  // Each check runs in a lambda of its own. A failed ASSERT leaves just that lambda, so the loop
  // still returns to the home page and goes on with the next tile.
  struct Case {
    const char* what;
    int section, item;
    std::function<void(kit::ViewController*)> check;
  } cases[] = {
      {"video", 2, 0,
       [](kit::ViewController* top) {
         auto* page = dynamic_cast<PXMVideoDetailController*>(top);
         ASSERT_NE(page, nullptr);
         EXPECT_EQ(page->movieModel()->video_id(), "21");
       }},
      {"game", 6, 2,
       [](kit::ViewController* top) {
         auto* page = dynamic_cast<PXMGameDetailController*>(top);
         ASSERT_NE(page, nullptr);
         EXPECT_EQ(page->gameAppModel()->app_id(), "105");
       }},
      {"ad for the in-app browser", 7, 0,
       [](kit::ViewController* top) {
         EXPECT_NE(dynamic_cast<PXMBuiltInSafariViewController*>(top), nullptr);
       }},
      {"custom topic", 8, 0,
       [](kit::ViewController* top) {
         auto* page = dynamic_cast<StandInPage*>(top);
         ASSERT_NE(page, nullptr);
         EXPECT_EQ(page->name, RQHomeTiles::kCustomTopicPageName);
         EXPECT_EQ(page->text(RQHomeTiles::kArgId), "7");
       }},
      {"brand of template two", 9, 1,
       [](kit::ViewController* top) {
         auto* page = dynamic_cast<StandInPage*>(top);
         ASSERT_NE(page, nullptr);
         EXPECT_EQ(page->name, RQHomeTiles::kBrandTwoPageName);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The pages add up over the loop, so each tap is measured against the count just before it.
    const size_t before = pushedPages_.size();
    tapTile(grid(), IndexPath::forItem(c.item, c.section));
    // Fails if the page was pushed past the block, or if one tap pushed twice.
    ASSERT_EQ(pushedPages_.size(), before + 1) << "through the push block";
    EXPECT_TRUE(top()->hidesBottomBarWhenPushed());
    c.check(top());
    backToHome();
  }
  // An ad for another browser goes to the system.
  tapTile(grid(), IndexPath::forItem(1, 7));
  // Nothing was pushed for this tile.
  EXPECT_EQ(top(), &home());
  // Exactly one, so the first ad, which opened in the app, did not go to the system as well.
  EXPECT_EQ(opener_->opened.size(), 1u);
}

TEST_F(VideoHomeTest, TheThirdOfFiveVideosQueuesTheFourthAndFifth) {
  open(6);
  tapTile(grid(), IndexPath::forItem(2, 5));
  auto* video = dynamic_cast<PXMVideoDetailController*>(top());
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->movieModel()->video_id(), "25");
  settleLoads();
  // The ids after the tapped video go out in one request, joined by commas in the order of the
  // section. The tapped video, "25", is not among them.
  auto queued = paramsOf("video/play-urls");
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]["video_ids"], "16,15");
  backToHome();
  // The last one hands nothing on.
  tapTile(grid(), IndexPath::forItem(4, 5));
  ASSERT_NE(dynamic_cast<PXMVideoDetailController*>(top()), nullptr);
  settleLoads();
  // The count is still the one from the first tap: no video follows the fifth, so no request is
  // sent, not even one with an empty list.
  EXPECT_EQ(paramsOf("video/play-urls").size(), 1u);
}

TEST_F(VideoHomeTest, BannersSpecialsAndMoreGoThroughThePushBlock) {
  Home& page = open(6);
  // A special entry: its special landing page of list type 2.
  grid().scrollToItem(IndexPath::forItem(0, 1), kit::CollectionViewScrollPosition::Top, false);
  // The scrolled-to cells exist after this pump, and the lookup below needs them.
  driver().pump();
  auto special = grid().cellForItem(IndexPath::forItem(2, 1));
  ASSERT_NE(special, nullptr);
  ASSERT_TRUE(driver().tap(special.get()));
  driver().advance(1);
  auto* land = dynamic_cast<PXMSpecialLandController*>(top());
  ASSERT_NE(land, nullptr);
  EXPECT_EQ(land->type(), 2);
  EXPECT_EQ(land->title(), "海底世界");
  backToHome();

  // The pointer each lambda returns turns into true if the page on top is of the expected class,
  // and into false if not.
  struct Case {
    size_t banner;
    std::function<bool(kit::ViewController*)> opened;
  } banners[] = {
      {0, [](kit::ViewController* top) { return dynamic_cast<PXMVideoDetailController*>(top); }},
      {1, [](kit::ViewController* top) { return dynamic_cast<RQVRDeviceDetailController*>(top); }},
      // Ids "0" and "": the special landing page.
      {2, [](kit::ViewController* top) { return dynamic_cast<PXMSpecialLandController*>(top); }},
  };
  for (const auto& c : banners) {
    SCOPED_TRACE(c.banner);
    // Hands the record to the page directly, so the result does not depend on which picture the
    // carousel is showing.
    page.choseAndPushComfortableViewControllerUserModel(page.roundImageViewSource()[c.banner]);
    driver().advance(1);
    EXPECT_TRUE(c.opened(top()));
    backToHome();
  }
  // The carousel itself hands its picture's record on.
  auto header = std::dynamic_pointer_cast<RQVideoHomeHeaderView>(
      grid().supplementaryView(kit::kCollectionElementKindSectionHeader, IndexPath::forItem(0, 0)));
  // The inset pushes the content down, so the top of the page lies at minus the inset and not at
  // 0. The header has to be on screen for the tap below.
  grid().setContentOffset({0, -grid().contentInset().top});
  driver().pump();
  ASSERT_NE(header, nullptr);
  ASSERT_TRUE(driver().tap(header.get()));
  driver().advance(1);
  // Of the three banners above, the first is the one that leads to a video, so a video page means
  // its record was handed on.
  EXPECT_NE(dynamic_cast<PXMVideoDetailController*>(top()), nullptr);
  backToHome();

  // "更多": the section grid of the page's own type.
  grid().scrollToItem(IndexPath::forItem(0, 3), kit::CollectionViewScrollPosition::Bottom, false);
  // Lays out the section's header, whose button is tapped next.
  driver().pump();
  auto more = std::dynamic_pointer_cast<PXMBrandSessionHeaderView>(
      grid().supplementaryView(kit::kCollectionElementKindSectionHeader, IndexPath::forItem(0, 3)));
  ASSERT_NE(more, nullptr);
  ASSERT_TRUE(driver().tap(more->moreButton()));
  driver().advance(1);
  auto* sectionGrid = standIn();
  ASSERT_NE(sectionGrid, nullptr);
  EXPECT_EQ(sectionGrid->name, RQHomeTiles::kSectionGridName);
  // The type given to the home page travels on to the section grid, next to the title of the
  // section.
  EXPECT_EQ(sectionGrid->number(RQHomeTiles::kArgPageType), 6);
  EXPECT_EQ(sectionGrid->text(RQHomeTiles::kArgTitle), "全景风光");
  EXPECT_EQ(sectionGrid->number(RQHomeTiles::kArgCellType), -1);
}

TEST_F(VideoHomeTest, WithoutAPushBlockNothingOpens) {
  // Leaves the block out. Loading does not depend on it, so the page still fills and there are
  // tiles to tap.
  Home& page = open(7, false);
  EXPECT_EQ(paramsOf("topic/index_topics")[0]["page_type"], 7);
  ASSERT_EQ(page.topicListSource().size(), 8u);
  tapTile(grid(), IndexPath::forItem(0, 2));
  // Special entries and banners share one handler, so both kinds of record are tried without the
  // block.
  page.choseAndPushComfortableViewControllerUserModel(page.specialListSource()[0]);
  page.choseAndPushComfortableViewControllerUserModel(page.roundImageViewSource()[0]);
  driver().advance(1);
  EXPECT_EQ(top(), &page);
  EXPECT_TRUE(paramsOf("video/play-urls").empty()) << "one video: nothing follows it";
  kit::testing::writeScreenSnapshot(*window_, "video_home_3d");
}

TEST_F(VideoHomeTest, NoSpecialEntriesMeansTheErrorViewAndNoSpecialsSection) {
  // Two replies, one for each slideshow request of the first load. Both are used up by then, so
  // the retry below gets the usual data.
  sandbox()->script("slideshow-list", {sandbox::Reply::envelope(31), sandbox::Reply::envelope(31)});
  Home& page = open(6);
  EXPECT_TRUE(noNetworkShown(page));
  // The sections came, but without specials the first home section follows the banner.
  ASSERT_EQ(page.topicListSource().size(), 8u);
  // Section 1 changes its meaning with the data, so code that works with a section index has to
  // ask first whether it is the specials.
  EXPECT_FALSE(page.isSpecialSection(1));
  // Without specials the topics move up by one: section 1 holds the first topic, where it would
  // otherwise be section 2.
  EXPECT_EQ(page.topicOfSection(1), page.topicListSource().front());
  // The banner and eight topics. Asked of the page itself, not of the grid.
  EXPECT_EQ(page.numberOfSections(&grid()), 9);
  ASSERT_TRUE(tapRetry(page));
  EXPECT_TRUE(driver().runUntil([&] { return !noNetworkShown(page); }));
  settleLoads();
  // After the retry the special entries are back, and the topics move down again to start at
  // section 2.
  EXPECT_EQ(grid().numberOfSections(), 10);
}

}  // namespace
