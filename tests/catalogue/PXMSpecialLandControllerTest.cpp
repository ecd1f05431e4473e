// The special landing page against the sandbox: the first request and the paging, the three
// kinds of rows (pictured) and what a tap on each opens, the continue-play hand-off, the header
// zoom and the fading bar, and the failed, emptied and unknown-kind states.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/controls/PXMStarRateView.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "catalogue/PXMChoseDeviceCell.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMPalyGameTableCell.h"
#include "catalogue/PXMSpecialLandController.h"
#include "catalogue/PXMSpecialLandHeaderView.h"
#include "catalogue/PXMSpecialLandVideoCell.h"
#include "catalogue/PXMVideoDetailController.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/Screen.h"
#include "player/RQContinuePlayManager.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "tests/catalogue/GamePageTestSupport.h"

namespace {

using namespace game_test;
using detail_test::json;
using LandPage = PXMSpecialLandController;

// The special ids of the sandbox: ten videos a page for two pages, articles, games.
constexpr const char* kVideoSpecial = "8";
constexpr const char* kGameSpecial = "9";
constexpr const char* kArticleSpecial = "10";

// What the article page's factory was asked for.
struct ArticleStandIn : kit::ViewController {
  explicit ArticleStandIn(PXMScreenArgs args) : args(std::move(args)) {}
  PXMScreenArgs args;
};

class SpecialLandTest : public GamePageTest {
 protected:
  // Builds the record and the page without showing it. The id picks what the sandbox answers with
  // and the kind is passed separately, so a test can pair them freely, for instance id 8, a list
  // of videos, with kind 2.
  std::shared_ptr<LandPage> special(const char* id, const char* kind, int64_t showType = 1) {
    auto model = PXMSlideShowListModel::fromJson(
        {{"id", id},
         {"type", kind},
         {"title", "周末精选：沉浸式极限运动合集"},
         {"img", sandbox()->baseURL() + "static/posters/banner-1.png"},
         {"img2", sandbox()->baseURL() + "static/posters/banner-3.png"},
         {"description", "滑雪、冲浪、翼装飞行，戴上眼镜感受心跳加速的第一视角。"}});
    auto page = LandPage::specialLandViewControllerWithModel(model);
    // Set before the page is pushed because the first request already carries this value as
    // show_type.
    page->setType(showType);
    return page;
  }
  LandPage& open(std::shared_ptr<LandPage> page) {
    // Counted before the push, so that list requests sent earlier in the same test cannot end the
    // wait; it takes one more than there were.
    const size_t before = requestsOf("slideshow-item-list").size();
    return push(std::move(page), [this, before](LandPage&) {
      return requestsOf("slideshow-item-list").size() > before;
    });
  }
  // The parameters of each list request in the order sent: the size tells how many requests went
  // out, and index 0 is the first page.
  std::vector<json> lists() { return paramsOf("slideshow-item-list"); }
  // Brings the row on screen before asking for its cell, then taps the cell itself. A failed
  // ASSERT here leaves just this helper and not the calling test, so callers check top() for
  // themselves.
  void tapRow(LandPage& page, int row) {
    page.tableView()->scrollToRow(kit::IndexPath::forRow(row, 0),
                                  kit::TableViewScrollPosition::Middle, false);
    driver().pump();
    auto cell = page.tableView()->cellForRow(kit::IndexPath::forRow(row, 0));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(driver().tap(cell.get()));
    // Gives the push time to finish, since callers look at the top page right after this.
    driver().advance(1);
  }
  // The bar belongs to the navigation controller and is shared by the pages on its stack, so a
  // colour set by one page would stay for the next unless it is put back.
  kit::NavigationBar& bar() { return navigation_->navigationBar(); }
};

TEST_F(SpecialLandTest, AVideoSpecialAsksForItsFirstPageAndShowsItPictured) {
  LandPage& page = open(special(kVideoSpecial, "1"));
  auto sent = lists();
  ASSERT_EQ(sent.size(), 1u);
  // The whole object is compared, so an extra or missing parameter fails too. The start position
  // is the text "0" here, whereas later pages send a number.
  EXPECT_EQ(sent[0], (json{{"page", 1},
                           {"id", "8"},
                           {"show_type", 1},
                           {"poster_type", "1"},
                           {"start_position", "0"},
                           {"system", "2"}}));
  EXPECT_EQ(page.title(), "周末精选：沉浸式极限运动合集");
  EXPECT_EQ(page.listModels().size(), 10u);
  // The counter names the page to ask for next: 2 once the first page has brought rows.
  EXPECT_EQ(page.refreshPageNum(), 2);
  EXPECT_EQ(page.tableView()->numberOfRows(0), 10);
  const double w = kit::Screen::main().bounds().width();
  // The header is 30 taller than the height used for zooming. At a width of 360, for example, the
  // zoom height is 160 and the header is 190.
  EXPECT_EQ(page.header()->frame(), (kit::Rect{0, 0, w, w / 2.25 + 30}));
  EXPECT_DOUBLE_EQ(page.headerScaleHeight(), w / 2.25);
  EXPECT_NE(page.header()->imageIcon()->image(), kit::Image::named("landHolder")) << "img2 arrived";
  EXPECT_TRUE(driver().containsText("滑雪、冲浪、翼装飞行，戴上眼镜感受心跳加速的第一视角。"));

  // The raw pointer owns nothing and the table may reuse the cell, so everything about the first
  // row is checked before the scrolling below.
  auto* first = dynamic_cast<PXMSpecialLandVideoCell*>(page.tableView()->cellForRow({0, 0}).get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->videoNameLabel()->text(), "航拍张家界：云海奇峰360°全景");
  EXPECT_EQ(first->scroeLabel()->text(), "8.6");
  EXPECT_EQ(first->videoSummaryLabel()->text(), "跟随无人机穿越天子山云海。");
  EXPECT_NE(first->videoIconView()->image(), kit::Image::named("landHolder")) << "poster arrived";
  EXPECT_EQ(first->contentView()->backgroundColor(), kit::Color::rgb(242, 242, 242));
  EXPECT_EQ(page.preferredStatusBarStyle(), kit::StatusBarStyle::LightContent);
  kit::testing::writeScreenSnapshot(*window_, "special_land_videos");

  // Further down: a video without a rating reads 0.0.
  page.tableView()->scrollToRow(kit::IndexPath::forRow(9, 0), kit::TableViewScrollPosition::Bottom,
                                false);
  // Scrolling brings in cells with pictures of their own; they are given time to load before the
  // text is read and the snapshot taken.
  settleLoads();
  EXPECT_TRUE(driver().containsText("骑行川藏线：折多山垭口"));
  EXPECT_TRUE(driver().containsText("0.0"));
  kit::testing::writeScreenSnapshot(*window_, "special_land_videos_scrolled");
}

TEST_F(SpecialLandTest, PagingSendsTheNextPageAndStopsAtTheEnd) {
  LandPage& page = open(special(kVideoSpecial, "1", 2));
  EXPECT_EQ(lists()[0]["show_type"], 2);
  pullFooter(*page.tableView());
  auto sent = lists();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["page"], 2);
  // The position counts rows from 1: with 10 rows held the next page starts at 11, and with 20
  // held at 21.
  EXPECT_EQ(sent[1]["start_position"], 11);
  EXPECT_EQ(sent[1]["id"], "8");
  EXPECT_EQ(sent[1]["show_type"], 2);
  EXPECT_EQ(sent[1]["poster_type"], "1");
  EXPECT_EQ(page.listModels().size(), 20u);
  EXPECT_EQ(page.refreshPageNum(), 3);

