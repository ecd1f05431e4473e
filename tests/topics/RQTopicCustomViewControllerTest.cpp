// The custom topic page and the template-one brand page against the sandbox: what they ask for
// and show (pictured), the rows and what a tap hands on, following behind a login, the banner's
// stretch and the bar's fade, where banner items lead, paging, and the failed states.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/UINavigationBar+Extension.h"
#include "app/controls/BDWInfinityView.h"
#include "app/controls/RQVerticalLabel.h"
#include "app/feedback/PXMNoNetworkView.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMSpecialLandController.h"
#include "catalogue/PXMVideoDetailController.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/TableView.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQTopicBrandModel.h"
#include "records/RQTopicCustomModel.h"
#include "tests/topics/TopicPagesTestSupport.h"
#include "topics/RQAttenttionView.h"
#include "topics/RQBigThemeCell.h"
#include "topics/RQThemeHeaderView.h"
#include "topics/RQTopicCustomViewController.h"
#include "topics/RQTopicDetailViewController.h"
#include "topics/RQTopicPageSupport.h"

namespace {

using namespace topic_test;
using CustomPage = RQTopicCustomViewController;
using RQTopicPageSupport::BannerPage;
using RQTopicPageSupport::Fallback;

// Opens the page through either of its two factories, for a custom topic or for a brand, and keeps
// it in page_. The row and introduction helpers read page_, so a test must open a page before it
// calls them.
class TopicCustomPageTest : public TopicPagesTest {
 protected:
  CustomPage& openCustom() {
    page_ = CustomPage::customVCWithCustomModel(
        RQTopicCustomModel::fromJson({{"topic_id", "7"}, {"topic_name", "跟着VR去旅行"}}));
    open(page_);
    waitForLoad(*page_);
    return *page_;
  }
  // Template type "1" is what makes this the template-one page, and type 6 is the value the list
  // and follow requests are expected to carry. The topic id is a parameter so that a test can ask
  // for another brand.
  CustomPage& openBrand(const char* topicId = "21") {
    page_ = CustomPage::brandOneVCWithBrandModel(RQTopicBrandModel::fromJson(
        {{"topic_id", topicId}, {"brand_name", "星际VR"}, {"template_type", "1"}, {"type", 6}}));
    open(page_);
    waitForLoad(*page_);
    return *page_;
  }
  // Gives null when the table has no cell at that row or the cell is of another class, so callers
  // assert before using it. The pointer does not own the cell; the tests fetch it again after each
  // scroll.
  RQBigThemeCell* row(int index) {
    return dynamic_cast<RQBigThemeCell*>(
        page_->tableView()->cellForRow(kit::IndexPath::forRow(index, 0)).get());
  }
  std::string introduction() {
    return page_->headerView()->attentView()->introduceLabel()->attributedText().string();
  }

