// The brand page of template two against the sandbox: the header section and the group
// sections with their tile sizes and titles (pictured), what a tile hands on, paging to the end,
// following, the bar and the stretch, and the failed states.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/transport/RQCache.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/controls/BDWInfinityView.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "app/controls/RQVerticalLabel.h"
#include "catalogue/PXMBrandSessionHeaderView.h"
#include "catalogue/PXMSpecialLandController.h"
#include "catalogue/RQBrandCollectionViewCell.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQTopicBrandModel.h"
#include "records/RQTopicGroupModel.h"
#include "tests/support/FailedPageBar.h"
#include "tests/topics/TopicPagesTestSupport.h"
#include "topics/RQAttenttionView.h"
#include "topics/RQBrandTemplateTwoViewController.h"
#include "topics/RQThemeHeaderView.h"
#include "topics/RQTopicDetailViewController.h"

namespace {

using namespace topic_test;
using TwoPage = RQBrandTemplateTwoViewController;
using kit::IndexPath;

// Fixture for a single brand page. openBrand() has to run first in a test: the other helpers
// dereference page_, which is null until then. A second openBrand() in the same test moves page_,
// and with it grid() and figure(), to the new page.
class BrandTemplateTwoTest : public TopicPagesTest {
 protected:
  // Builds the brand from JSON, opens the page and returns once its load has finished, so tests
  // can check at once. With std::nullopt the "topic_id" key is left out altogether instead of
  // being sent empty. The type 6 set here is the one the follow request is later expected to
  // carry.
  TwoPage& openBrand(std::optional<std::string> topicId = std::string("22")) {
    json brand = {{"brand_name", "极光影像"}, {"template_type", "2"}, {"type", 6}};
    if (topicId) brand["topic_id"] = *topicId;
    page_ =
        TwoPage::BrandTemplateTwoViewControllerWithBrandModel(RQTopicBrandModel::fromJson(brand));
    open(page_);
    waitForLoad(*page_);
    return *page_;
  }
  kit::CollectionView* grid() { return page_->collectionView(); }
  // The follower figure of the header.
  std::string figure() {
    // Keeps the part of the introduce label before its first space. A text without a space comes
    // back whole, since find() then gives npos. While the page has no header the result is an
    // empty string, so a comparison fails without a crash.
    RQThemeHeaderView* header = page_->reusableHeaderView();
    if (!header) return "";
    const std::string text = header->attentView()->introduceLabel()->attributedText().string();
    return text.substr(0, text.find(' '));
  }
  // An item without layout attributes yields an empty rectangle, so a missing tile shows up as a
  // wrong width and not as a null dereference.
  kit::Rect frameOf(int item, int section) {
    auto attributes = grid()->layoutAttributesForItem(IndexPath::forItem(item, section));
    return attributes ? attributes->frame : kit::Rect{};
  }
  // Asks the page's own sizing method and not a laid-out view, so a section's header height can be
  // checked while that section is scrolled out of sight.
  double headerHeight(int section) {
    return page_->referenceSizeForHeader(grid(), grid()->collectionViewLayout(), section).height;
  }