  // Status 31: nothing more, said by the footer; pulling again asks for nothing.
  pullFooter(*page.tableView());
  // Twenty rows alone do not tell the page that the list has ended, so a third request goes out
  // and its answer brings the end. The pull after that leaves the count at 3.
  EXPECT_EQ(lists().size(), 3u);
  EXPECT_EQ(lists()[2]["start_position"], 21);
  EXPECT_EQ(page.listModels().size(), 20u);
  page.tableView()->scrollToRow(kit::IndexPath::forRow(19, 0), kit::TableViewScrollPosition::Bottom,
                                false);
  settleLoads();
  EXPECT_TRUE(driver().containsText("啊,没啦!"));
  pullFooter(*page.tableView());
  EXPECT_EQ(lists().size(), 3u);
  EXPECT_TRUE(driver().containsText("啊,没啦!"));
}

TEST_F(SpecialLandTest, AFailedNextPageKeepsTheRowsAndAsksForTheSamePageAgain) {
  LandPage& page = open(special(kVideoSpecial, "1"));
  // Scripted after the first page has loaded, so the dropped reply falls on the request for page
  // 2. The pull after it is answered normally.
  sandbox()->script("slideshow-item-list", {sandbox::Reply::drop()});
  pullFooter(*page.tableView());
  EXPECT_EQ(page.listModels().size(), 10u);
  // The footer must stop refreshing after a failure as well as after a success, as the next pull
  // depends on it.
  EXPECT_FALSE(page.refreshFooter()->isRefreshing());
  pullFooter(*page.tableView());
  auto sent = lists();
  ASSERT_EQ(sent.size(), 3u);
  // The counter moves on with a successful reply and not with the request, so the retry asks for
  // page 2 again and no rows are skipped.
  EXPECT_EQ(sent[2]["page"], 2);
  EXPECT_EQ(page.listModels().size(), 20u);
}

