// The hand-picked tab against the sandbox: the three requests, the header (carousel and the row
// of special entries) and the sections with their tile sizes and titles, the page every kind of
// tile opens, "更多", the routing of banners and special entries, the reload on the cleaned cache,
// the page name, and the no-network view when a list is missing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBuiltInSafariViewController.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/controls/BDWInfinityView.h"
#include "app/controls/ImageAndTitleButton.h"
#include "catalogue/PXMBrandSessionHeaderView.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMHandPickHeaderView.h"
#include "catalogue/PXMHeaderViewButtonCell.h"
#include "catalogue/PXMSpecialLandController.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/RQHandPickViewController.h"
#include "kit/core/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQDeviceModel.h"
#include "tests/catalogue/HomeTabsTestSupport.h"
#include "topics/RQDeviceViewController.h"
#include "topics/RQVRDeviceDetailController.h"

namespace {

using namespace home_test;
using kit::IndexPath;
using Tab = RQHandPickViewController;

// Fixture for the hand-picked tab. open() must come first, since tab() and grid() work on the
// screen it shows. Tests that need other sections build them with topic() and videos() and set the
// reply before opening, because the tab sends its requests when it is shown.
class HandPickTabTest : public HomeTabsTest {
 protected:
  // Waits for three requests: one for the sections and two to slideshow-list, for the carousel and
  // the special entries. The exact counts mean that the requests must be cleared before a second
  // open() in one test.
  Tab& open() {
    return showRoot(std::make_shared<Tab>(), [this](Tab&) {
      return requestsOf("topic/index_topics").size() == 1 &&
             requestsOf("slideshow-list").size() == 2 && !pushed_->view()->subviews().empty();
    });
  }
  Tab& tab() { return static_cast<Tab&>(*pushed_); }
  kit::CollectionView& grid() { return *tab().collectionView(); }
  // Asks the tab's own layout method, so the size is known for sections that are off the screen as
  // well. A section without a title gives an empty size.
  kit::Size headerSize(int section) {
    return tab().referenceSizeForHeader(&grid(), grid().collectionViewLayout(), section);
  }
  // The sections as a small server reply (see the tests that use it).
  static json topic(int type, const char* title, const char* key, json items) {
    // The id is the digit 9 followed by the type, so type 7 gives "97", and two sections of one
    // type share an id. `key` names the list that holds the items; it is passed separately from
    // the type, so the two can be made to disagree.
    return {{"topic_id", "9" + std::to_string(type)},
            {"type", type},
            {"title", title},
            {"show_more", 1},
            {key, std::move(items)}};
  }
  // Ids count up from 12: videos(3) gives "12", "13" and "14".
  static json videos(int n) {
    json list = json::array();
    for (int i = 0; i < n; ++i)
      list.push_back(
          {{"video_id", std::to_string(12 + i)}, {"name", "全景视频" + std::to_string(i)}});
    return list;
  }
};

TEST_F(HandPickTabTest, LoadsItsThreeListsAndShowsTheHeaderAndTheSections) {
  Tab& page = open();
  auto slides = paramsOf("slideshow-list");
  ASSERT_EQ(slides.size(), 2u);
  std::vector<json> expected = {
      {{"show_type", "1"}, {"page_type", "1"}, {"show_item", "2"}, {"system", "2"}},
      {{"show_type", "2"}, {"page_type", "1"}, {"show_item", "2"}, {"system", "2"}}};
  // The two slideshow requests may go out in either order, so both orders pass. They differ only
  // in show_type: 1 for the banners, 2 for the special entries.
  EXPECT_TRUE((slides == expected) || (slides == std::vector<json>{expected[1], expected[0]}))
      << json(slides).dump();
  EXPECT_EQ(paramsOf("topic/index_topics")[0], (json{{"page_type", "1"}, {"system", "2"}}));

  ASSERT_EQ(page.roundImageViewSource().size(), 3u);
  ASSERT_EQ(page.specialListSource().size(), 5u);
  ASSERT_EQ(page.topicListSource().size(), 8u);
  // Eight topics and the leading section make nine. Section 0 has no tiles, only the header with
  // carousel and icons, so topic n is found in section n + 1.
  EXPECT_EQ(grid().numberOfSections(), 9);
  EXPECT_EQ(grid().numberOfItems(0), 0);

  auto* header = driver().findView<PXMHandPickHeaderView>();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->unlimitedPalyView()->dataSource().size(), 3u);
  EXPECT_EQ(header->unlimitedPalyView()->currentDotColor(), kit::Color::orange());
  EXPECT_EQ(header->buttonsView()->numberOfItems(0), 5);
  for (const char* special : {"极限运动", "VR游戏", "玩家指南", "全景旅行", "3D影院"})
    EXPECT_TRUE(driver().containsText(special)) << special;
  EXPECT_TRUE(driver().containsText("全景大片"));
  EXPECT_TRUE(driver().containsText(PXMBrandSessionHeaderView::kMoreTitle));
  kit::testing::writeScreenSnapshot(*window_, "hand_pick_tab");