  // Holds one page at a time: opening a second page in the same test makes the helpers read the
  // new one.
  std::shared_ptr<CustomPage> page_;
};

TEST_F(TopicCustomPageTest, ACustomTopicShowsItsBannerIntroductionAndNumberedRows) {
  CustomPage& page = openCustom();
  ASSERT_FALSE(noNetworkShown(page));
  EXPECT_EQ(page.title(), "跟着VR去旅行");
  // The head is asked for by type 5 and topic id. A page number has no place here because a custom
  // topic is not paged.
  for (const auto& head : paramsOf("topic/topic_index")) {
    EXPECT_EQ(head["type"], 5);
    EXPECT_EQ(head["topic_id"], "7");
    EXPECT_FALSE(head.contains("page"));
  }
  EXPECT_TRUE(requestsOf("topic/brand_video_grouds").empty());
  EXPECT_EQ(page.tableView()->refreshFooter(), nullptr) << "a custom topic loads in one request";
  EXPECT_EQ(page.tableView()->numberOfRows(0), 6);
  ASSERT_NE(page.headerView(), nullptr);
  // 211 for the banner plus 86 for the custom topic's block gives 297; the brand page further down
  // has 211 + 120 = 331.
  EXPECT_NEAR(page.headerView()->frame().height(), 211 + 86, 1e-6);
  EXPECT_EQ(
      introduction(),
      " 导语  不出门也能看遍名山大川：从张家界的云海到敦煌的洞窟，六段全景旅程带你走遍中国。");
  EXPECT_EQ(page.headerView()->unlimitedPalyView()->dataSource().size(), 2u);

  ASSERT_NE(row(0), nullptr);
  // Order numbers start at one while rows start at zero, so row 0 reads "1" and row 2, after the
  // scroll, reads "3".
  EXPECT_EQ(row(0)->orderLabel()->text(), "1");
  EXPECT_EQ(row(0)->lookNumberLabel()->text(), "12.6万人观看");
  EXPECT_EQ(row(0)->videoNameLabel()->text(), "航拍张家界：云海奇峰360°全景");
  // A row is a picture in the proportion 375 to 211 over a 48-point strip: 375 / (375 / 211) + 48
  // = 259 points on this screen.
  EXPECT_NEAR(RQBigThemeCell::height(), 375 / (375.0 / 211) + 48, 1e-9);
  kit::testing::writeScreenSnapshot(*window_, "topic_custom");

  page.tableView()->setContentOffset({0, 420});
  settleLoads(0.5);
  // The cell is fetched after the scroll has settled. Its number must come from its row and not
  // from its place on the screen.
  ASSERT_NE(row(2), nullptr);
  EXPECT_EQ(row(2)->orderLabel()->text(), "3");
  kit::testing::writeScreenSnapshot(*window_, "topic_custom_scrolled");
}

TEST_F(TopicCustomPageTest, ABrandOfTemplateOneShowsItsFiguresAndPagesUntilTheListEnds) {
  CustomPage& page = openBrand();
  ASSERT_FALSE(noNetworkShown(page));
  EXPECT_EQ(page.title(), "星际VR");
  EXPECT_NEAR(page.headerView()->frame().height(), 211 + 120, 1e-6);
  EXPECT_EQ(introduction(),
            "关注:9999  播放量:125.0万  视频:36\n专注轻量化头显，陪你看遍世界。星际VR "
            "与国内外顶尖团队合作，持续带来高清全景纪录片与极限运动影像。");
  // Only the first group of a page is listed.
  EXPECT_EQ(page.tableView()->numberOfRows(0), 3);
  // The index names the page to ask for next, so it stands at 2 once page 1 has arrived.
  EXPECT_EQ(page.pageIndex(), 2);
  kit::testing::writeScreenSnapshot(*window_, "topic_brand_one");

  // Page 2 brings three more rows, 3 + 3 = 6. Page 3 adds none, and that is what puts the footer
  // into its end state.
  pullFooter(*page.tableView());
  EXPECT_EQ(page.tableView()->numberOfRows(0), 6);
  pullFooter(*page.tableView());
  EXPECT_EQ(page.tableView()->numberOfRows(0), 6);
  EXPECT_EQ(page.tableView()->refreshFooter()->state(), kit::RefreshState::NoMoreData);
  auto pages = paramsOf("topic/brand_video_grouds");
  // One request for the first load and one for each of the two pulls. The request that finds the
  // end is counted too.
  ASSERT_EQ(pages.size(), 3u);
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i]["page"], int(i + 1));
    EXPECT_EQ(pages[i]["type"], 6);
    EXPECT_EQ(pages[i]["topic_id"], "21");
  }
  // After the end a pull sends nothing.
  pullFooter(*page.tableView());
  EXPECT_EQ(paramsOf("topic/brand_video_grouds").size(), 3u);
  // A first load again pages on from page 2.
  page.loadData();
  waitForLoad(page);
  // The first load must take the footer out of its end state, or the next pull would send nothing.
  EXPECT_EQ(page.tableView()->refreshFooter()->state(), kit::RefreshState::Idle);
  pullFooter(*page.tableView());
  // The reload replaces the rows instead of adding to them: 3 from page 1 and 3 from page 2.
  // Appending to the old six would give 12.
  EXPECT_EQ(page.tableView()->numberOfRows(0), 6);
  EXPECT_EQ(page.pageIndex(), 3);
}

