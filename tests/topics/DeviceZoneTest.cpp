// The device zone and a category's device list against the sandbox: what they ask for and show
// (pictured), the tile sizes and two-line texts, where tiles, "更多" and banner items lead, the
// list's paging and pull limit, and the failed states with their retries.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/transport/RQCache.h"
#include "app/base/PXMBuiltInSafariViewController.h"
#include "app/controls/BDWInfinityView.h"
#include "app/controls/BDWPageControl.h"
#include "app/controls/ImageAndTitleButton.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "catalogue/PXMBrandSessionHeaderView.h"
#include "catalogue/RQVideoHomeHeaderView.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/ImageView.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQDeviceModel.h"
#include "records/RQVRDeviceListModel.h"
#include "tests/support/PageDotsOnScreen.h"
#include "tests/topics/DevicePagesTestSupport.h"
#include "topics/RQDeviceListViewController.h"
#include "topics/RQDeviceViewCell.h"
#include "topics/RQDeviceViewController.h"
#include "topics/RQVRDeviceDetailController.h"

namespace {

using namespace device_test;
using Zone = RQDeviceViewController;
using List = RQDeviceListViewController;
using Detail = RQVRDeviceDetailController;
using kit::IndexPath;

class DeviceZoneTest : public DevicePagesTest {
 protected:
  Zone& openZone() {
    zone_ = kit::make<Zone>();
    return open(zone_);
  }
  PXMBrandSessionHeaderView* sectionHeader(int section) {
    return dynamic_cast<PXMBrandSessionHeaderView*>(
        zone_->collectionView()
            ->supplementaryView(kit::kCollectionElementKindSectionHeader,
                                IndexPath::forItem(0, section))
            .get());
  }
  RQVideoHomeHeaderView* banner() {
    return dynamic_cast<RQVideoHomeHeaderView*>(
        zone_->collectionView()
            ->supplementaryView(kit::kCollectionElementKindSectionHeader, IndexPath::forItem(0, 0))
            .get());
  }
  RQDeviceViewCell* tile(kit::CollectionView* grid, int item, int section) {
    return dynamic_cast<RQDeviceViewCell*>(
        grid->cellForItem(IndexPath::forItem(item, section)).get());
  }

  void dropOnceThenRetry(const char* path);