  // Moves down to the lower sections and lets their loads finish, so that the second snapshot
  // shows settled tiles.
  grid().setContentOffset({0, 900});
  settleLoads();
  kit::testing::writeScreenSnapshot(*window_, "hand_pick_tab_scrolled");
}

TEST_F(HandPickTabTest, SizesTheHeaderTheIconsTheTilesAndTheTitles) {
  open();
  const double w = grid().bounds().width();
  // The carousel's height is the width divided by 2.25, and the icon row adds 84: at a width of
  // 375 that is 166.67 + 84 = 250.67.
  EXPECT_EQ(headerSize(0), (kit::Size{w, w / 2.25 + 84}));
  EXPECT_DOUBLE_EQ(PXMHandPickHeaderView::height(), w / 2.25 + 84);
  auto* header = driver().findView<PXMHandPickHeaderView>();
  ASSERT_NE(header, nullptr);
  // The icons' frames are read right after this, so the row has to be laid out first.
  header->buttonsView()->layoutIfNeeded();
  for (int i = 0; i < 5; ++i) {
    auto cell = header->buttonsView()->layoutAttributesForItem(IndexPath::forItem(i, 0));
    ASSERT_TRUE(cell) << i;
    // 18 is the inset of 9 on both sides. At a width of 375 each icon is 71.4 wide, and the third
    // starts at 9 + 2 * 71.4 = 151.8. This holds for device models with the wide margin;
    // HandPickHeaderTest covers the narrow one.
    EXPECT_NEAR(cell->frame.width(), (w - 18) / 5, 1e-9);
    EXPECT_NEAR(cell->frame.height(), 84, 1e-9);
    EXPECT_NEAR(cell->frame.x(), 9 + i * (w - 18) / 5, 1e-6) << "one row, inset 9";
  }

  // Sections of the sandbox: 4 videos, 3 games, an ad of proportion 3.2, 2 custom topics,
  // 2 brands, 3 devices, 3 videos, an ad of proportion 2.0.
  const double full = w - 0.25, half = w / 2 - 0.25;
  // Heights follow from the tile's own width, not the screen's. At 375 a half video tile is 187.25
  // * 304 / 375, about 151.8 high, and the ad of proportion 3.2 is 374.75 / 3.2, about 117.1. With
  // three records the first takes the full width and the other two share the next row.
  struct Case {
    int section, item;
    kit::Size size;
  } cases[] = {
      {1, 0, {half, half * 304 / 375}},  // four videos: all half tiles
      {1, 3, {half, half * 304 / 375}},
      {2, 0, {full, full * 302 / 375}},  // three games: one full, then half
      {2, 2, {half, half * 304 / 375}},
      {3, 0, {full, full / 3.2}},        // a lone ad by its proportion
      {4, 1, {half, half * 352 / 375}},  // custom topics: the taller half tile
      {6, 0, {full, full / 1.5}},        // devices by their proportion
      {6, 1, {half, half * 352 / 375}},
      {7, 0, {full, full * 302 / 375}},
      {7, 2, {half, half * 304 / 375}},
      {8, 0, {full, full / 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "section " << c.section << " item " << c.item);
    kit::Rect frame = itemFrame(grid(), IndexPath::forItem(c.item, c.section));
    EXPECT_NEAR(frame.width(), c.size.width, 1e-6);
    EXPECT_NEAR(frame.height(), c.size.height, 1e-6);
  }
  // Titles only where one of the five counted lists holds more than one record.
  const kit::Size titled{w, w * 38 / 375};
  for (int section : {1, 2, 4, 5, 7}) EXPECT_EQ(headerSize(section), titled) << section;
  // Sections 3 and 8 hold a single ad each. Section 6 holds three devices and still gets no title,
  // since the device list is not among those counted.
  for (int section : {3, 6, 8}) EXPECT_EQ(headerSize(section), kit::Size{}) << section;
}

TEST_F(HandPickTabTest, SmallServerSectionsShowTheirEdgeCases) {
  json devices = json::array();
  for (int i = 0; i < 5; ++i)
    devices.push_back({{"device_id", std::to_string(17 + i)}, {"cate_id", "3"}});
  json ad = json::array({{{"id", "51"}, {"browser_type", "1"}, {"proportion", 2.0}}});
  // The sections keep the order of this array: devices in 1, the type without tiles in 2, the lone
  // video in 3, the ad in 4 and the mixed one in 5.
  sandbox()->setReply(
      "topic/index_topics",
      sandbox::Reply::envelope(1, json::array({
                                      topic(7, "设备", "devices", devices),
                                      topic(3, "文章", "videos", videos(3)),
                                      topic(1, "一部", "videos", videos(1)),
                                      topic(4, "链接", "url", ad),
                                      // One video, but two links: a title.
                                      [] {
                                        // The tiles follow the section's type, so this shows one
                                        // video, while the title rule looks at the other lists too
                                        // and finds two links.
                                        json t = topic(1, "混合", "videos", videos(1));
                                        t["url"] = json::array({{{"id", "1"}}, {{"id", "2"}}});
                                        return t;
                                      }(),
                                  })));
  open();
  const double w = grid().bounds().width(), full = w - 0.25;
  EXPECT_EQ(grid().numberOfItems(1), 5);
  EXPECT_EQ(headerSize(1), kit::Size{}) << "devices do not count for the title";
  EXPECT_EQ(grid().numberOfItems(2), 0) << "type 3 has no tiles";
  EXPECT_EQ(grid().numberOfItems(3), 1);
  // A lone video gets a flatter tile than the first of three: 140 / 375 of its width instead of
  // 302 / 375. On a 375 wide screen that is about 139.9 high.
  EXPECT_NEAR(itemFrame(grid(), IndexPath::forItem(0, 3)).height(), full * 140 / 375, 1e-6);
  EXPECT_EQ(headerSize(3), kit::Size{});
  // The lone ad keeps to its own proportion instead: 374.75 / 2.0 = 187.375 at a width of 375.
  EXPECT_NEAR(itemFrame(grid(), IndexPath::forItem(0, 4)).height(), full / 2, 1e-6);
  EXPECT_EQ(headerSize(4), kit::Size{});
  EXPECT_EQ(grid().numberOfItems(5), 1);
  EXPECT_EQ(headerSize(5), (kit::Size{w, w * 38 / 375}));
}

// A section of 10,000 videos: all of them are there to scroll to, and tiles are made for the
// screen only. Sizing each of its tiles must not copy the section's list (that made the tab
// settle in seconds instead of a moment).
TEST_F(HandPickTabTest, ATenThousandVideoSectionMakesTilesOnlyForTheScreen) {
  sandbox()->setReply("topic/index_topics",
                      sandbox::Reply::envelope(1, json::array({topic(1, "一万部", "videos", videos(10'000))})));
  open();
  ASSERT_EQ(grid().numberOfItems(1), 10'000);
  // Twelve tiles are six rows of two. At a width of 375 a row is about 151.8 high, so the limit
  // allows for some 911 points of tiles.
  EXPECT_LE(grid().visibleCells().size(), 12u);
  const kit::Rect last = itemFrame(grid(), IndexPath::forItem(9'999, 1));
  // Two tiles a row make 5,000 rows. The last tile must end below 5,000 tile heights, because the
  // header with the carousel and the section's title lie above the first row.
  EXPECT_GT(last.maxY(), 10'000 / 2 * itemFrame(grid(), IndexPath::forItem(1, 1)).height());
  // Puts the last row at the bottom edge of the screen. The jump is not animated and the layout is
  // forced, so the count below is of the tiles at the end; it would exceed 12 if those from the
  // top were kept.
  grid().setContentOffset({0, last.maxY() - grid().bounds().height()}, false);
  grid().layoutIfNeeded();
  EXPECT_LE(grid().visibleCells().size(), 12u);
}

TEST_F(HandPickTabTest, EachKindOfTileOpensItsPage) {
  open();
  // Each check gets the page its tile opened. An ASSERT inside a check leaves only that lambda, so
  // the loop still pops the page and goes on with the next kind.
  struct Case {
    const char* what;
    int section, item;
    std::function<void(kit::ViewController*)> check;
  } cases[] = {
      {"video", 1, 0,
       [](kit::ViewController* top) {
         auto* page = dynamic_cast<PXMVideoDetailController*>(top);
         ASSERT_NE(page, nullptr);
         EXPECT_EQ(page->movieModel()->video_id(), "12");
       }},
      {"game", 2, 1,
       [](kit::ViewController* top) {
         auto* page = dynamic_cast<PXMGameDetailController*>(top);
         ASSERT_NE(page, nullptr);
         EXPECT_EQ(page->gameAppModel()->app_id(), "103");
       }},
      {"ad for the in-app browser", 3, 0,
       [](kit::ViewController* top) {
         EXPECT_NE(dynamic_cast<PXMBuiltInSafariViewController*>(top), nullptr);
       }},
      {"custom topic", 4, 1,
       [](kit::ViewController* top) {
         // For pages that are opened by name, the name and the arguments are what the tab has to
         // get right, so those are compared.
         auto* page = dynamic_cast<StandInPage*>(top);
         ASSERT_NE(page, nullptr);
         EXPECT_EQ(page->name, RQHomeTiles::kCustomTopicPageName);
         EXPECT_EQ(page->text(RQHomeTiles::kArgId), "8");
         EXPECT_EQ(page->text(RQHomeTiles::kArgTitle), "极限运动合集");
       }},
      {"brand of template one", 5, 0,
       [](kit::ViewController* top) {
         auto* page = dynamic_cast<StandInPage*>(top);
         ASSERT_NE(page, nullptr);
         EXPECT_EQ(page->name, RQHomeTiles::kBrandOnePageName);
         EXPECT_EQ(page->text(RQHomeTiles::kArgId), "21");
       }},
      {"brand of template two", 5, 1,
       [](kit::ViewController* top) {
         // The template decides the page, and the page for template two is also given the brand's
         // name.
         auto* page = dynamic_cast<StandInPage*>(top);
         ASSERT_NE(page, nullptr);
         EXPECT_EQ(page->name, RQHomeTiles::kBrandTwoPageName);
         EXPECT_EQ(page->text(RQHomeTiles::kArgId), "22");
         EXPECT_EQ(page->text(RQHomeTiles::kArgBrandName), "极光影像");
       }},
      {"device with an id", 6, 2,
       [](kit::ViewController* top) {
         auto* page = dynamic_cast<RQVRDeviceDetailController*>(top);
         ASSERT_NE(page, nullptr);
         EXPECT_EQ(page->cate_id(), "3");
         EXPECT_EQ(page->deviceModel()->device_id(), "19");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tapTile(grid(), IndexPath::forItem(c.item, c.section));
    // Stops here if nothing opened; otherwise the checks below would run on the tab itself.
    ASSERT_NE(top(), &tab()) << "nothing opened";
    EXPECT_TRUE(top()->hidesBottomBarWhenPushed());
    c.check(top());
    popToRoot();
  }
  // Has to come before the next tap. It shows that none of the tiles so far, the in-app ad
  // included, went to the system; after the tap there is one entry.
  EXPECT_TRUE(opener_->opened.empty());
  // An ad for another browser goes to the system, and nothing is pushed.
  tapTile(grid(), IndexPath::forItem(0, 8));
  EXPECT_EQ(top(), &tab());
  ASSERT_EQ(opener_->opened.size(), 1u);
  EXPECT_EQ(opener_->opened[0], sandbox()->baseURL() + "static/articles/vr-guide.html");
}

TEST_F(HandPickTabTest, TilesThatLeadNowhereOpenNothing) {
  // Only templates 1 and 2 have a page, so this brand's tile has nowhere to go.
  json brand3 = json::array({{{"topic_id", "23"}, {"template_type", "3"}, {"topic_name", "三号"}}});
  json noDevice = json::array({{{"device_id", ""}, {"cate_id", "3"}, {"proportion", 1.5}}});
  // browser_type 2 asks for the system's browser, but the address is a file and not a web page, so
  // it must not be handed over.
  json shell = json::array({{{"id", "55"}, {"browser_type", "2"}, {"url", "file:///etc/passwd"}}});
  sandbox()->setReply("topic/index_topics",
                      sandbox::Reply::envelope(1, json::array({
                                                      topic(6, "品牌", "brand_topic", brand3),
                                                      topic(7, "设备", "devices", noDevice),
                                                      topic(4, "链接", "url", shell),
                                                  })));
  Tab& page = open();
  // Sections 1 and 3 are tapped first and section 2 last, because the device tile in section 2
  // does open a page, and the checks before it need the tab on top.
  tapTile(grid(), IndexPath::forItem(0, 1));
  EXPECT_EQ(top(), &page) << "a brand of template 3";
  tapTile(grid(), IndexPath::forItem(0, 3));
  EXPECT_EQ(top(), &page) << "not a web address";
  // An unchanged top() would not reveal an address passed to the system, so the opener is checked
  // as well.
  EXPECT_TRUE(opener_->opened.empty());
  // A record of another class than the section's opens nothing either.
  page.pushControllerWithType(1, std::any(PXMGameAppModel::fromJson({{"app_id", "101"}})));
  page.pushControllerWithType(2, std::any(PXMMovieModel::fromJson({{"video_id", "12"}})));
  page.pushControllerWithType(3, std::any(PXMMovieModel::fromJson({{"video_id", "12"}})));
  driver().advance(1);
  EXPECT_EQ(top(), &page);
  // A device without an id opens the device zone.
  tapTile(grid(), IndexPath::forItem(0, 2));
  EXPECT_NE(dynamic_cast<RQDeviceViewController*>(top()), nullptr);
}

TEST_F(HandPickTabTest, MoreOpensTheSectionGridWithThePageTypeOfItsSection) {
  open();
  // What the grid page should receive. A cellType of -1 means that none is given, and videoCount
  // is 4 for the section with four videos but 0 for games and brands, however many they show.
  struct Case {
    int section;
    const char* title;
    int64_t pageType, cellType;
    int64_t videoCount;  // the grid's start_position
  } cases[] = {
      {1, "全景大片", 6, 7, 4},     // videos: the video grid
      {2, "热门VR游戏", 1, -1, 0},  // games: the topics grid, no cell type
      {5, "品牌专区", 1, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // With the section's first tile at the bottom of the screen, the header above it is in view
    // and its button can be tapped.
    grid().scrollToItem(IndexPath::forItem(0, c.section), kit::CollectionViewScrollPosition::Bottom,
                        false);
    driver().pump();
    auto header = std::dynamic_pointer_cast<PXMBrandSessionHeaderView>(grid().supplementaryView(
        kit::kCollectionElementKindSectionHeader, IndexPath::forItem(0, c.section)));
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(driver().tap(header->moreButton()));
    driver().advance(1);
    // From here to the end of the loop body this name hides the fixture's grid(), so any use of
    // the collection view has to stay above this line.
    auto* grid = standIn();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->name, RQHomeTiles::kSectionGridName);
    EXPECT_EQ(grid->text(RQHomeTiles::kArgTitle), c.title);
    EXPECT_EQ(grid->number(RQHomeTiles::kArgPageType), c.pageType);
    EXPECT_EQ(grid->number(RQHomeTiles::kArgCellType), c.cellType);
    EXPECT_EQ(grid->number(RQHomeTiles::kArgVideoCount), c.videoCount);
    EXPECT_TRUE(grid->hidesBottomBarWhenPushed());
    popToRoot();
  }
}

TEST_F(HandPickTabTest, BannersAndSpecialEntriesAreRoutedByTheHandPickedRules) {
  Tab& page = open();
  // A special entry without ids: its special landing page of list type 2.
  auto* header = driver().findView<PXMHandPickHeaderView>();
  ASSERT_NE(header, nullptr);
  // The icon row must be laid out before it can give a cell for its second entry.
  header->buttonsView()->layoutIfNeeded();
  auto icon = header->buttonsView()->cellForItem(IndexPath::forItem(1, 0));
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(driver().tap(icon.get()));
  driver().advance(1);
  auto* special = dynamic_cast<PXMSpecialLandController*>(top());
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->model()->id(), "9");
  // List type 2 marks the special entries; the landing pages opened from the games tab's featured
  // row carry type 1. The page passes the type on as show_type in its own request, which is
  // checked below.
  EXPECT_EQ(special->type(), 2);
  EXPECT_EQ(special->title(), "VR游戏");
  settleLoads();
  // The landing page asks once it has appeared, which a busy machine may leave for later.
  ASSERT_TRUE(driver().runUntil([&] { return !paramsOf("slideshow-item-list").empty(); }, 10));
  EXPECT_EQ(paramsOf("slideshow-item-list").back()["show_type"], 2);
  popToRoot();

  // The first banner names video 12; the third game 101.
  ASSERT_TRUE(driver().tap(header->unlimitedPalyView()));
  driver().advance(1);
  auto* video = dynamic_cast<PXMVideoDetailController*>(top());
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(video->hidesBottomBarWhenPushed());
  popToRoot();
  // The third banner is handed to the tab directly with its index, which spares the test from
  // turning the carousel.
  page.didSelectedRoundItem(header, page.roundImageViewSource()[2], 2);
  driver().advance(1);
  auto* game = dynamic_cast<PXMGameDetailController*>(top());
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->gameIds()->second, "101");
}

TEST_F(HandPickTabTest, TheCleanedCacheReloadsAndThePageIsNamedForAnalytics) {
  // Keeps the names of the page views that begin and ignores the rest, so the test can compare the
  // exact list.
  struct Recording : kit::Analytics {
    std::vector<std::string> pages;
    void setLogEnabled(bool) override {}
    void start(const std::string&, const std::string&, int) override {}
    void beginLogPageView(const std::string& name) override { pages.push_back(name); }
    void endLogPageView(const std::string&) override {}
  };
  auto analytics = std::make_shared<Recording>();
  // Both steps come before open(), because the page view is logged while the tab appears.
  UIViewController_RQStatistics::load();
  kit::Analytics::setCurrent(analytics);
  open();
  // The current analytics object is shared by the whole process, so it is taken out again at once.
  // The local pointer keeps the recording alive for the comparison.
  kit::Analytics::setCurrent(nullptr);
  // Comparing the whole list also catches a page view that was logged twice.
  EXPECT_EQ(analytics->pages, std::vector<std::string>{Tab::kPageName});

  // Counted just before the notification, so that only the reload's requests are measured: one for
  // the sections and two to slideshow-list make three more. The cache is emptied first, so the
  // reload has to go to the server.
  const size_t before = homeRequests();
  emptyCache();
  kit::NotificationCenter::defaultCenter().post(kPXMCleanCacheNotifacation);
  EXPECT_TRUE(driver().runUntil([&] { return homeRequests() == before + 3; }));
}

// Banner pictures that are no web address are looked up as bundle pictures; a zero byte from
// the server once ended the app on this tab, the first one shown at launch.
TEST_F(HandPickTabTest, BannerPicturesThatNameNoPictureShowNone) {
  // Takes the sandbox's own banners for the parameters the carousel sends and changes only their
  // pictures, so the records stay valid in every other way.
  json banners = sandbox()->envelopeFor(
      "slideshow-list",
      {{"show_type", "1"}, {"page_type", "1"}, {"show_item", "2"}, {"system", "2"}})["content"];
  // The pictures below are picked by the banner's index, and there are exactly three of them.
  ASSERT_EQ(banners.size(), 3u);
  // The lengths are given because a string built from a plain literal ends at its first zero byte:
  // "\0" would become empty and "a\0b" just "a".
  const json pictures = json::array({std::string("\0", 1), "../x", std::string("a\0b", 3)});
  for (size_t i = 0; i < banners.size(); ++i) {
    banners[i]["img"] = pictures[i];
    banners[i]["img2"] = pictures[i];
  }
  sandbox()->setReply("slideshow-list", sandbox::Reply::envelope(1, banners));
  Tab& page = open();
  ASSERT_EQ(page.roundImageViewSource().size(), 3u);
  auto* header = driver().findView<PXMHandPickHeaderView>();
  ASSERT_NE(header, nullptr);
  BDWInfinityView& carousel = *header->unlimitedPalyView();
  // The carousel holds a view on each side of the current one, so all three are checked, not just
  // the one on show.
  for (kit::ImageView* view :
       {carousel.leftImageView(), carousel.currentImageView(), carousel.rightImageView()})
    EXPECT_EQ(view->image(), nullptr);
  EXPECT_TRUE(driver().containsText("全景大片"));  // the sections came all the same
}

TEST_F(HandPickTabTest, AMissingListShowsTheNoNetworkViewAndTheRetryShowsTheContent) {
  // One drop is scripted, but the tab sends two slideshow-list requests. Banners or special
  // entries go missing, depending on which is asked for first, and either must bring up the error
  // view.
  for (const char* path : {"slideshow-list", "topic/index_topics"}) {
    SCOPED_TRACE(path);
    sandbox()->script(path, {sandbox::Reply::drop()});
    Tab& page = open();
    EXPECT_TRUE(noNetworkShown(page));
    ASSERT_TRUE(tapRetry(page));
    // The view can go before the content is there, so loads settle and the clock moves on before
    // the sections are counted.
    EXPECT_TRUE(driver().runUntil([&] { return !noNetworkShown(page); }));
    settleLoads();
    driver().advance(1);
    EXPECT_EQ(grid().numberOfSections(), 9);
    EXPECT_TRUE(driver().containsText("极限运动"));
    // Leaves nothing behind for the next round: open() counts requests from zero, and a filled
    // cache could hide the missing list.
    closeScreens();
    sandbox()->clearRequests();
    emptyCache();
  }
  // No special entries: the error view even though banners and sections came.
  sandbox()->setReply("slideshow-list", sandbox::Reply::envelope(31));
  Tab& page = open();
  EXPECT_TRUE(noNetworkShown(page));
}

// Needs neither sandbox nor screen, as the margin depends on the device model alone. In each case
// the inset is half the margin: 18 and 9, or 10 and 5.
TEST(HandPickHeaderTest, TheIconRowIsNarrowerOnTheSmallPhones) {
  struct Case {
    const char* model;
    double margin, inset;
  } cases[] = {
      {"iPhone7,2", 18, 9}, {"iPhone6,1", 10, 5}, {"iPhone4,1", 10, 5}, {"iPhone8,2", 18, 9}};
  for (const auto& c : cases) {
    // Stops if the identifier is not accepted, since the margins would then be those of the model
    // set before.
    ASSERT_TRUE(kit::Device::current().setModelIdentifier(c.model)) << c.model;
    EXPECT_EQ(PXMHandPickHeaderView::iconRowMargin(), c.margin) << c.model;
    EXPECT_EQ(PXMHandPickHeaderView::iconRowInset(), c.inset) << c.model;
  }
  // The current device is shared by all tests in the process, and the size test above counts on
  // the wide margin of 18, so a model that has it is set at the end.
  kit::Device::current().setModelIdentifier("iPhone7,2");
}

}  // namespace