TEST_F(TopicCustomPageTest, ARowOpensTheTopicVideoPageAndHandsOnTheVideosAfterIt) {
  CustomPage& page = openCustom();
  // Taken before any tap, as the reference for which record a row hands to the page it opens.
  const auto videos = page.currentVideos();
  ASSERT_EQ(videos.size(), 6u);
  struct Case {
    int row;
    std::vector<std::string> handed;  // the play-urls requests so far
  };
  // The expected requests add up from case to case, as nothing clears the record. Row 0 hands on
  // the ids of rows 1 to 5. Row 5 is the last and has nothing after it, so the list stays as it
  // was. Row 4 then adds a request with the last id alone.
  const Case cases[] = {
      {0, {"15,23,18,21,411"}}, {5, {"15,23,18,21,411"}}, {4, {"15,23,18,21,411", "411"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // A tap needs the row on screen, so it is brought to the middle first, without animation, and
    // then allowed to settle.
    page.tableView()->scrollToRow(kit::IndexPath::forRow(c.row, 0),
                                  kit::TableViewScrollPosition::Middle, false);
    settleLoads(0.5);
    ASSERT_NE(row(c.row), nullptr);
    ASSERT_TRUE(driver().tap(row(c.row)));
    auto* detail = pushedPage<RQTopicDetailViewController>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->movieModel(), videos[size_t(c.row)]);
    EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
    EXPECT_EQ(continuePlayRequests(), c.handed);
    // Back to the list, so that the next case taps a row of this page and finds its own pushed
    // page.
    popTo(page_.get());
    settleLoads(0.5);
  }
}

TEST_F(TopicCustomPageTest, FollowingLoggedOutLogsInFirstThenFollowsWithoutASecondTap) {
  CustomPage& page = openBrand();
  kit::Button* follow = page.headerView()->attentView()->attentButton();
  ASSERT_TRUE(driver().tap(follow));
  driver().advance(1);
  // A login left sends nothing.
  finishLogin(false);
  EXPECT_TRUE(requestsOf("member/follow_topic").empty());

  // The follow button has to work again after an abandoned login, so the same button is tapped
  // once more.
  ASSERT_TRUE(driver().tap(follow));
  driver().advance(1);
  finishLogin(true);
  auto follows = paramsOf("member/follow_topic");
  // One request and not two: the tap whose login was abandoned is not kept and sent later. The
  // second tap's follow goes out by itself once the login succeeds.
  ASSERT_EQ(follows.size(), 1u);
  EXPECT_EQ(follows[0]["action"], 1);
  EXPECT_EQ(follows[0]["type"], 6);
  EXPECT_EQ(follows[0]["topic_id"], "21");
  EXPECT_EQ(toast(page.view().get()), "关注成功");
  EXPECT_TRUE(page.headerView()->isAttenttion());
  // The text up to the first space is the follower figure alone. 9999 + 1 = 10000 reads "1.0万".
  EXPECT_EQ(introduction().substr(0, introduction().find(' ')), "关注:1.0万");
  driver().advance(2);

  // Unfollowing: action 2, the figure back.
  ASSERT_TRUE(driver().tap(follow));
  settleLoads(0.5);
  // The record still holds the first follow, so the unfollow is the second entry.
  follows = paramsOf("member/follow_topic");
  ASSERT_EQ(follows.size(), 2u);
  EXPECT_EQ(follows[1]["action"], 2);
  EXPECT_EQ(toast(page.view().get()), "取消关注成功");
  EXPECT_FALSE(page.headerView()->isAttenttion());
  EXPECT_EQ(introduction().substr(0, introduction().find(' ')), "关注:9999");
}

TEST_F(TopicCustomPageTest, PullingDownStretchesTheBannerAndScrollingUpPaintsTheBar) {
  CustomPage& page = openBrand();
  kit::TableView* table = page.tableView();
  table->setContentOffset({0, -50});
  const kit::AffineTransform t = page.headerView()->unlimitedPalyView()->transform();
  // A pull of 50 on a 211-point banner scales it by 1 + 50 / 211, about 1.237, which makes it 50
  // points taller. Scaled about its centre it grows 25 points each way, and the shift of -25 moves
  // all the growth to the top, so the lower edge stays against the block.
  EXPECT_NEAR(t.a, 1 + 50.0 / 211, 1e-9);
  EXPECT_NEAR(t.d, 1 + 50.0 / 211, 1e-9);
  EXPECT_NEAR(t.ty, -25, 1e-9);

  kit::NavigationBar& bar = navigation_->navigationBar();
  table->setContentOffset({0, 100});
  // Scrolling the other way must clear the stretch completely; a leftover scale would keep the
  // banner enlarged.
  EXPECT_TRUE(page.headerView()->unlimitedPalyView()->transform().isIdentity());
  auto background = UINavigationBar_Extension::et_backGroundColor(bar);
  ASSERT_TRUE(background);
  // The bar's opacity is the offset divided by 267: 100 gives about 0.37. At 300 the quotient is
  // about 1.12 and is held at 1.
  EXPECT_NEAR(background->a, 100.0 / 267, 1e-9);
  EXPECT_FALSE(page.isStateBar());
  table->setContentOffset({0, 300});
  EXPECT_NEAR(UINavigationBar_Extension::et_backGroundColor(bar)->a, 1, 1e-9);
  // The dark-on-light switch is checked at two offsets, off at 100 and on at 300; the exact point
  // of the change is left open here.
  EXPECT_TRUE(page.isStateBar());
  EXPECT_EQ(page.preferredStatusBarStyle(), kit::StatusBarStyle::Default);
}

// Where a banner item leads on the custom and template-one page (IdTexts) and on the
// template-two page (NoIds).
TEST(RQTopicBannerRoutingTest, KindsIdsAndFallbacks) {
  // The route is worked out from the item and the fallback alone, so no page is opened. Each row
  // gives the item's fields and the page expected under either fallback.
  struct Case {
    const char* type;
    // An empty optional leaves the key out of the record altogether, which is a different case
    // from the id "0".
    std::optional<std::string> cate, item;
    const char* browser;
    const char* url;
    BannerPage idTexts, noIds;
  };
  using B = BannerPage;
  const std::optional<std::string> none;
  // With type "1", ids of "0" lead to the special landing page under both fallbacks, but missing
  // ids do so only under NoIds. Type "2" with real ids goes the opposite way: special landing
  // under IdTexts, nothing under NoIds. For type "3", browser type "2" picks the link over the
  // article. Type "5" opens its link even with browser type "1". An ftp or vrapp link leads
  // nowhere.
  const Case cases[] = {
      {"1", "1", "12", "1", "", B::VideoDetail, B::VideoDetail},
      {"1", "0", "0", "1", "", B::SpecialLand, B::SpecialLand},
      {"1", none, none, "1", "", B::None, B::SpecialLand},
      {"2", "1", "12", "1", "", B::SpecialLand, B::None},
      {"2", none, none, "1", "", B::None, B::SpecialLand},
      {"3", "2", "7", "1", "", B::Article, B::Article},
      {"3", "2", "7", "2", "https://vr.example.com/a", B::OpenURL, B::OpenURL},
      {"3", "2", "7", "2", "ftp://vr.example.com/a", B::None, B::None},
      {"3", "0", "0", "1", "", B::SpecialLand, B::SpecialLand},
      {"4", "3", "101", "1", "", B::GameDetail, B::GameDetail},
      {"5", "3", "101", "1", "http://vr.example.com/b", B::OpenURL, B::OpenURL},
      {"5", none, none, "1", "", B::None, B::None},
      {"5", none, none, "1", "vrapp://open", B::None, B::None},
  };
  for (const Case& c : cases) {
    nlohmann::json item = {{"type", c.type}, {"browser_type", c.browser}, {"post_url", c.url}};
    if (c.cate) item["cate_id"] = *c.cate;
    if (c.item) item["item_id"] = *c.item;
    SCOPED_TRACE(item.dump());
    auto model = PXMSlideShowListModel::fromJson(item);
    EXPECT_EQ(RQTopicPageSupport::bannerRoute(model, Fallback::IdTexts), c.idTexts);
    EXPECT_EQ(RQTopicPageSupport::bannerRoute(model, Fallback::NoIds), c.noIds);
  }
  // A null item is a valid argument and leads nowhere.
  EXPECT_EQ(RQTopicPageSupport::bannerRoute(nullptr, Fallback::NoIds), BannerPage::None);
}

TEST_F(TopicCustomPageTest, BannerItemsOpenTheirPagesOrTheSystem) {
  CustomPage& page = openCustom();
  // The second banner names no item (ids "0"): the special landing page, titled and of type 1.
  page.headerView()->cycleScrollViewDidSelectItemAtIndex(1);
  auto* special = pushedPage<PXMSpecialLandController>();
  ASSERT_NE(special, nullptr);
  // The landing page takes its title from the banner item, so the heading matches what was tapped.
  EXPECT_EQ(special->title(), "名山大川全景合集");
  EXPECT_EQ(special->type(), 1);
  EXPECT_TRUE(special->hidesBottomBarWhenPushed());
  popTo(page_.get());
  // The first opens its video page.
  page.headerView()->cycleScrollViewDidSelectItemAtIndex(0);
  EXPECT_NE(pushedPage<PXMVideoDetailController>(), nullptr);
  popTo(page_.get());
  // A link goes to the system and nothing is pushed.
  page.choseAndPushComfortableViewControllerUserModel(PXMSlideShowListModel::fromJson(
      {{"type", "5"}, {"post_url", "https://vr.example.com/brand"}}));
  EXPECT_EQ(opener_->opened, std::vector<std::string>{"https://vr.example.com/brand"});
  // The custom page is still on top, so the link left the navigation stack alone.
  EXPECT_EQ(top<CustomPage>(), page_.get());
}

TEST_F(TopicCustomPageTest, AFailedHeadOrABrandWithoutVideosShowsTheNoNetworkView) {
  // Scripted before the page opens, because opening starts the load. The retry further down gets
  // the sandbox's usual answer and fills all six rows.
  sandbox()->script("topic/topic_index", {sandbox::Reply::drop()});
  CustomPage& custom = openCustom();
  ASSERT_TRUE(noNetworkShown(custom));
  retry(custom);
  EXPECT_FALSE(noNetworkShown(custom));
  EXPECT_EQ(custom.tableView()->numberOfRows(0), 6);

  // The request itself succeeds here with an empty list. A brand without videos must look the same
  // to the user as a failed load.
  sandbox()->script("topic/brand_video_grouds", {sandbox::Reply::envelope(1, json::array())});
  CustomPage& brand = openBrand("25");
  EXPECT_TRUE(noNetworkShown(brand));
  EXPECT_EQ(brand.tableView()->numberOfRows(0), 0);
}

}  // namespace