  std::shared_ptr<Zone> zone_;
};

TEST_F(DeviceZoneTest, ShowsTheBannerAndTheCategoriesAndIsPictured) {
  Zone& zone = openZone();
  ASSERT_FALSE(noNetworkShown(zone));
  // Both lists may come from the response cache (it outlives a test when tests run side by
  // side); a request that went out carries the zone's keys.
  auto slides = paramsOf("slideshow-list");
  EXPECT_LE(slides.size(), 1u);
  for (const auto& slide : slides) {
    EXPECT_EQ(slide["show_type"], 1);
    EXPECT_EQ(slide["page_type"], 8);
    EXPECT_EQ(slide["show_item"], 2);
  }
  EXPECT_LE(paramsOf("device/index_list").size(), 1u);

  kit::CollectionView* grid = zone.collectionView();
  // A list from the response cache is shown first and replaced by the server's answer.
  EXPECT_TRUE(driver().runUntil([&] { return grid->numberOfSections() == 3; }, 10));
  settleLoads(0.5);  // and the pictures of its tiles
  ASSERT_EQ(grid->numberOfSections(), 3);
  EXPECT_EQ(grid->numberOfItems(0), 0);
  EXPECT_EQ(grid->numberOfItems(1), 3);
  EXPECT_EQ(grid->numberOfItems(2), 4);
  EXPECT_TRUE(driver().containsText("设备专区"));
  ASSERT_NE(banner(), nullptr);
  EXPECT_EQ(banner()->roundImageSource().size(), 5u);
  EXPECT_NEAR(banner()->frame().height(), 375 * 167.0 / 375, 1e-6);

  // The headers: "更多" only where the category asks for it.
  ASSERT_NE(sectionHeader(1), nullptr);
  ASSERT_NE(sectionHeader(2), nullptr);
  EXPECT_EQ(sectionHeader(1)->groupTitleLabel()->text(), "手机VR眼镜");
  EXPECT_FALSE(sectionHeader(1)->moreButton()->isHidden());
  EXPECT_EQ(sectionHeader(2)->groupTitleLabel()->text(), "VR一体机");
  EXPECT_TRUE(sectionHeader(2)->moreButton()->isHidden());
  EXPECT_NEAR(sectionHeader(1)->frame().height(), 38, 1e-6);

  // Three tiles of 125 × 139.4 in a row, then 2 × 2 squares.
  auto first = grid->layoutAttributesForItem(IndexPath::forItem(0, 1));
  auto third = grid->layoutAttributesForItem(IndexPath::forItem(2, 1));
  ASSERT_TRUE(first && third);
  EXPECT_NEAR(first->frame.width(), 125, 1e-6);
  EXPECT_NEAR(first->frame.height(), 139.44, 0.01);
  EXPECT_DOUBLE_EQ(third->frame.minY(), first->frame.minY()) << "one row of three";
  auto square = grid->layoutAttributesForItem(IndexPath::forItem(3, 2));
  ASSERT_TRUE(square);
  EXPECT_NEAR(square->frame.width(), 187.5, 1e-6);
  EXPECT_NEAR(square->frame.height(), 187.5, 1e-6);

  // Two-line texts: the summary dark over the grey name, centred, 4 points apart.
  RQDeviceViewCell* s1 = tile(grid, 0, 1);
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(s1->deviceCellType(), RQDeviceViewCell::kTypeThreeARow);
  const kit::AttributedString text = s1->summaryLabel()->attributedText();
  EXPECT_EQ(text.string(), "轻至260克，近视可调\n星际VR眼镜 S1");
  EXPECT_EQ(text.attributesAt(0).foregroundColor, kit::Color::rgb(55, 55, 55));
  EXPECT_EQ(text.attributesAt(text.length() - 1).foregroundColor, kit::Color::rgb(127, 127, 127));
  ASSERT_TRUE(text.attributesAt(0).paragraphStyle);
  EXPECT_EQ(text.attributesAt(0).paragraphStyle->lineSpacing, 4);
  EXPECT_EQ(text.attributesAt(0).paragraphStyle->alignment, kit::TextAlignment::Center);
  EXPECT_EQ(s1->summaryLabel()->numberOfLines(), 2);
  EXPECT_NE(s1->backImageView()->image(), kit::Image::named("selectionHolder"))
      << "picture arrived";
  EXPECT_NEAR(s1->bottomLine()->frame.height(), 0.5, 1e-9);
  EXPECT_NEAR(s1->rightLine()->frame.minX(), 125 - 0.5, 1e-9);
  kit::testing::writeScreenSnapshot(*window_, "device_zone");

  grid->setContentOffset({0, grid->maximumContentOffset().y});
  settleLoads(0.5);
  EXPECT_TRUE(driver().containsText("悟空VR一体机"));
  kit::testing::writeScreenSnapshot(*window_, "device_zone_scrolled");
}

// The banner's five dots as the host draws them, frame after frame and only where something
// changed: page after page by the timer, round past the last, and a swipe either way, each page
// shows all five dots with its own one orange.
TEST_F(DeviceZoneTest, TheBannersDotsShowEveryPageInFramesDrawnInPart) {
  using test_support::differenceFromFullRedraw;
  using test_support::dotsOfPage;
  using test_support::dotsOnScreen;
  constexpr int64_t kItems = 5;
  // Cairo draws a scaled picture, or an edge, a step of a channel apart when it draws only a
  // part of it again: what is not drawn shows as far more.
  constexpr int kChannelSteps = 3;
  Zone& zone = openZone();
  ASSERT_FALSE(noNetworkShown(zone));
  // A list from the response cache is shown first and replaced by the server's answer.
  ASSERT_TRUE(
      driver().runUntil([&] { return zone.collectionView()->numberOfSections() == 3; }, 10));
  settleLoads(0.5);
  ASSERT_NE(banner(), nullptr);
  BDWInfinityView* carousel = banner()->roundView();
  ASSERT_EQ(carousel->dataSource().size(), size_t(kItems));
  auto incremental = std::make_shared<kit::ScreenFrame>();
  driver().setAfterPump([incremental, this] { incremental->render(window_.get(), 2); });
  driver().pump();

  // Lets the next page come (by `turn`) and the dots' springs run, then looks at the screen.
  auto expectNextPage = [&](int64_t step, const std::string& how,
                            const std::function<void()>& turn) {
    const int64_t page = (carousel->currentIndex() + step) % kItems;
    const std::string when = how + ", page " + std::to_string(page + 1);
    turn();
    // A page every 3 s, or at once after a swipe.
    for (int frame = 0; frame < 240 && carousel->currentIndex() != page; ++frame)
      driver().advance(kit::testing::UIDriver::kFrame);
    ASSERT_EQ(carousel->currentIndex(), page) << when;
    driver().advance(1.2);
    EXPECT_EQ(carousel->pageControl()->currentPage(), page) << when;
    EXPECT_EQ(dotsOnScreen(*incremental, *carousel->pageControl()), dotsOfPage(page, kItems))
        << when;
    EXPECT_EQ(differenceFromFullRedraw(*incremental, *window_, kChannelSteps), "")
        << when << ": the frame drawn in part differs";
  };
  for (int64_t tick = 1; tick <= kItems + 1; ++tick) expectNextPage(1, "by the timer", [] {});
  const kit::Point middle = carousel->convertPointTo(carousel->bounds().center(), nullptr);
  expectNextPage(1, "swiped to the left", [&] {
    driver().drag({middle.x + 120, middle.y}, {middle.x - 120, middle.y});
  });
  expectNextPage(kItems - 1, "swiped to the right", [&] {
    driver().drag({middle.x - 120, middle.y}, {middle.x + 120, middle.y});
  });
  driver().setAfterPump(nullptr);
}

TEST_F(DeviceZoneTest, TileSizesFollowTheCountOfTheCategory) {
  Zone& zone = openZone();
  kit::CollectionView* grid = zone.collectionView();
  struct Case {
    int devices;
    double width, height;
  };
  const Case cases[] = {{1, 125, 125 * 280.0 / 251}, {3, 125, 125 * 280.0 / 251},
                        {5, 125, 125 * 280.0 / 251}, {2, 187.5, 187.5},
                        {4, 187.5, 187.5},           {6, 187.5, 187.5}};
  for (const Case& c : cases) {
    auto category =
        RQVRDeviceListModel::fromJson({{"cate_id", "9"}, {"devices", devices(c.devices, "9")}});
    zone.setPrefectureLists({category});
    kit::Size size = zone.sizeForItem(grid, grid->collectionViewLayout(), IndexPath::forItem(0, 1));
    EXPECT_NEAR(size.width, c.width, 1e-9) << c.devices;
    EXPECT_NEAR(size.height, c.height, 1e-9) << c.devices;
  }
  EXPECT_EQ(zone.sizeForItem(grid, grid->collectionViewLayout(), IndexPath::forItem(0, 0)),
            (kit::Size{0, 0}));
  struct Scale {
    uint64_t type;
    double ratio;
  };
  for (const Scale& s : {Scale{0, 1.0}, Scale{1, 1.0}, Scale{2, 280.0 / 251}, Scale{3, 1.0}})
    EXPECT_DOUBLE_EQ(RQDeviceViewCell::getDeviceCellScale(s.type), s.ratio) << s.type;
}

TEST_F(DeviceZoneTest, ATileOpensItsDetailPageWithTheCategorysId) {
  // The second device says it belongs to category 9; the zone shows it under category 3.
  json list = devices(2, "3");
  list[1]["cate_id"] = "9";
  sandbox()->setReply("device/index_list",
                      sandbox::Reply::envelope(1, json::array({{{"cate_id", "3"},
                                                                {"cate_name", "手机VR眼镜"},
                                                                {"show_more", 1},
                                                                {"devices", list}}})));
  Zone& zone = openZone();
  for (int item : {0, 1}) {
    SCOPED_TRACE(item);
    RQDeviceViewCell* cell = tile(zone.collectionView(), item, 1);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(driver().tap(cell));
    driver().advance(kit::NavigationController::kTransitionDuration + 0.1);
    auto* detail = top<Detail>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->cate_id(), "3");
    EXPECT_EQ(detail->deviceModel(), zone.prefectureLists()[0]->devices()[size_t(item)]);
    EXPECT_EQ(detail->title(), "测试眼镜 " + std::to_string(item + 1));
    settleLoads(0.5);
    auto asked = paramsOf("device/detail");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back()["cate_id"], "3");
    EXPECT_EQ(asked.back()["device_id"], std::to_string(200 + item));
    popTo(&zone);
  }
}