  std::shared_ptr<TwoPage> page_;
};

TEST_F(BrandTemplateTwoTest, TheHeaderSectionAndTheGroupsAreLaidOutAsTiles) {
  TwoPage& page = openBrand();
  ASSERT_FALSE(noNetworkShown(page));
  EXPECT_EQ(page.title(), "极光影像");
  // TwoPage 1: groups of 3, 4 and 1 videos under the header section.
  ASSERT_EQ(grid()->numberOfSections(), 4);
  // Section 0 carries only the header and no tiles, so group n of topicGroups() sits in section n
  // + 1.
  EXPECT_EQ(grid()->numberOfItems(0), 0);
  EXPECT_EQ(grid()->numberOfItems(1), 3);
  EXPECT_EQ(grid()->numberOfItems(2), 4);
  EXPECT_EQ(grid()->numberOfItems(3), 1);
  EXPECT_NEAR(headerHeight(0), 331, 1e-9) << "375 × 331";
  ASSERT_NE(page.reusableHeaderView(), nullptr);
  EXPECT_EQ(figure(), "关注:9999");

  // Three: one full-width tile over two halves; four: four halves.
  const double full = 375 - 0.25, half = 187.25;
  // The full tile is 374.75 wide and 374.75 × 257 / 375 ≈ 256.83 high. A half is 187.25 wide and
  // about 151.80 high; two halves take 374.5, so they fit side by side in 375.
  EXPECT_NEAR(frameOf(0, 1).width(), full, 1e-9);
  EXPECT_NEAR(frameOf(0, 1).height(), full * 257 / 375, 1e-9);
  EXPECT_NEAR(frameOf(1, 1).width(), half, 1e-9);
  EXPECT_NEAR(frameOf(1, 1).height(), half * 304 / 375, 1e-9);
  // Equal tops show that the second and third tile share one row under the full-width tile.
  EXPECT_DOUBLE_EQ(frameOf(1, 1).minY(), frameOf(2, 1).minY());
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(frameOf(i, 2).width(), half, 1e-9) << i;
  EXPECT_NEAR(frameOf(0, 3).width(), full, 1e-9);
  // Titles from the second group on, and only for two videos or more.
  EXPECT_EQ(headerHeight(1), 0);
  // Only section 2 meets both conditions: section 1 has three videos but is the first group, and
  // section 3 comes later but holds a single video.
  EXPECT_NEAR(headerHeight(2), 38, 1e-9);
  EXPECT_EQ(headerHeight(3), 0);
  auto title = std::dynamic_pointer_cast<PXMBrandSessionHeaderView>(grid()->supplementaryView(
      kit::kCollectionElementKindSectionHeader, IndexPath::forItem(0, 2)));
  kit::testing::writeScreenSnapshot(*window_, "brand_template_two");
  // The second group begins roughly 740 points down (331 for the header, then tiles of 256.8 and
  // 151.8), so an offset of 560 brings its title and first tiles onto the screen, where the view
  // lookups below need them.
  grid()->setContentOffset({0, 560});
  settleLoads(0.5);
  title = std::dynamic_pointer_cast<PXMBrandSessionHeaderView>(grid()->supplementaryView(
      kit::kCollectionElementKindSectionHeader, IndexPath::forItem(0, 2)));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->groupTitleLabel()->text(), "极限运动");
  EXPECT_TRUE(title->moreButton()->isHidden());
  auto* tile =
      dynamic_cast<RQBrandCollectionViewCell*>(grid()->cellForItem(IndexPath::forItem(0, 2)).get());
  ASSERT_NE(tile, nullptr);
  // The cell has to be told it is a half tile as well as being laid out as one: the width comes
  // from the layout, the cell type from how the page configures the cell.
  EXPECT_EQ(tile->cellType(), TwoPage::kHalfTileType);
  kit::testing::writeScreenSnapshot(*window_, "brand_template_two_groups");
}

TEST_F(BrandTemplateTwoTest, PullingAddsGroupPagesUntilOneIsEmptyThenSendsNothing) {
  TwoPage& page = openBrand();
  // Page 2 is appended to what is there: the header section and three groups become 4 + 2 = 6
  // sections.
  pullFooter(*grid());
  EXPECT_EQ(grid()->numberOfSections(), 6) << "a page of two groups adds two sections";
  // The counter holds the page to ask for next, so it reads 3 once page 2 has arrived.
  EXPECT_EQ(page.pullRefreshPageNum(), 3);
  // This pull asks for page 3, which comes back empty. That ends the paging and leaves the six
  // sections alone.
  pullFooter(*grid());
  EXPECT_EQ(grid()->numberOfSections(), 6);
  auto pages = paramsOf("topic/brand_video_grouds");
  ASSERT_EQ(pages.size(), 3u);
  // The pages asked for are exactly 1, 2 and 3, so none was skipped or requested twice.
  for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i]["page"], int(i + 1));
  // Pulling twice more checks that the end holds: the request count below must still be 3.
  for (int pulls = 0; pulls < 2; ++pulls) {
    pullFooter(*grid());
  }
  EXPECT_EQ(paramsOf("topic/brand_video_grouds").size(), 3u);
  EXPECT_EQ(grid()->refreshFooter()->state(), kit::RefreshState::NoMoreData);

  // A first load that brings groups again pages on from page 2.
  page.loadData();
  settleLoads(0.5);
  // Reloading replaces the groups: appending to the six sections would give more than 4. The
  // footer has to leave NoMoreData too, or the next pull would send nothing.
  EXPECT_EQ(grid()->numberOfSections(), 4);
  EXPECT_EQ(grid()->refreshFooter()->state(), kit::RefreshState::Idle);
  pullFooter(*grid());
  EXPECT_EQ(grid()->numberOfSections(), 6);
  EXPECT_EQ(page.pullRefreshPageNum(), 3);
}