TEST_F(SpecialLandTest, AVideoRowOpensItsPageAndQueuesTheRowsAfterIt) {
  LandPage& page = open(special(kVideoSpecial, "1"));
  // Rows run from 0 to 9, so row 7 leaves rows 8 and 9 to follow it, which gives the two ids
  // expected in the play-urls request.
  tapRow(page, 7);
  auto* video = dynamic_cast<PXMVideoDetailController*>(top());
  ASSERT_NE(video, nullptr);
  ASSERT_NE(video->movieModel(), nullptr);
  EXPECT_EQ(video->movieModel()->video_id(), "25");
  EXPECT_TRUE(video->hidesBottomBarWhenPushed());
  settleLoads();
  auto queued = paramsOf("video/play-urls");
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]["video_ids"], "301,302");

  // The last row hands nothing on.
  navigation_->popViewControllerAnimated(false);
  driver().pump();
  tapRow(page, 9);
  ASSERT_NE(dynamic_cast<PXMVideoDetailController*>(top()), nullptr);
  settleLoads();
  // Still the one request from row 7: nothing follows row 9, so no second request for addresses is
  // made.
  EXPECT_EQ(paramsOf("video/play-urls").size(), 1u);
  // The manager is shared by the whole process, so its queue is emptied here to keep it out of the
  // tests that run later.
  RQContinuePlayManager::shareManager().clean();
}

TEST_F(SpecialLandTest, AnArticleSpecialOpensTheArticlePageByName) {
  std::vector<PXMScreenArgs> asked;
  PXMScreenRegistry::shared().registerScreen(LandPage::kArticlePageName,
                                             [&asked](const PXMScreenArgs& args) {
                                               asked.push_back(args);
                                               return std::make_shared<ArticleStandIn>(args);
                                             });
  // Created before the page opens so that it also catches messages from the first layout of the
  // rows.
  test_support::ConstraintLogWatch ambiguities({test_support::kAmbiguousLayout});
  LandPage& page = open(special(kArticleSpecial, "3"));
  ASSERT_EQ(page.tableView()->numberOfRows(0), 4);
  auto* row = dynamic_cast<PXMChoseDeviceCell*>(page.tableView()->cellForRow({0, 0}).get());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->articleTitleLabel()->text(), "VR眼镜怎么选？五款热门头显横评");
  // Checked first because a missing picture would also differ from the placeholder and pass the
  // next line.
  ASSERT_NE(row->imageIconView()->image(), nullptr);
  EXPECT_NE(row->imageIconView()->image(), kit::Image::named("landHolder16_9")) << "cover arrived";
  // Every part of the rows is placed by their constraints.
  page.tableView()->setContentOffset({0, page.tableView()->maximumContentOffset().y});
  // Lays out the rows at the end of the list, so the check for ambiguous constraints covers them
  // too.
  driver().pump();
  EXPECT_EQ(ambiguities.lines(), std::vector<std::string>{});
  kit::testing::writeScreenSnapshot(*window_, "special_land_articles");
  tapRow(page, 1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].values.at("post_id").asString(), "211");
  EXPECT_EQ(asked[0].values.at("cate_id").asString(), "5");
  auto* article = dynamic_cast<ArticleStandIn*>(top());
  ASSERT_NE(article, nullptr);
  EXPECT_TRUE(article->hidesBottomBarWhenPushed());
  // Continue-play is for videos: opening an article asks for no play addresses.
  EXPECT_TRUE(paramsOf("video/play-urls").empty());
}