TEST_F(DeviceZoneTest, MoreOfACategoryOfSixOpensItsListThatPagesUntilTheEnd) {
  sandbox()->setReply("device/index_list",
                      sandbox::Reply::envelope(1, json::array({{{"cate_id", "3"},
                                                                {"cate_name", "手机VR眼镜"},
                                                                {"show_more", 1},
                                                                {"devices", devices(6, "3")}}})));
  Zone& zone = openZone();
  ASSERT_NE(sectionHeader(1), nullptr);
  ASSERT_TRUE(driver().tap(sectionHeader(1)->moreButton()));
  driver().advance(kit::NavigationController::kTransitionDuration + 0.1);
  settleLoads(0.5);
  List* list = top<List>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->startPosition(), 6);
  EXPECT_EQ(list->deviceModel(), zone.prefectureLists()[0]);
  EXPECT_TRUE(list->hidesBottomBarWhenPushed());
  EXPECT_TRUE(driver().containsText("手机VR眼镜"));
  EXPECT_EQ(list->deviceLists().size(), 10u);

  pullFooter(*list->collectionView());
  EXPECT_EQ(list->deviceLists().size(), 20u);
  pullFooter(*list->collectionView());  // status 31: the end
  EXPECT_EQ(list->deviceLists().size(), 20u);
  auto* footer = dynamic_cast<PXMRefreshFooter*>(list->collectionView()->refreshFooter().get());
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(footer->state(), kit::RefreshState::NoMoreData);

  auto pages = paramsOf("device/list");
  ASSERT_EQ(pages.size(), 3u);
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i]["cate_id"], "3");
    EXPECT_EQ(pages[i]["page"], int(i + 1));
    EXPECT_EQ(pages[i]["start_position"], 6);
  }
}

