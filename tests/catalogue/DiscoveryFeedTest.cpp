// The discovery feed "每日发现" and its two views: the large and small tiles (form by type, tag
// colours, a tag hidden by an empty name), the date header with its hairline, and the feed
// against the sandbox: groups and sizes, the time cursor until status 31, taps that open the
// detail page without a continue-play list, the error and empty first pages and the top stop.

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "app/feedback/PXMRefreshFooter.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/RQFindMovieModel.h"
#include "catalogue/RQFindSectionFooterView.h"
#include "catalogue/RQFindViewCell.h"
#include "catalogue/RQVideoFindController.h"
#include "kit/core/JsonMapper.h"
#include "kit/testing/DriverTest.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"
#include "player/RQContinuePlayManager.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieModel.h"
#include "tests/catalogue/HomeTabsTestSupport.h"

namespace {

using kit::IndexPath;
using kit::json;

// Builds a video record from defaults with `fields` merged on top, so {{"tag_name", ""}} changes
// that one key and keeps the rest. An argument of {} arrives as a null json, not as an empty
// object; the is_object() check skips the merge then and the defaults stand.
std::shared_ptr<PXMMovieModel> findVideo(json fields) {
  json base = {{"video_id", "21"},
               {"name", "冰岛极光延时全景"},
               {"content", "零下二十度的夜空，绿色光带铺满天幕。"},
               {"img", ""},
               {"tag_name", "4K"},
               {"tag_color", "9b59b6"}};
  if (fields.is_object()) base.update(fields);
  return PXMMovieModel::fromJson(base);
}

class DiscoveryCellsTest : public kit::testing::DriverTest {
 protected:
  void TearDown() override {
    // The device model is shared by the whole process. Resetting it here keeps the iPhone7,1 case
    // from changing the sizes in later tests, even when an ASSERT leaves a test early.
    kit::Device::current().setModelIdentifier("iPhone7,2");
    DriverTest::TearDown();
  }
  // Sizes the view before it joins the window, then pumps the driver once. The view stays on the
  // window, so a test that places several must remove each one itself.
  template <class V>
  V& place(const std::shared_ptr<V>& view, const kit::Rect& frame) {
    view->setFrame(frame);
    window_->addSubview(view);
    driver().pump();
    return *view;
  }
};

TEST_F(DiscoveryCellsTest, TilesTakeTheirFormFromTheirType) {
  // The scale is height over width: 286/375 for the large tile, 153/188 = 0.813830 for the small
  // one. A type without a form, such as 7, gets the large tile's scale.
  EXPECT_NEAR(375 * RQFindViewCell::cellScaleOfType(1), 286, 1e-9);
  EXPECT_NEAR(RQFindViewCell::cellScaleOfType(2), 0.813830, 1e-6);
  EXPECT_NEAR(RQFindViewCell::cellScaleOfType(7), 286.0 / 375, 1e-12);

  // `pictureShorter` is how many points the picture is lower than the whole tile; that strip is
  // left for the text.
  struct Case {
    const char* model;
    uint64_t type;
    double width;
    double pictureShorter;
    int descriptionLines;
  } cases[] = {
      {"iPhone7,2", 1, 375, 76, 3},
      {"iPhone7,2", 2, 187, 53, 2},
      {"iPhone7,1", 2, 187, 57, 2},  // the 6 Plus class keeps more room for the text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " type " << c.type);
    // Set before the tile is made, because a small tile's picture depends on the phone: 53 points
    // short of the tile on iPhone7,2 and 57 on iPhone7,1.
    ASSERT_TRUE(kit::Device::current().setModelIdentifier(c.model));
    auto tile = kit::make<RQFindViewCell>();
    tile->setType(c.type);
    tile->setModel(findVideo({}));
    // Type 1 at width 375 gives 286, so its picture is 286 - 76 = 210 high. Type 2 at width 187
    // gives about 152.19, so the picture is about 99.19 high, or 95.19 on iPhone7,1.
    const double height = c.width * RQFindViewCell::cellScaleOfType(c.type);
    place(tile, {0, 0, c.width, height});
    tile->layoutIfNeeded();
    EXPECT_EQ(tile->cellType(), c.type);
    EXPECT_NEAR(tile->backImageView()->frame().height(), height - c.pictureShorter, 1e-9);
    EXPECT_EQ(tile->descriptLabel()->numberOfLines(), c.descriptionLines);
    // The name sits on the picture's lower edge, the text under the picture.
    EXPECT_NEAR(tile->titleLabel()->frame().maxY(), tile->backImageView()->frame().maxY() - 5,
                1e-9);
    EXPECT_NEAR(tile->descriptLabel()->frame().y(), tile->backImageView()->frame().maxY() + 10,
                1e-9);
    // The tag is 38 wide and ends 8 points before the right edge, hence 46: x is 329 on the large
    // tile and 141 on the small one.
    EXPECT_EQ(tile->tagLabel()->frame(), (kit::Rect{c.width - 46, 8, 38, 17}));
    // Compared with the picture's bounds, not its frame: the shadow starts at 0,0 and covers the
    // picture exactly.
    EXPECT_EQ(tile->shadowImageView()->frame(), tile->backImageView()->bounds());
    EXPECT_EQ(tile->titleLabel()->text(), "冰岛极光延时全景");
    tile->removeFromSuperview();
  }
  kit::Device::current().setModelIdentifier("iPhone7,2");
  // 187 * 153 / 188 is 152.186, which the tolerance of 0.05 accepts as 152.2.
  EXPECT_NEAR(187 * RQFindViewCell::cellScaleOfType(2), 152.2, 0.05);
}

// Follows one tile through many records, as a reused cell would be, to pin down which state
// survives setModel() and which setType() resets.
TEST_F(DiscoveryCellsTest, TagColourAndATagHiddenByAnEmptyName) {
  struct Case {
    const char* color;
    // Six hex digits are read with or without the leading #, always at alpha 0.6: FF, 66, 00
    // become 255, 102, 0. The three-digit form is not expanded; it gives a clear background, as an
    // empty text does.
    kit::Color expected;
  } cases[] = {
      {"FF6600", kit::Color::rgb(255, 102, 0, 0.6)},
      {"#FF6600", kit::Color::rgb(255, 102, 0, 0.6)},
      {"F60", kit::Color::clear()},
      {"", kit::Color::clear()},
  };
  auto tile = kit::make<RQFindViewCell>();
  place(tile, {0, 0, 187, 152});
  for (const auto& c : cases) {
    tile->setType(2);
    tile->setModel(findVideo({{"tag_color", c.color}, {"tag_name", "推荐"}}));
    EXPECT_EQ(tile->tagLabel()->backgroundColor(), c.expected) << c.color;
    EXPECT_FALSE(tile->tagLabel()->isHidden());
  }

  // An empty name hides the tag; the next record does not bring it back, only setType() does.
  tile->setType(2);
  // From here the hidden flag carries over from step to step, so the order of the calls below
  // matters.
  tile->setModel(findVideo({{"tag_name", ""}}));
  EXPECT_TRUE(tile->tagLabel()->isHidden());
  tile->setModel(findVideo({{"tag_name", "3D"}}));
  EXPECT_TRUE(tile->tagLabel()->isHidden());
  tile->setType(1);
  tile->setModel(findVideo({{"tag_name", "3D"}}));
  EXPECT_FALSE(tile->tagLabel()->isHidden());
  EXPECT_EQ(tile->tagLabel()->text(), "3D");
  // A type of no form is stored and changes nothing else.
  tile->setModel(findVideo({{"tag_name", ""}}));
  // The tag is still hidden from the record just set, and the three description lines still come
  // from setType(1). Had type 5 been treated as a form, the tag would be back.
  tile->setType(5);
  EXPECT_TRUE(tile->tagLabel()->isHidden());
  EXPECT_EQ(tile->descriptLabel()->numberOfLines(), 3);

  // Records of any other kind leave the tile as it was.
  const std::any others[] = {PXMGameAppModel::fromJson({{"name", "星际战场"}}), std::string("x"),
                             std::shared_ptr<PXMMovieModel>()};
  // setModel() takes a std::any, so a wrong kind shows up only at run time. The list holds a game,
  // a plain string and a null pointer of the right type; the last passes a type check and needs a
  // null check of its own.
  for (const auto& other : others) {
    tile->setModel(other);
    EXPECT_EQ(tile->titleLabel()->text(), "冰岛极光延时全景");
  }
}

TEST_F(DiscoveryCellsTest, DateHeaderCentresItsDateOnTheHairline) {
  EXPECT_EQ(RQFindSectionFooterView::footerRefrieSize(), (kit::Size{375, 42}));
  auto header = kit::make<RQFindSectionFooterView>(kit::Rect{0, 0, 375, 42});
  place(header, {0, 100, 375, 42});
  header->setDateString("12月13日");
  header->layoutIfNeeded();
  // The frame after the first pass is the reference. The label is wider than its text by a fixed
  // margin, and a layout that added the margin to the current width would grow with each of the
  // two forced passes below.
  const kit::Rect first = header->dateLabel()->frame();
  header->setNeedsLayout();
  header->layoutIfNeeded();
  header->setNeedsLayout();
  header->layoutIfNeeded();
  EXPECT_EQ(header->dateLabel()->frame(), first) << "a second layout pass does not widen it";
  const kit::Size fitted = header->dateLabel()->sizeThatFits({0, 0});
  // The margin is 20 points in all, and the label stays centred in the 375 x 42 header.
  EXPECT_NEAR(first.width(), fitted.width + 20, 1e-9);
  EXPECT_NEAR(first.midX(), 187.5, 1e-9);
  EXPECT_NEAR(first.midY(), 21, 1e-9);
  EXPECT_EQ(header->dateLabel()->text(), "12月13日");
  // The line is centred both ways: (375 - 173) / 2 = 101, and 21 - 0.5 / 2 = 20.75.
  EXPECT_EQ(header->lineLayer()->frame, (kit::Rect{101, 20.75, 173, 0.5}));
  EXPECT_EQ(header->lineLayer()->backgroundColor, kit::Color::rgb(221, 221, 221));
}

// --- The feed ------------------------------------------------------------------------------

class DiscoveryFeedTest : public home_test::HomeTabsTest {
 protected:
  // The continue-play manager is shared between tests, so it is emptied before the fixture goes
  // away and no list reaches the next test.
  void TearDown() override {
    RQContinuePlayManager::shareManager().clean();
    HomeTabsTest::TearDown();
  }
  // Opens the feed and waits until it has groups or shows the error view. A successful but empty
  // first page meets neither condition, so a test of that case has to open normally and reload.
  RQVideoFindController& open() {
    auto page = kit::make<RQVideoFindController>();
    page->setPushViewControllerBlockCallBack([this](std::shared_ptr<kit::ViewController> next) {
      navigation_->pushViewController(next, true);
    });
    return push(page, [](RQVideoFindController& p) {
      return !p.movieLists().empty() || noNetworkShown(p);
    });
  }
  // The cast is unchecked: pushed_ must hold the page from open(). grid() and footer() go through
  // here and have the same precondition.
  RQVideoFindController& feed() { return static_cast<RQVideoFindController&>(*pushed_); }
  kit::CollectionView& grid() { return *feed().collectionView(); }
  PXMRefreshFooter& footer() { return static_cast<PXMRefreshFooter&>(*grid().refreshFooter()); }
  // The `time` of each discovery request in the order sent, which shows the cursor the page really
  // used.
  std::vector<int64_t> sentTimes() {
    std::vector<int64_t> times;
    for (const auto& params : paramsOf("video/discovery")) times.push_back(params["time"]);
    return times;
  }
};

TEST_F(DiscoveryFeedTest, GroupsPageWithTheLastTimeUntilStatus31) {
  RQVideoFindController& page = open();
  EXPECT_FALSE(noNetworkShown(page));
  ASSERT_EQ(page.movieLists().size(), 3u);
  EXPECT_EQ(page.time(), 1513036800);
  EXPECT_EQ(grid().contentInset(), (kit::EdgeInsets{64, 0, 49 + 30, 0}));
  EXPECT_EQ(grid().frame().y(), 6);

  // 3, 4 and 1 videos: a large tile leads each odd group; two small tiles to a row.
  const double s = 375, small = (s - 1) / 2;
  // Three videos make one large tile and a row of two, four make two rows of two, and one is a
  // large tile alone, so no row is left half full. A small tile is (375 - 1) / 2 = 187 wide and
  // 187 * 153 / 188, about 152.19, high.
  struct Case {
    int section, item;
    kit::Size size;
  } cases[] = {
      {0, 0, {s, 286}},
      {0, 1, {small, small * 153 / 188}},
      {0, 2, {small, small * 153 / 188}},
      {1, 0, {small, small * 153 / 188}},
      {1, 3, {small, small * 153 / 188}},
      {2, 0, {s, 286}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.section << "/" << c.item);
    EXPECT_EQ(itemFrame(grid(), IndexPath::forItem(c.item, c.section)).size, c.size);
  }
  // Neighbours are 1 point apart, so the second tile starts at 188; rows are 2 points apart, and
  // item 2 opens the second row.
  EXPECT_NEAR(itemFrame(grid(), IndexPath::forItem(1, 1)).x(), small + 1, 1e-9);
  EXPECT_NEAR(itemFrame(grid(), IndexPath::forItem(2, 1)).y() -
                  itemFrame(grid(), IndexPath::forItem(0, 1)).maxY(),
              2, 1e-9);
  // Asks the page's layout callback directly, so a group needs no header on screen to be checked.
  auto headerSize = [&](int section) {
    return page.referenceSizeForHeader(&grid(), grid().collectionViewLayout(), section);
  };
  EXPECT_EQ(headerSize(0), kit::Size{}) << "the first group has no header";
  EXPECT_EQ(headerSize(1), (kit::Size{375, 42}));
  EXPECT_TRUE(driver().containsText("12月13日"));
  kit::testing::writeScreenSnapshot(*window_, "discovery_feed");

  // The tiles were given their type before their record.
  auto large =
      std::dynamic_pointer_cast<RQFindViewCell>(grid().cellForItem(IndexPath::forItem(0, 0)));
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(large->cellType(), 1u);
  EXPECT_FALSE(large->tagLabel()->isHidden());

  // The first pull appends two groups and moves the cursor. The second is answered with status 31:
  // nothing is appended, the cursor stays and the footer ends in NoMoreData.
  pullFooter(grid());
  EXPECT_EQ(page.movieLists().size(), 5u);
  EXPECT_EQ(page.time(), 1512864000);
  pullFooter(grid());
  EXPECT_EQ(page.movieLists().size(), 5u);
  EXPECT_EQ(page.time(), 1512864000) << "an empty page keeps the cursor";
  EXPECT_EQ(footer().state(), kit::RefreshState::NoMoreData);
  // The first request sends 0, and each pull sends the time() left by the page before it.
  EXPECT_EQ(sentTimes(), (std::vector<int64_t>{0, 1513036800, 1512864000}));
  EXPECT_EQ(grid().numberOfSections(), 5);
  expectFooterAboveTheTabBar(grid());

  grid().setContentOffset({0, 900});
  settleLoads();
  kit::testing::writeScreenSnapshot(*window_, "discovery_feed_scrolled");

  // No pull-down refresh: the grid stops at its top inset.
  grid().setContentOffset({0, -150});
  // The offset of -150 is cut back to -64, the negative of the top inset.
  EXPECT_EQ(grid().contentOffset(), (kit::Point{0, -64}));
  // Counted after both pulls, so that a request caused by the downward drag would show as a
  // difference.
  const size_t sent = requestsOf("video/discovery").size();
  driver().drag({187, 200}, {187, 450});
  settleLoads();
  EXPECT_GE(grid().contentOffset().y, -64);
  EXPECT_EQ(requestsOf("video/discovery").size(), sent);
}

TEST_F(DiscoveryFeedTest, TilesOpenTheDetailPageWithoutAContinuePlayList) {
  RQVideoFindController& page = open();
  // Copied before the tap, so the check does not depend on the list afterwards.
  const std::string expected = *page.movieLists()[0]->videos()[0]->video_id();
  auto cell = grid().cellForItem(IndexPath::forItem(0, 0));
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(driver().tap(cell.get()));
  driver().advance(1);
  auto* detail = dynamic_cast<PXMVideoDetailController*>(top());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->movieModel()->video_id(), expected);
  EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
  // Waiting first gives a late play-urls request time to appear; without it the emptiness check
  // could pass too early.
  settleLoads();
  EXPECT_TRUE(requestsOf("video/play-urls").empty()) << "no continue-play list";