TEST_F(SpecialLandTest, AGameSpecialShowsGameRowsAndOpensTheGamePage) {
  LandPage& page = open(special(kGameSpecial, "4"));
  ASSERT_EQ(page.tableView()->numberOfRows(0), 6);
  auto* row = dynamic_cast<PXMPalyGameTableCell*>(page.tableView()->cellForRow({0, 0}).get());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->gameNameLabel()->text(), "星际猎手VR");
  EXPECT_FALSE(row->typeLabel3()->isHidden()) << "three tags";
  EXPECT_TRUE(driver().containsText("2.5万人喜欢"));
  EXPECT_TRUE(driver().containsText("0人喜欢"));
  // The table must give a row exactly the height that the cell class states for itself.
  EXPECT_NEAR(page.tableView()->rectForRow(kit::IndexPath::forRow(1, 0)).height(),
              PXMPalyGameTableCell::height(), 1e-9);
  kit::testing::writeScreenSnapshot(*window_, "special_land_games");
  page.tableView()->scrollToRow(kit::IndexPath::forRow(5, 0), kit::TableViewScrollPosition::Bottom,
                                false);
  settleLoads();
  EXPECT_TRUE(driver().containsText("0.9MB"));
  tapRow(page, 2);
  auto* game = dynamic_cast<PXMGameDetailController*>(top());
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->gameAppModel()->app_id(), "105");
  // Back from the game page, then back from this one.
  game->backButtonClick();
  driver().advance(1);
  EXPECT_EQ(top(), &page);
  // This takes the page off the stack and may release it, so the reference is not used again
  // afterwards.
  page.backButtonClick();
  driver().advance(1);
  EXPECT_EQ(top(), first_.get());
}

TEST_F(SpecialLandTest, AnotherKindShowsTheHeaderOnlyButStillPages) {
  LandPage& page = open(special(kVideoSpecial, "2"));
  // The reply held rows, as the counter below shows, but this kind has no row to show them with,
  // so the table stays empty under its header.
  EXPECT_EQ(page.tableView()->numberOfRows(0), 0);
  EXPECT_EQ(page.refreshPageNum(), 2) << "the reply had rows";
  EXPECT_TRUE(driver().containsText("滑雪、冲浪、翼装飞行，戴上眼镜感受心跳加速的第一视角。"));
}

TEST_F(SpecialLandTest, ADroppedFirstPageShowsTheNoNetworkViewAndTheRetryPagesAgain) {
  // Scripted before the page opens, so the drop hits the very first request.
  sandbox()->script("slideshow-item-list", {sandbox::Reply::drop()});
  LandPage& page = open(special(kVideoSpecial, "1"));
  EXPECT_TRUE(noNetworkShown(page));
  EXPECT_TRUE(page.listModels().empty());
  ASSERT_TRUE(tapRetry(page));
  // Under load the retry's answer may still be on its way after the barriers.
  EXPECT_TRUE(driver().runUntil([&] { return page.listModels().size() == 10; }, 10));
  driver().advance(1);
  settleLoads();
  EXPECT_FALSE(noNetworkShown(page));
  EXPECT_EQ(page.tableView()->numberOfRows(0), 10);
  pullFooter(*page.tableView());
  auto sent = lists();
  // The dropped request, the retry and the footer's pull make three. The third asks for page 2, so
  // the failed attempt did not move the counter.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2]["page"], 2);
  EXPECT_EQ(page.listModels().size(), 20u);
}