TEST_F(DeviceZoneTest, TheListShowsTwoColumnsOfSquaresAndHoldsWhenPulledDown) {
  auto category = RQVRDeviceListModel::fromJson({{"cate_id", "4"}, {"cate_name", "VR一体机"}});
  List& list = open(List::deviceListVCWithModel(category, 4));
  kit::CollectionView* grid = list.collectionView();
  // A busy machine may show the answer only after the first settle.
  ASSERT_TRUE(driver().runUntil([&] { return grid->numberOfItems(0) == 10; }, 10));
  auto a = grid->layoutAttributesForItem(IndexPath::forItem(0, 0));
  auto b = grid->layoutAttributesForItem(IndexPath::forItem(1, 0));
  ASSERT_TRUE(a && b);
  EXPECT_NEAR(a->frame.width(), 187.5, 1e-9);
  EXPECT_NEAR(a->frame.height(), 187.5, 1e-9);
  EXPECT_DOUBLE_EQ(a->frame.minY(), b->frame.minY());
  RQDeviceViewCell* cell = tile(grid, 0, 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->deviceCellType(), RQDeviceViewCell::kTypeTwoARow);
  EXPECT_TRUE(driver().containsText("VR一体机"));
  EXPECT_TRUE(driver().containsText("极光一体机 Pro 2"));
  kit::testing::writeScreenSnapshot(*window_, "device_list");

  for (double pulled : {-30.0, -64.0, -100.0, -300.0}) {
    grid->setContentOffset({0, pulled});
    EXPECT_DOUBLE_EQ(grid->contentOffset().y, std::max(pulled, -64.0)) << pulled;
  }

  // A tile opens its page with the category's id.
  grid->setContentOffset({0, -grid->contentInset().top});
  driver().pump();
  ASSERT_TRUE(driver().tap(tile(grid, 1, 0)));
  driver().advance(kit::NavigationController::kTransitionDuration + 0.1);
  auto* detail = top<Detail>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->cate_id(), "4");
  EXPECT_EQ(detail->deviceModel(), list.deviceLists()[1]);
}