// Pulled by the user to its last page and let go, the grid says "啊,没啦!" at its end at rest, as
// the other grids do, and pulling it again asks for nothing.
TEST_F(BrandTemplateTwoTest, AfterTheLastPageTheEndSaysSoAtRest) {
  openBrand();
  for (int pull = 0; pull < 2; ++pull) pullFooter(*grid());  // page 2, then an empty page 3
  ASSERT_EQ(paramsOf("topic/brand_video_grouds").size(), 3u);
  EXPECT_EQ(grid()->numberOfSections(), 6);
  // At rest at the end of the grid: no finger on it.
  grid()->setContentOffset({0, grid()->maximumContentOffset().y});
  // The footer is given time to settle before its text is read, because the wording is checked for
  // the resting grid and not for the pull.
  settleLoads(0.5);
  EXPECT_FALSE(grid()->isDragging());
  EXPECT_TRUE(driver().containsText(PXMRefreshFooter::kNoMoreDataText));
  // Both texts are checked, so a footer that reached its end but still shows the idle prompt fails
  // here.
  EXPECT_FALSE(driver().containsText(PXMRefreshFooter::kIdleText));
  pullFooter(*grid());
  EXPECT_EQ(paramsOf("topic/brand_video_grouds").size(), 3u);
  // The pull moves the grid, so it is put back at its end, with the maximum offset read afresh,
  // before the resting text is checked a second time.
  grid()->setContentOffset({0, grid()->maximumContentOffset().y});
  settleLoads(0.5);
  EXPECT_TRUE(driver().containsText(PXMRefreshFooter::kNoMoreDataText));
}

TEST_F(BrandTemplateTwoTest, AFirstPageWithoutGroupsEndsTheListUntilARetryBringsSome) {
  // A successful answer (status 1) with an empty list, scripted for one request only; the retry
  // further down gets groups again.
  sandbox()->script("topic/brand_video_grouds", {sandbox::Reply::envelope(1, json::array())});
  TwoPage& page = openBrand();
  // An empty first page shows the same no-network view as a failed request, although the server
  // did answer.
  ASSERT_TRUE(noNetworkShown(page));
  pullFooter(*grid());
  EXPECT_EQ(grid()->refreshFooter()->state(), kit::RefreshState::NoMoreData);
  EXPECT_EQ(paramsOf("topic/brand_video_grouds").size(), 1u) << "the empty page ended the list";
  // The empty answer has left the response cache when the user retries.
  RQCache::shareCache().removeAllObjects();
  retry(page);
  ASSERT_FALSE(noNetworkShown(page));
  EXPECT_EQ(grid()->numberOfSections(), 4);
  pullFooter(*grid());
  EXPECT_EQ(grid()->numberOfSections(), 6);
  auto pages = paramsOf("topic/brand_video_grouds");
  // Three requests in all: the empty page 1, page 1 again from the retry, and page 2 from the
  // pull. The last one being page 2 shows that the retry restarted the paging.
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages.back()["page"], 2);
}