TEST_F(SpecialLandTest, StatusThirtyOneShowsNoRowsAndNoError) {
  // The status that ends a list, given here for the first page: it means an empty list and not a
  // failure, so the counter stays at 1.
  sandbox()->script("slideshow-item-list", {sandbox::Reply::envelope(31)});
  LandPage& page = open(special(kVideoSpecial, "1"));
  EXPECT_FALSE(noNetworkShown(page));
  EXPECT_EQ(page.tableView()->numberOfRows(0), 0);
  EXPECT_EQ(page.refreshPageNum(), 1);
  pullFooter(*page.tableView());
  EXPECT_EQ(lists().size(), 1u) << "nothing pages after an empty first page";
}

TEST_F(SpecialLandTest, PullingDownZoomsTheHeaderAndScrollingFadesTheBar) {
  LandPage& page = open(special(kVideoSpecial, "1"));
  kit::TableView* table = page.tableView();
  const double h = page.headerScaleHeight();

  table->setContentOffset({0, -40});
  driver().pump();
  const kit::AffineTransform zoom = page.header()->imageIcon()->transform();
  // A pull of 40 makes a picture of height h taller by 40. At h = 160 the scale is 1.25, and 160
  // becomes 200.
  EXPECT_NEAR(zoom.a, 1 + 40 / h, 1e-9);
  EXPECT_NEAR(zoom.d, 1 + 40 / h, 1e-9);
  // Scaling about the centre adds 20 above and 20 below. Moving up by half the pull keeps the
  // bottom edge in place and fills the gap at the top.
  EXPECT_NEAR(zoom.ty, -20, 1e-9);
  EXPECT_EQ(page.header()->projectImageIcon()->transform(), zoom);

  // At -30 the bar stays as it was; 65 is half way; from 78 the status bar turns dark.
  const auto before = UINavigationBar_Extension::et_backGroundColor(bar());
  table->setContentOffset({0, -30});
  driver().pump();
  EXPECT_EQ(UINavigationBar_Extension::et_backGroundColor(bar()), before);

  table->setContentOffset({0, 65});
  driver().pump();
  // The colour may be unset, and the lines below read through it, so the test has to stop here if
  // there is none.
  ASSERT_TRUE(UINavigationBar_Extension::et_backGroundColor(bar()));
  EXPECT_NEAR(UINavigationBar_Extension::et_backGroundColor(bar())->a, 0.5, 1e-9);
  EXPECT_NEAR(UINavigationBar_Extension::et_backGroundColor(bar())->r, 0.5, 1e-9);
  EXPECT_NEAR(bar().titleColor().r, 0.46, 1e-9);
  // The status bar switches at a threshold of its own: at 65 the bar is half faded in but the
  // status bar is still light.
  EXPECT_FALSE(page.isStateBar());
  EXPECT_EQ(page.preferredStatusBarStyle(), kit::StatusBarStyle::LightContent);

  table->setContentOffset({0, 78});
  driver().pump();
  EXPECT_TRUE(page.isStateBar());
  EXPECT_EQ(page.preferredStatusBarStyle(), kit::StatusBarStyle::Default);
  table->setContentOffset({0, 200});
  driver().pump();
  // Well past the fade the red stops at 0.96 and does not go on to 1.
  EXPECT_NEAR(UINavigationBar_Extension::et_backGroundColor(bar())->r, 0.96, 1e-9);
  kit::testing::writeScreenSnapshot(*window_, "special_land_bar_opaque");

  // Leaving restores the bar for the next page.
  navigation_->popViewControllerAnimated(false);
  // The pop is not animated, so one pump is enough for the page to have left before the bar is
  // read.
  driver().pump();
  EXPECT_EQ(UINavigationBar_Extension::et_backGroundColor(bar()), kit::Color::clear());
}

}  // namespace