TEST_F(DeviceZoneTest, FailedListPagesAreAskedAgain) {
  auto category = RQVRDeviceListModel::fromJson({{"cate_id", "3"}, {"cate_name", "手机VR眼镜"}});
  // The first page dropped: the no-network view, whose retry asks page 1 again.
  sandbox()->script("device/list", {sandbox::Reply::drop()});
  List& list = open(List::deviceListVCWithModel(category, 3));
  ASSERT_TRUE(noNetworkShown(list));
  EXPECT_TRUE(list.deviceLists().empty());
  ASSERT_TRUE(tapRetry(list));
  EXPECT_TRUE(driver().runUntil([&] { return list.deviceLists().size() == 10; }, 10));
  settleLoads(0.5);
  EXPECT_FALSE(noNetworkShown(list));

  // A later page dropped: no message, the same page on the next pull, added once.
  sandbox()->script("device/list", {sandbox::Reply::drop()});
  pullFooter(*list.collectionView());
  EXPECT_TRUE(driver().runUntil([&] { return requestsOf("device/list").size() == 3; }, 10));
  settleLoads(0.5);
  EXPECT_EQ(list.deviceLists().size(), 10u);
  EXPECT_FALSE(noNetworkShown(list));
  pullFooter(*list.collectionView());
  EXPECT_TRUE(driver().runUntil([&] { return list.deviceLists().size() == 20; }, 10));
  auto pages = paramsOf("device/list");
  std::vector<int> asked;
  for (const auto& p : pages) asked.push_back(p["page"].get<int>());
  EXPECT_EQ(asked, (std::vector<int>{1, 1, 2, 2}));
  for (const auto& p : pages) EXPECT_EQ(p["start_position"], 3);
}