TEST_F(BrandTemplateTwoTest, ATileOpensTheTopicVideoPageAndHandsOnItsGroupsRest) {
  TwoPage& page = openBrand();
  const auto& first = page.topicGroups()[0]->videos();
  struct Case {
    int item, section;
    std::vector<std::string> handed;
  };
  // The tiles are the first and the last of a group of three and the only one of its group. Each
  // is expected to lead to a single request carrying "21,25".
  const Case cases[] = {{0, 1, {"21,25"}}, {2, 1, {"21,25"}}, {0, 3, {"21,25"}}};
  for (const Case& c : cases) {
    // The trace number joins section and item: item 2 of section 1 reads as 12, item 0 of section
    // 3 as 30.
    SCOPED_TRACE(c.section * 10 + c.item);
    // The grid hands out a cell only for a tile it has on screen, so each tile is scrolled to the
    // middle and left to settle before it is looked up.
    grid()->scrollToItem(IndexPath::forItem(c.item, c.section),
                         kit::CollectionViewScrollPosition::CenteredVertically, false);
    settleLoads(0.5);
    auto* tile = dynamic_cast<RQBrandCollectionViewCell*>(
        grid()->cellForItem(IndexPath::forItem(c.item, c.section)).get());
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(tile->clickBlock());
    // The cell's block is called directly with the cell's own model and type, so this covers what
    // the page does with a tile, not the touch handling.
    tile->clickBlock()(tile->model(), tile->topicType());
    auto* detail = pushedPage<RQTopicDetailViewController>();
    ASSERT_NE(detail, nullptr);
    // The header section shifts the index by one: item 0 of section 3 is video 0 of
    // topicGroups()[2].
    EXPECT_EQ(detail->movieModel(),
              page.topicGroups()[size_t(c.section - 1)]->videos()[size_t(c.item)]);
    EXPECT_EQ(continuePlayRequests(), c.handed);
    // Back to the brand page before the next round, whose tile is looked up in this page's grid.
    popTo(page_.get());
  }
  EXPECT_EQ(first.size(), 3u);
}

TEST_F(BrandTemplateTwoTest, FollowingLoggedOutLogsInThenFollowsAndTheFigureFollows) {
  TwoPage& page = openBrand();
  RQThemeHeaderView* header = page.reusableHeaderView();
  ASSERT_NE(header, nullptr);
  // No one is logged in here, so the tap leads to the login first and the follow request has to
  // wait for it.
  ASSERT_TRUE(driver().tap(header->attentView()->attentButton()));
  driver().advance(1);
  finishLogin(true);
  auto follows = paramsOf("member/follow_topic");
  // The follow goes out by itself after the login, without a second tap, and only once.
  ASSERT_EQ(follows.size(), 1u);
  EXPECT_EQ(follows[0]["action"], 1);
  EXPECT_EQ(follows[0]["type"], 6);
  EXPECT_EQ(follows[0]["topic_id"], "22");
  EXPECT_EQ(toast(page.view().get()), "关注成功");
  // The header is fetched again because the page may have put another view in its place during the
  // login and the follow; the earlier pointer is not relied on.
  header = page.reusableHeaderView();
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(header->isAttenttion());
  // One more follower takes 9999 to 10000, which crosses into the shortened form: 万 is ten
  // thousand, so it reads 1.0万.
  EXPECT_EQ(figure(), "关注:1.0万");
}

