// The category sub-page of the video tab: its request keys and offset key by model, the sort
// buttons of its header, and the page against the sandbox: banner and grid, sort orders that
// keep the banner, poster taps with the continue-play hand-off, paging until status 31 and
// again after an empty category, the error states and the top stop.

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "api/transport/RQCache.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMMovieTagsModel.h"
#include "catalogue/PXMSortTypesModel.h"
#include "catalogue/PXMSpecialLandController.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/RQVideoSubpageController.h"
#include "catalogue/RQVideoSubpageHeadView.h"
#include "catalogue/RQVideoVerticalListCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "player/RQContinuePlayManager.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "tests/catalogue/HomeTabsTestSupport.h"

namespace {

using kit::IndexPath;
using kit::json;
using Subpage = RQVideoSubpageController;

// Ids count up from "1" in step with the names, so sortTypes(3) gives "1" to "3". The name table
// has five entries, so n may be 0 to 5; a larger n would read past its end.
json sortTypes(int n) {
  const char* names[] = {"最新", "最热", "好评", "时长", "推荐"};
  json list = json::array();
  for (int i = 0; i < n; ++i) list.push_back({{"id", std::to_string(i + 1)}, {"name", names[i]}});
  return list;
}

// Runs one raw category through the real parser, so the tests get a record built the way the
// parser builds it. One entry goes in and index 1 is read, because the parser puts an entry of its
// own at index 0.
std::shared_ptr<PXMMovieSortModel> category(const std::string& id, int sorts = 3,
                                            const std::string& name = "3D电影") {
  auto list =
      PXMMovieSortModel::analysisSortArray(json::array({{{"cate_id", id},
                                                         {"cate_name", name},
                                                         {"cate_img", ""},
                                                         {"sort_types", sortTypes(sorts)}}}));
  return list[1];
}

// The tag carries what its requests need from the category around it: the category id "8" and the
// two sort orders, besides its own id. As in category(), index 0 is the parser's own entry.
std::shared_ptr<PXMMovieTagsModel> vrTag(const std::string& id) {
  auto list = PXMMovieSortModel::analysisSortArrayOnlyVR(
      json::array({{{"cate_id", "8"},
                    {"sort_types", sortTypes(2)},
                    {"tags", {{{"id", id}, {"name", "风景"}, {"img", ""}}}}}}));
  return list[1];
}

TEST(VideoSubpageKeysTest, RequestKeysFollowTheModel) {
  struct Case {
    const char* what;
    std::any model;
    // An empty optional means the model yields no such key at all, which differs from the "0" a
    // plain category gives as its tag.
    std::optional<std::string> cate, sort, tag, banner;
  } cases[] = {
      {"category 12, nothing chosen",
       [] {
         auto c = category("12");
         // With all orders cleared, the expected "1" can come only from the fallback, not from a
         // chosen order.
         for (const auto& t : c->sort_types()) t->setTypeState(false);
         return std::any(c);
       }(),
       "12", "1", "0", "7_12"},
      {"category 12, second order",
       [] {
         auto c = category("12");
         // The first order is cleared before the second is set; left chosen, it could be the one
         // that is found and "1" would be sent instead of "2".
         c->sort_types()[0]->setTypeState(false);
         c->sort_types()[1]->setTypeState(true);
         return std::any(c);
       }(),
       "12", "2", "0", "7_12"},
      {"VR tag 33", std::any(vrTag("33")), "8", "1", "33", "6_33"},
      {"nothing", std::any(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"another record", std::any(std::string("12")), std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto keys = Subpage::requestKeys(c.model);
    EXPECT_EQ(keys.cateID, c.cate);
    EXPECT_EQ(keys.sortType, c.sort);
    EXPECT_EQ(keys.tagID, c.tag);
    EXPECT_EQ(keys.bannerPageType, c.banner);
  }
  // An empty list and a list with none chosen both fall back to "1"; otherwise the id of the
  // chosen entry counts, here "3" for index 2.
  EXPECT_EQ(Subpage::getSortType({}), "1");
  auto types = PXMSortTypesModel::analysisSortTypesArray(sortTypes(3));
  types[0]->setTypeState(false);
  EXPECT_EQ(Subpage::getSortType(types), "1") << "none chosen";
  types[2]->setTypeState(true);
  EXPECT_EQ(Subpage::getSortType(types), "3");
}

using VideoSubpageHeadTest = test_support::FeatureScreenTest;

// The header has four fixed buttons. With n orders the first goes to button 4 - n, so two orders
// use buttons 2 and 3; with five the first four are shown and the fifth gets no button.
TEST_F(VideoSubpageHeadTest, SortButtonsFillFromTheRightAndChooseOneOrder) {
  EXPECT_EQ(RQVideoSubpageHeadView::headerReferenceSize(), (kit::Size{375, 38}));
  auto head = kit::make<RQVideoSubpageHeadView>(kit::Rect{0, 0, 375, 38});
  struct Case {
    int sorts;
    std::vector<std::string> titles;  // "" = hidden
    // A shown button's tag is the position of its order counted from 1, which leaves 0 to mean
    // that the button stands for no order.
    std::vector<int> tags;
  } cases[] = {
      {2, {"", "", "最新", "最热"}, {0, 0, 1, 2}},
      {5, {"最新", "最热", "好评", "时长"}, {1, 2, 3, 4}},
      {0, {"", "", "", ""}, {0, 0, 0, 0}},
  };
  // One header serves all the cases, so each setModel must also undo the one before: going from
  // five orders to none has to hide all four buttons and clear their titles and tags.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sorts);
    head->setModel(category("12", c.sorts));
    for (size_t i = 0; i < 4; ++i) {
      const auto& button = head->buttons()[i];
      EXPECT_EQ(button->isHidden(), c.titles[i].empty()) << i;
      EXPECT_EQ(button->currentTitle(), c.titles[i]) << i;
      EXPECT_EQ(button->tag(), c.tags[i]) << i;
    }
  }
  // The buttons start at 375 - 232 = 143 and the fourth is 165 further on, so the step is 55: 54
  // wide and a gap of 1. Heights are centred in the 38 points: (38 - 21) / 2 = 8.5 for buttons,
  // (38 - 19) / 2 = 9.5 for the image.
  head->setNeedsLayout();
  head->layoutIfNeeded();
  EXPECT_EQ(head->buttons()[0]->frame(), (kit::Rect{375 - 232, 8.5, 54, 21}));
  EXPECT_EQ(head->buttons()[3]->frame(), (kit::Rect{375 - 232 + 165, 8.5, 54, 21}));
  EXPECT_EQ(head->imageView()->frame(), (kit::Rect{12, 9.5, 19, 19}));
  EXPECT_EQ(head->sortLabel()->frame(), (kit::Rect{39, 0, 50, 38}));

  // A tap makes its order the only chosen one and reports it with the model.
  auto tag = vrTag("11");
  head->setModel(tag);
  EXPECT_EQ(head->sortLabel()->text(), "风景");
  // The tag has two orders, so button 2 stands for the first, which is chosen from the start.
  EXPECT_TRUE(head->buttons()[2]->isSelected());
  std::vector<std::string> reported;
  head->setSubpageHeaderViewClickCallBackBlock([&](const std::any& model,
                                                   const std::shared_ptr<PXMSortTypesModel>& type) {
    // The pointer form of any_cast gives null for another type, so a wrong model is reported as "?
    // " and fails the comparison instead of throwing.
    auto* m = std::any_cast<std::shared_ptr<PXMMovieTagsModel>>(&model);
    reported.push_back((m && *m == tag ? std::string("tag ") : std::string("? ")) + *type->ID());
  });
  head->clickSortBtn(head->buttons()[3].get());
  EXPECT_EQ(reported, (std::vector<std::string>{"tag 2"}));
  EXPECT_FALSE(tag->sort_types()[0]->typeState());
  EXPECT_TRUE(tag->sort_types()[1]->typeState());
  // A hidden button's tag 0 names no order: nothing is chosen and nothing reported.
  head->clickSortBtn(head->buttons()[0].get());
  EXPECT_EQ(reported.size(), 1u);
}

// Drives one page on the navigation stack. open() pushes it before it has a model, then show()
// hands it the model and waits for the loads; the accessors below read the page that was pushed
// last, so they need open() or push() first.
class VideoSubpageTest : public home_test::HomeTabsTest {
 protected:
  // The continue-play manager is shared by the whole process, so what a poster tap handed to it
  // would otherwise reach the next test.
  void TearDown() override {
    RQContinuePlayManager::shareManager().clean();
    HomeTabsTest::TearDown();
  }
  // The type has to fit the model: 7 goes with a category, 6 with a VR tag. The push waits for
  // nothing, since a page without a model has no list to wait for; show() does the waiting.
  Subpage& open(std::any model, int64_t type = 7) {
    auto page = Subpage::videoSubpageController();
    page->setSubpageType(type);
    page->setPushViewControllerBlockCallBack([this](std::shared_ptr<kit::ViewController> next) {
      navigation_->pushViewController(next, true);
    });
    Subpage& shown = push(page, [](Subpage&) { return true; });
    show(std::move(model));
    return shown;
  }
  // The count is taken before the model is set, so the wait ends on a new request and not on an
  // earlier one. It needs a model that really sends a list request: one of neither kind, or a list
  // answered from the response cache, would let the wait run out.
  void show(std::any model) {
    const size_t before = requestsOf("video/list").size();
    page().setModel(std::move(model));
    EXPECT_TRUE(driver().runUntil([&] { return requestsOf("video/list").size() > before; }));
    settleLoads();
    // Time moves on between two settles so that loads started by timers or animations in that
    // second are finished too.
    driver().advance(1);
    settleLoads();
  }
  Subpage& page() { return static_cast<Subpage&>(*pushed_); }
  kit::CollectionView& grid() { return *page().collectionView(); }
  PXMRefreshFooter& footer() { return static_cast<PXMRefreshFooter&>(*grid().refreshFooter()); }
  RQVideoSubpageHeadView* head() { return driver().findView<RQVideoSubpageHeadView>(); }
};

TEST_F(VideoSubpageTest, ACategoryShowsItsBannerHeaderAndPosterGrid) {
  Subpage& sub = open(category("6"));
  EXPECT_FALSE(noNetworkShown(sub));
  EXPECT_EQ(paramsOf("slideshow-list").back(),
            (json{{"show_type", 1}, {"page_type", "7_6"}, {"show_item", 2}, {"system", "2"}}));
  EXPECT_EQ(paramsOf("video/list").back(), (json{{"cate_id", "6"},
                                                 {"page", 1},
                                                 {"sort_type", "1"},
                                                 {"system", "2"},
                                                 {"tag_id", "0"},
                                                 {"start_position", 0}}));
  ASSERT_EQ(sub.roundImageViewSource().size(), 2u);
  ASSERT_EQ(sub.movies().size(), 30u);
  // The index names the page to ask for next, so it is 2 once page 1 has arrived.
  EXPECT_EQ(sub.pageIndex(), 2);

  const double w = 375;
  // At this width the top inset is 37 + 64 = 101 and the bottom one 79. A poster is 125 wide and
  // 125 * 1.44 + 48 = 228 high, and the posters are in section 1.
  EXPECT_EQ(grid().contentInset(), (kit::EdgeInsets{w * 37 / 375 + 64, 0, 49 + 30, 0}));
  EXPECT_EQ(itemFrame(grid(), IndexPath::forItem(0, 1)).size,
            (kit::Size{w / 3, w / 3 * 1.44 + 48}));
  EXPECT_NEAR(itemFrame(grid(), IndexPath::forItem(2, 1)).maxX(), w, 1e-9) << "three to a row";
  EXPECT_NEAR(itemFrame(grid(), IndexPath::forItem(3, 1)).y() -
                  itemFrame(grid(), IndexPath::forItem(0, 1)).maxY(),
              0.5, 1e-9);
  ASSERT_NE(head(), nullptr);
  EXPECT_EQ(head()->sortLabel()->text(), "3D电影");
  EXPECT_TRUE(driver().containsText("好评"));
  kit::testing::writeScreenSnapshot(*window_, "video_subpage_3d");

  // A sort order reloads page 1 with its id and keeps the banner.
  const size_t banners = requestsOf("slideshow-list").size();
  const std::string firstBefore = *sub.movies()[0]->video_id();
  ASSERT_TRUE(driver().tapText("最热"));
  EXPECT_TRUE(driver().runUntil([&] { return paramsOf("video/list").back()["sort_type"] == "2"; }));
  settleLoads();
  driver().advance(1);
  settleLoads();
  EXPECT_EQ(paramsOf("video/list").back()["page"], 1);
  EXPECT_EQ(requestsOf("slideshow-list").size(), banners);
  EXPECT_EQ(sub.roundImageViewSource().size(), 2u);
  EXPECT_NE(*sub.movies()[0]->video_id(), firstBefore) << "another order";
  EXPECT_FALSE(noNetworkShown(sub));
  // Three orders fill buttons 1 to 3, so the second order, just tapped, is at index 2 and the
  // first one at index 1.
  EXPECT_TRUE(head()->buttons()[2]->isSelected());
  EXPECT_FALSE(head()->buttons()[1]->isSelected());

  // Banners route by the sub-page's rules through the push block; addresses go to the system
  // only when they are web addresses.
  sub.choseAndPushComfortableViewControllerUserModel(sub.roundImageViewSource()[0],
                                                     Subpage::kBannerListType);
  driver().advance(1);
  auto* fromBanner = dynamic_cast<PXMVideoDetailController*>(top());
  ASSERT_NE(fromBanner, nullptr);
  // The same record is expected, not an equal copy.
  EXPECT_EQ(fromBanner->slideModel(), sub.roundImageViewSource()[0]);
  navigation_->popViewControllerAnimated(false);
  driver().pump();
  for (const char* url : {"https://vr.example.cn/live", "ftp://vr.example.cn/a.mp4"})
    sub.choseAndPushComfortableViewControllerUserModel(
        PXMSlideShowListModel::fromJson({{"type", "5"}, {"post_url", url}}), 1);
  EXPECT_EQ(opener_->opened, (std::vector<std::string>{"https://vr.example.cn/live"}));
  EXPECT_EQ(top(), &sub);

  // The scroll memory of category 12 on a 3D page is "71210"; the page forgets it when it goes.
  {
    auto c = category("12");
    // With no order chosen the key uses the fallback "1". Page type 7, category "12", order "1"
    // and tag "0" joined give "71210".
    for (const auto& t : c->sort_types()) t->setTypeState(false);
    auto other = Subpage::videoSubpageController();
    other->setSubpageType(7);
    other->setModel(c);
    EXPECT_EQ(other->getCacheKey(), "71210");
    // The content must be taller than the page, or an offset of 640 would be out of range. The
    // offset is then moved back to 0 before resetOffset(), so that finding 640 again proves it was
    // restored from the cache.
    other->collectionView()->setContentSize({375, 3000});
    other->collectionView()->setContentOffset({0, 640});
    other->saveOffset();
    other->collectionView()->setContentOffset({0, 0});
    other->resetOffset();
    EXPECT_EQ(other->collectionView()->contentOffset(), (kit::Point{0, 640}));
    EXPECT_TRUE(RQCache::shareCache().containsObjectForKey("71210"));
    // This page was not pushed, so the test's pointer is what keeps it; letting go of it ends the
    // page and with it the stored offset.
    other.reset();
    settleLoads();
    EXPECT_FALSE(RQCache::shareCache().containsObjectForKey("71210"));
  }

  // No pull-down refresh: the grid stops at its inset.
  grid().setContentOffset({0, -300});
  EXPECT_NEAR(grid().contentOffset().y, -(w * 37 / 375 + 64), 1e-9);
}

TEST_F(VideoSubpageTest, PostersOpenTheDetailPageAndHandTheRestToContinuePlay) {
  Subpage& sub = open(vrTag("11"), 6);
  EXPECT_EQ(paramsOf("slideshow-list").back()["page_type"], "6_11");
  EXPECT_EQ(paramsOf("video/list").back()["cate_id"], "8");
  EXPECT_EQ(paramsOf("video/list").back()["tag_id"], "11");
  ASSERT_EQ(sub.movies().size(), 30u);

  struct Case {
    size_t index;
    // How many videos follow the tapped one in the list of 30: 29 after index 0, none after index
    // 29, in which case no play-urls request is sent.
    size_t handedOn;
  } cases[] = {{0, 29}, {29, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const size_t before = requestsOf("video/play-urls").size();
    sub.videoTapped(c.index);
    driver().advance(1);
    settleLoads();
    auto* detail = dynamic_cast<PXMVideoDetailController*>(top());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->movieModel(), sub.movies()[c.index]);
    const auto sent = paramsOf("video/play-urls");
    if (c.handedOn == 0) {
      EXPECT_EQ(sent.size(), before);
    } else {
      ASSERT_EQ(sent.size(), before + 1);
      // The ids are joined by commas, so 28 commas mean 29 ids. The tapped video is not among
      // them: the list begins with index 1 because the case that gets here taps index 0.
      std::string ids = sent.back()["video_ids"];
      EXPECT_EQ(size_t(std::count(ids.begin(), ids.end(), ',')) + 1, c.handedOn);
      EXPECT_EQ(ids.substr(0, ids.find(',')), *sub.movies()[1]->video_id());
    }
    navigation_->popViewControllerAnimated(false);
    driver().pump();
  }
  // A tap through the grid takes the same road.
  grid().scrollToItem(IndexPath::forItem(4, 1),
                      kit::CollectionViewScrollPosition::CenteredVertically, false);
  driver().pump();
  auto cell = grid().cellForItem(IndexPath::forItem(4, 1));
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(driver().tap(cell.get()));
  driver().advance(1);
  auto* detail = dynamic_cast<PXMVideoDetailController*>(top());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->movieModel(), sub.movies()[4]);
}

// Each full page adds 30 videos. The first pull makes 60; the second is answered with status 31,
// which adds nothing and ends the paging. A new model must reset both the page index and the
// footer, or the next category would start at the wrong page or not page at all.
TEST_F(VideoSubpageTest, PagingEndsAt31AndStartsAgainAfterAnEmptyCategory) {
  Subpage& sub = open(category("7", 2));
  pullFooter(grid());
  EXPECT_EQ(sub.movies().size(), 60u);
  EXPECT_EQ(paramsOf("video/list").back(), (json{{"cate_id", "7"},
                                                 {"page", 2},
                                                 {"sort_type", "1"},
                                                 {"tag_id", "0"},
                                                 {"start_position", 0},
                                                 {"system", "2"}}));
  pullFooter(grid());
  EXPECT_EQ(sub.movies().size(), 60u);
  EXPECT_EQ(footer().state(), kit::RefreshState::NoMoreData);
  expectFooterAboveTheTabBar(grid());
  // The next category shown in the page pages from its own page 2.
  show(category("6"));
  EXPECT_EQ(footer().state(), kit::RefreshState::Idle);
  pullFooter(grid());
  EXPECT_EQ(sub.movies().size(), 60u);
  EXPECT_EQ(paramsOf("video/list").back()["cate_id"], "6");
  EXPECT_EQ(paramsOf("video/list").back()["page"], 2);

  // An empty category in the same page ends its paging for good...
  sandbox()->script("video/list", {sandbox::Reply::envelope(1, json::array())});
  show(category("40", 2, "空分类"));
  EXPECT_TRUE(sub.movies().empty());
  EXPECT_TRUE(noNetworkShown(sub));
  EXPECT_EQ(footer().state(), kit::RefreshState::NoMoreData);
  // ...but the next category with videos pages again.
  emptyCache();
  show(category("6"));
  EXPECT_FALSE(noNetworkShown(sub));
  EXPECT_EQ(sub.movies().size(), 30u);
  EXPECT_EQ(footer().state(), kit::RefreshState::Idle);
  pullFooter(grid());
  EXPECT_EQ(sub.movies().size(), 60u);
  EXPECT_EQ(paramsOf("video/list").back()["cate_id"], "6");
}

TEST_F(VideoSubpageTest, FailedListsShowTheErrorView) {
  // A dropped list: the error view and an empty grid.
  sandbox()->script("video/list", {sandbox::Reply::drop()});
  Subpage& sub = open(category("6"));
  EXPECT_TRUE(noNetworkShown(sub));
  EXPECT_TRUE(sub.movies().empty());
  EXPECT_EQ(grid().numberOfItems(1), 0);
  // The retry loads page 1 again.
  UIViewController_PXMAnimation::loadData(sub);
  EXPECT_TRUE(driver().runUntil([&] { return sub.movies().size() == 30; }));
  settleLoads();
  driver().advance(1);
  settleLoads();
  EXPECT_FALSE(noNetworkShown(sub));

  // Kept as it is: an empty banner list shows the error view although the videos came, also
  // after a sort order.
  emptyCache();
  // Unlike a scripted reply, this one stays in place for later requests as well.
  sandbox()->setReply("slideshow-list", sandbox::Reply::envelope(1, json::array()));
  show(category("7", 2));
  EXPECT_EQ(sub.movies().size(), 30u);
  EXPECT_TRUE(noNetworkShown(sub));
  // The order is taken from the page's own model, as a header tap would report it; its id is "2",
  // which the wait below looks for.
  sub.sortTypeChosen(
      sub.model(), std::any_cast<std::shared_ptr<PXMMovieSortModel>>(sub.model())->sort_types()[1]);
  EXPECT_TRUE(driver().runUntil([&] { return paramsOf("video/list").back()["sort_type"] == "2"; }));
  settleLoads();
  EXPECT_TRUE(noNetworkShown(sub));

  // A model of neither kind loads nothing.
  const size_t sent = requestsOf("video/list").size();
  // Set directly and not through show(), which would wait for a request that must not come.
  sub.setModel(std::string("12"));
  settleLoads();
  EXPECT_EQ(requestsOf("video/list").size(), sent);
}

// Only the type and id are passed in. The page has to load the category list, find the record with
// that id there and take its title and keys from it before its videos can load. For type 7 the id
// is a category's, for type 6 a VR tag's.
TEST_F(VideoSubpageTest, OpenedByNameItFindsItsCategoryOrTagFirst) {
  struct Case {
    int64_t type;
    int64_t id;
    const char* title;
    const char* bannerPageType;
  } cases[] = {{7, 6, "3D电影", "7_6"}, {6, 12, "极限", "6_12"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    PXMScreenArgs args;
    args.values["type"] = kit::Value(c.type);
    args.values["id"] = kit::Value(c.id);
    auto made = madeAs<Subpage>("RQVideoSubpageController", args);
    ASSERT_NE(made, nullptr);
    // Thirty videos mean that both steps are done, the category list and the video list after it.
    Subpage& sub = push(made, [](Subpage& p) { return p.movies().size() == 30; });
    EXPECT_EQ(sub.title(), c.title);
    EXPECT_EQ(paramsOf("slideshow-list").back()["page_type"], c.bannerPageType);
    EXPECT_FALSE(noNetworkShown(sub));
    // Back to the root, so that the next case opens its page on a clean stack.
    navigation_->popToRootViewController(false);
    driver().pump();
  }
}

}  // namespace