  // Without a push block nothing opens.
  navigation_->popViewControllerAnimated(false);
  driver().pump();
  page.setPushViewControllerBlockCallBack({});
  // The selection is called directly, with an empty block installed, and has to leave the feed on
  // top.
  page.didSelectItem(&grid(), IndexPath::forItem(1, 0));
  driver().pump();
  EXPECT_EQ(top(), &page);
}

TEST_F(DiscoveryFeedTest, AFailedFirstPageShowsTheErrorViewAndAnEmptyOneDoesNot) {
  // Scripted before the page opens, since opening sends the first request. The dropped reply ends
  // open()'s wait through the error view.
  sandbox()->script("video/discovery", {sandbox::Reply::drop()});
  RQVideoFindController& page = open();
  EXPECT_TRUE(noNetworkShown(page));
  EXPECT_TRUE(page.movieLists().empty());
  EXPECT_EQ(grid().numberOfSections(), 0);

  // The retry loads the first page again.
  UIViewController_PXMAnimation::loadData(page);
  // The script held one reply, so the retry gets the sandbox's usual three groups.
  EXPECT_TRUE(driver().runUntil([&] { return page.movieLists().size() == 3; }));
  settleLoads();
  driver().advance(1);
  settleLoads();
  EXPECT_FALSE(noNetworkShown(page));

  // A status-31 first page: an empty grid without error; the next pull asks for time 0 again.
  sandbox()->script("video/discovery", {sandbox::Reply::envelope(31)});
  // Reloads the page that is already open, because open() would wait in vain for groups or an
  // error.
  page.loadData();
  EXPECT_TRUE(driver().runUntil([&] { return page.movieLists().empty(); }));
  settleLoads();
  driver().advance(1);
  settleLoads();
  EXPECT_FALSE(noNetworkShown(page));
  // The cursor left by the loaded groups has to be gone as well, or the next pull would ask for
  // older groups and skip the newest.
  EXPECT_EQ(page.time(), 0);
  EXPECT_EQ(grid().numberOfSections(), 0);
  pullFooter(grid());
  EXPECT_EQ(sentTimes().back(), 0);
}

}  // namespace