TEST_F(BrandTemplateTwoTest, TheBarFadesInOverTheHeaderAndAPullStretchesTheBanner) {
  TwoPage& page = openBrand();
  kit::NavigationBar& bar = navigation_->navigationBar();
  grid()->setContentOffset({0, 100});
  // The bar's alpha grows with the offset over 211 - 64 = 147 points, so 100 points give about
  // 0.68.
  EXPECT_NEAR(UINavigationBar_Extension::et_backGroundColor(bar)->a, 100.0 / (211 - 64), 1e-9)
      << "the zoom view is the banner";
  grid()->setContentOffset({0, -50});
  ASSERT_NE(page.needZoomView(), nullptr);
  // The captured height is read through the class and not the page, so it is state shared between
  // pages. It has to go back to 0 after a pull, as checked below, or a later page would start from
  // a stale value.
  EXPECT_NEAR(TwoPage::capturedZoomHeight(), 211, 1e-9);
  const kit::AffineTransform t = page.needZoomView()->transform();
  EXPECT_NEAR(t.a, 1 + 50.0 / 211, 1e-9);
  // Scaling about the centre adds 25 points above and 25 below for a pull of 50. Moving the banner
  // up by 25 keeps its lower edge in place and lets the top fill the gap.
  EXPECT_NEAR(t.ty, -25, 1e-9);
  // The height stays captured through the pull, even as the banner grows.
  grid()->setContentOffset({0, -80});
  // 1 + 80 / 211 ≈ 1.379. Measured against the banner already grown to 261 points, the scale would
  // come out too small.
  EXPECT_NEAR(page.needZoomView()->transform().a, 1 + 80.0 / 211, 1e-9);
  grid()->setContentOffset({0, 0});
  EXPECT_EQ(TwoPage::capturedZoomHeight(), 0);
  EXPECT_TRUE(page.needZoomView()->transform().isIdentity());

  // Coming back scrolled down paints the bar from offset / 130.
  grid()->setContentOffset({0, 65});
  page.resetNavBar();
  auto colour = UINavigationBar_Extension::et_backGroundColor(bar);
  ASSERT_TRUE(colour);
  // 65 / 130 = 0.5. The scrolling rule tested above would give 65 / 147 ≈ 0.44 at this offset, so
  // the value shows which of the two rules painted the bar. The red component follows the same
  // fraction.
  EXPECT_NEAR(colour->a, 0.5, 1e-9);
  EXPECT_NEAR(colour->r, 0.5, 1e-9);
}

TEST_F(BrandTemplateTwoTest, BannerItemsWithoutIdsOpenTheSpecialLandingPage) {
  TwoPage& page = openBrand();
  RQThemeHeaderView* header = page.reusableHeaderView();
  ASSERT_NE(header, nullptr);
  // The item has a type and a title but no id, so there is no video or topic to open and the
  // landing page takes its title from the item.
  header->setModelsArray(
      {std::any(PXMSlideShowListModel::fromJson({{"type", "2"}, {"title", "品牌精选"}}))});
  header->cycleScrollViewDidSelectItemAtIndex(0);
  auto* special = pushedPage<PXMSpecialLandController>();
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->title(), "品牌精选");
}

TEST_F(BrandTemplateTwoTest, WithoutATopicIdOrWithoutGroupsTheNoNetworkViewShows) {
  // Without an id the page goes straight to the no-network view and must not send even the header
  // request.
  TwoPage& none = openBrand(std::nullopt);
  EXPECT_TRUE(noNetworkShown(none));
  EXPECT_TRUE(requestsOf("topic/topic_index").empty());

  sandbox()->script("topic/brand_video_grouds", {sandbox::Reply::drop()});
  TwoPage& dropped = openBrand();
  EXPECT_TRUE(noNetworkShown(dropped));
  // Only one reply was scripted to drop, so the retry reaches the sandbox's usual answer. grid()
  // already belongs to this second page.
  retry(dropped);
  EXPECT_FALSE(noNetworkShown(dropped));
  EXPECT_EQ(grid()->numberOfSections(), 4);
}

// With no server the page has no banner under its white status bar, back arrow and title: they
// stand on the failed page's dark veil until a retry brings the page.
TEST_F(BrandTemplateTwoTest, OfflineTheWhiteBarStandsOnADarkVeilUntilTheRetryLoads) {
  sandbox()->script("topic/topic_index", {sandbox::Reply::drop()});
  // The header and the groups come from separate requests, so both have to fail for the page to be
  // left without a banner.
  sandbox()->script("topic/brand_video_grouds", {sandbox::Reply::drop()});
  TwoPage& page = openBrand();
  ASSERT_TRUE(noNetworkShown(page));
  EXPECT_EQ(page.preferredStatusBarStyle(), kit::StatusBarStyle::LightContent);
  test_support::expectFailedPageBarReadable(page);
  kit::testing::writeScreenSnapshot(*window_, "brand_template_two_offline");

  retry(page);
  ASSERT_FALSE(noNetworkShown(page));
  // The veil object outlives the failure and is only taken out of the view tree, hence a non-null
  // veil whose superview is null.
  ASSERT_NE(page.failureBarVeil(), nullptr);
  EXPECT_EQ(page.failureBarVeil()->superview(), nullptr) << "the banner is under the bar again";
}

}  // namespace