// An empty first page (content empty, or status 31, which the service hands over as an empty
// list) shows an empty grid without a failure and still moves on: the next pull asks for page 2
// and shows its devices.
TEST_F(DeviceZoneTest, AnEmptyFirstListPageStillMovesOnToPageTwo) {
  struct Case {
    const char* name;
    sandbox::Reply first;
  } cases[] = {
      {"empty content", sandbox::Reply::envelope(1)},
      {"status 31", sandbox::Reply::envelope(31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (first_) popTo(first_.get());
    RQCache::shareCache().removeAllObjects();  // the pages the case before kept
    sandbox()->clearRequests();
    sandbox()->script("device/list", {c.first});
    auto category = RQVRDeviceListModel::fromJson({{"cate_id", "3"}, {"cate_name", "手机VR眼镜"}});
    List& list = open(List::deviceListVCWithModel(category, 6));
    EXPECT_TRUE(list.deviceLists().empty());
    EXPECT_EQ(list.collectionView()->numberOfItems(0), 0);
    EXPECT_FALSE(noNetworkShown(list));
    EXPECT_EQ(list.pageIndex(), 2);

    pullFooter(*list.collectionView());
    EXPECT_TRUE(driver().runUntil([&] { return list.deviceLists().size() == 10; }, 10));
    std::vector<int> asked;
    for (const auto& p : paramsOf("device/list")) {
      asked.push_back(p["page"].get<int>());
      EXPECT_EQ(p["start_position"], 6);
    }
    EXPECT_EQ(asked, (std::vector<int>{1, 2}));
    EXPECT_EQ(list.collectionView()->numberOfItems(0), 10);
  }
}

// One of the two lists dropped: the no-network view; its retry asks again and shows the page.
void DeviceZoneTest::dropOnceThenRetry(const char* path) {
  sandbox()->script(path, {sandbox::Reply::drop()});
  Zone& zone = openZone();
  ASSERT_TRUE(driver().runUntil([&] { return noNetworkShown(zone); }, 10));
  ASSERT_TRUE(tapRetry(zone));
  EXPECT_TRUE(
      driver().runUntil([&] { return zone.collectionView()->numberOfSections() == 3; }, 10));
  settleLoads(0.5);
  EXPECT_FALSE(noNetworkShown(zone));
  EXPECT_EQ(paramsOf(path).size(), 2u) << "the dropped list asked again";
}

TEST_F(DeviceZoneTest, ADroppedCategoryListShowsTheNoNetworkViewAndItsRetryAsksAgain) {
  dropOnceThenRetry("device/index_list");
}

TEST_F(DeviceZoneTest, ADroppedBannerListShowsTheNoNetworkViewAndItsRetryAsksAgain) {
  dropOnceThenRetry("slideshow-list");
}

// Kept as designed: the categories arrived, but without banners the page shows the
// no-network view.
TEST_F(DeviceZoneTest, AnEmptyBannerListShowsTheNoNetworkViewOverTheCategories) {
  sandbox()->setReply("slideshow-list", sandbox::Reply::envelope(1));
  Zone& zone = openZone();
  EXPECT_FALSE(zone.prefectureLists().empty());
  EXPECT_TRUE(noNetworkShown(zone));
}

TEST_F(DeviceZoneTest, BannerItemsOpenTheirPagesOrTheSystem) {
  Zone& zone = openZone();
  ASSERT_NE(banner(), nullptr);
  auto tapBanner = [&](std::shared_ptr<PXMSlideShowListModel> model) {
    auto block = banner()->clickBlock();
    ASSERT_TRUE(block);
    block(model, 0);
    driver().advance(kit::NavigationController::kTransitionDuration + 0.1);
    settleLoads(0.5);
  };
  auto byId = [&](const std::string& id) {
    for (const auto& m : zone.roundImageSource())
      if (m->id() == id) return m;
    return std::shared_ptr<PXMSlideShowListModel>();
  };
  auto withBrowserType = [](std::shared_ptr<PXMSlideShowListModel> m, const char* type) {
    auto copy = std::make_shared<PXMSlideShowListModel>(*m);
    copy->setBrowser_type(type);
    return copy;
  };
  const std::string base = sandbox()->baseURL();
  // The banner list may still be on its way on a busy machine.
  ASSERT_TRUE(driver().runUntil(
      [&] {
        for (const char* id : {"61", "62", "63", "64", "65"})
          if (!byId(id)) return false;
        return true;
      },
      10));

  // Kind 3 in the in-app browser (browser type 1, or 0), with browser type 2 to the system.
  for (const char* type : {"1", "0"}) {
    SCOPED_TRACE(type);
    tapBanner(withBrowserType(byId("62"), type));
    auto* browser = top<PXMBuiltInSafariViewController>();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->urlStr(), base + "static/devices/headset-guide.html");
    EXPECT_TRUE(browser->hidesBottomBarWhenPushed());
    popTo(&zone);
  }
  tapBanner(byId("63"));
  EXPECT_EQ(top<Zone>(), &zone);
  ASSERT_EQ(opener_->opened.size(), 1u);
  EXPECT_EQ(opener_->opened[0], base + "static/download.html");
  // Kind 5 to the system; one without a web address goes nowhere.
  tapBanner(byId("64"));
  ASSERT_EQ(opener_->opened.size(), 2u);
  auto custom = std::make_shared<PXMSlideShowListModel>(*byId("64"));
  custom->setPost_url("weixin://dl/business");
  tapBanner(custom);
  EXPECT_EQ(opener_->opened.size(), 2u);
  EXPECT_EQ(top<Zone>(), &zone);

  // Kind 6 with both ids: the device page from the banner, the item id as the device id.
  tapBanner(byId("61"));
  auto* detail = top<Detail>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->slideModel(), byId("61"));
  EXPECT_EQ(detail->title(), "星际VR眼镜 S1 全新上市");
  auto asked = paramsOf("device/detail");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back()["device_id"], "17");
  EXPECT_EQ(asked.back()["cate_id"], "3");
  auto comments = paramsOf("comment/list");
  ASSERT_FALSE(comments.empty());
  EXPECT_EQ(comments.back()["item_id"], "17");
  EXPECT_EQ(comments.back()["type"], "5");
  popTo(&zone);

  // Kind 6 without an item id: nothing.
  tapBanner(byId("65"));
  EXPECT_EQ(top<Zone>(), &zone);
}

}  // namespace
