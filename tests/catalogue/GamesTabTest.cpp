// The games tab and the more-games page against the sandbox: the featured row and the game
// sections with their heights, where the featured row, a row, "更多" and a tap on a header lead,
// the no-network states; then the more-games page's requests (show type first a number, then a
// text; the section's game count as the start of every page), paging to the end, and the retry
// after a failed first page.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/feedback/PXMRefreshFooter.h"
#include "catalogue/PXMGameAppListModel.h"
#include "catalogue/PXMGameController.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMGameHeaderViewCell.h"
#include "catalogue/PXMGameTableHeaderView.h"
#include "catalogue/PXMMoreGameViewController.h"
#include "catalogue/PXMPalyGameTableCell.h"
#include "catalogue/PXMSpecialLandController.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMSlideShowListModel.h"
#include "tests/catalogue/HomeTabsTestSupport.h"

namespace {

using namespace home_test;
using kit::IndexPath;
using Games = PXMGameController;
using More = PXMMoreGameViewController;

// Fixture for the games tab. open() has to run first in every test: games() and table() reach into
// pushed_, the root screen that open() puts up. The lists' sizes used below come from the
// sandbox's own answers: three games in section 1, two in section 2.
class GamesTabTest : public HomeTabsTest {
 protected:
  // Ready means that each of the two lists was asked for exactly once and the view has content.
  // Since the counts are compared with ==, a second open() in one test needs clearRequests()
  // before it.
  Games& open() {
    return showRoot(std::make_shared<Games>(), [this](Games&) {
      return requestsOf("game-index-topics").size() == 1 &&
             requestsOf("slideshow-list").size() == 1 && !pushed_->view()->subviews().empty();
    });
  }
  // The cast is unchecked, so this holds only while the root screen came from open().
  Games& games() { return static_cast<Games&>(*pushed_); }
  kit::TableView& table() { return *games().tableView(); }
  // Scrolls the row into view before looking up its cell. The ASSERTs leave only this helper, not
  // the test that called it, so callers go on to check top() themselves.
  void tapRow(kit::TableView& list, IndexPath indexPath) {
    list.scrollToRow(indexPath, kit::TableViewScrollPosition::Middle, false);
    driver().pump();
    auto cell = list.cellForRow(indexPath);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(driver().tap(cell.get()));
    driver().advance(1);
  }
  // Opens the more-games page of section `section` (1 or 2) by its header's "更多".
  More& openMore(int section) {
    // Counting first lets the wait below look for one request more than before, so the helper also
    // works in a test that has already opened a list.
    const size_t before = requestsOf("slideshow-item-list").size();
    // Bringing the section's first row to the middle brings the header above it onto the screen,
    // where it can be tapped.
    table().scrollToRow(IndexPath::forRow(0, section), kit::TableViewScrollPosition::Middle, false);
    driver().pump();
    auto* header = dynamic_cast<PXMGameTableHeaderView*>(table().headerViewForSection(section));
    // EXPECT instead of ASSERT, because ASSERT returns without a value and this function has to
    // return a page.
    EXPECT_NE(header, nullptr);
    if (header) {
      EXPECT_TRUE(driver().tap(header->moreButton()));
    }
    EXPECT_TRUE(
        driver().runUntil([&] { return requestsOf("slideshow-item-list").size() > before; }));
    // The request goes out before the push has finished. The clock therefore runs past the
    // transition, and the second round of advancing and settling takes in loads that start only
    // once the page is up.
    driver().advance(kit::NavigationController::kTransitionDuration + 0.5);
    settleLoads();
    driver().advance(1);
    settleLoads();
    auto* more = dynamic_cast<More*>(top());
    EXPECT_NE(more, nullptr);
    return *more;
  }
  // Parameters of the page requests so far, in the order sent: index 0 is the first page asked
  // for, and a failed request counts as well.
  std::vector<json> lists() { return paramsOf("slideshow-item-list"); }
};

TEST_F(GamesTabTest, ShowsTheFeaturedRowAndTheGameSections) {
  open();
  // Comparing the whole object makes an extra parameter fail as surely as a missing one. Index 0
  // is enough, since open() waited for exactly one such request.
  EXPECT_EQ(paramsOf("slideshow-list")[0],
            (json{{"show_type", "1"}, {"page_type", "3"}, {"show_item", "1"}, {"system", "2"}}));
  EXPECT_FALSE(noNetworkShown(games()));
  ASSERT_EQ(games().gameAppListModels().size(), 2u);
  // The featured row takes section 0, so two game lists make three sections, and section n shows
  // list n - 1.
  ASSERT_EQ(table().numberOfSections(), 3);
  EXPECT_EQ(table().numberOfRows(0), 1);
  EXPECT_EQ(table().numberOfRows(1), 3);
  EXPECT_EQ(table().numberOfRows(2), 2);

  const double w = kit::Screen::main().bounds().width();
  // The featured row scales with the screen: 174 points high at a width of 375, about 192.1 at
  // 414. Rows, headers and footers keep fixed heights.
  EXPECT_NEAR(table().rectForRow(IndexPath::forRow(0, 0)).height(), w * 174 / 375, 1e-6);
  EXPECT_NEAR(table().rectForRow(IndexPath::forRow(1, 1)).height(), 105, 1e-9);
  EXPECT_NEAR(table().rectForHeaderInSection(1).height(), 37, 1e-9);
  EXPECT_NEAR(table().rectForFooterInSection(1).height(), 10, 1e-9);
  // Section 0 has no visible header. The check is for less than 0.01, so a tiny height above zero
  // passes too.
  EXPECT_LT(table().rectForHeaderInSection(0).height(), 0.01);

  auto* featured = dynamic_cast<PXMGameHeaderViewCell*>(table().cellForRow({0, 0}).get());
  ASSERT_NE(featured, nullptr);
  EXPECT_EQ(featured->summaryLabel()->text(), "《星际猎手VR》限时免费下载");
  EXPECT_TRUE(driver().containsText("本周热门"));
  EXPECT_TRUE(driver().containsText(PXMGameTableHeaderView::kMoreTitle));
  EXPECT_TRUE(driver().containsText("节奏光剑·国风版"));
  kit::testing::writeScreenSnapshot(*window_, "games_tab");
}

TEST_F(GamesTabTest, TheFeaturedRowRoutesByTheGamesTabRule) {
  Games& tab = open();
  // Each record is handed to the routing method directly, so the sandbox need not serve it. "no
  // item id" has the same type and cate_id as "a game" and still leads to the landing page: an
  // empty id decides before the category does.
  struct Case {
    const char* what;
    json record;
    const char* opens;  // "special", "game" or nothing
  } cases[] = {
      {"no item id",
       {{"type", "4"}, {"cate_id", "2"}, {"item_id", ""}, {"id", "9"}, {"title", "新游"}},
       "special"},
      {"no category",
       {{"type", "1"}, {"cate_id", ""}, {"item_id", "12"}, {"id", "9"}, {"title", "新游"}},
       "special"},
      {"a game", {{"type", "4"}, {"cate_id", "2"}, {"item_id", "101"}}, "game"},
      {"a video", {{"type", "1"}, {"cate_id", "1"}, {"item_id", "12"}}, nullptr},
      {"an article", {{"type", "3"}, {"cate_id", "5"}, {"item_id", "208"}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tab.choseAndPushComfortableViewControllerUserModel(PXMSlideShowListModel::fromJson(c.record),
                                                       Games::kFeaturedListType);
    // Gives a push time to finish before top() is read; for the records that open nothing, it
    // gives a wrong push time to show up.
    driver().advance(1);
    if (!c.opens) {
      EXPECT_EQ(top(), &tab);
      // Nothing was pushed, so there is nothing to pop and the next case starts from the tab as it
      // is.
      continue;
    }
    if (std::string(c.opens) == "special") {
      auto* land = dynamic_cast<PXMSpecialLandController*>(top());
      ASSERT_NE(land, nullptr);
      EXPECT_EQ(land->type(), 1);
      EXPECT_EQ(land->title(), "新游");
    } else {
      auto* game = dynamic_cast<PXMGameDetailController*>(top());
      ASSERT_NE(game, nullptr);
      EXPECT_EQ(game->gameIds()->second, "101");
    }
    EXPECT_TRUE(top()->hidesBottomBarWhenPushed());
    popToRoot();
  }
  // The row itself: the sandbox's featured record names game 101.
  tapRow(table(), IndexPath::forRow(0, 0));
  EXPECT_NE(dynamic_cast<PXMGameDetailController*>(top()), nullptr);
}

TEST_F(GamesTabTest, ARowOpensItsGameAndMoreOrTheHeaderOpensTheSectionsList) {
  open();
  tapRow(table(), IndexPath::forRow(1, 2));
  auto* game = dynamic_cast<PXMGameDetailController*>(top());
  ASSERT_NE(game, nullptr);
  // A page opened from a row carries the game's record, so the id is read from gameAppModel(); the
  // featured route above is checked through gameIds().
  EXPECT_EQ(game->gameAppModel()->app_id(), "104");
  EXPECT_TRUE(game->hidesBottomBarWhenPushed());
  popToRoot();

  More& more = openMore(1);
  EXPECT_EQ(more.title(), "本周热门");
  // Index 0 belongs to section 1, as section 0 is the featured row.
  EXPECT_EQ(more.listModel(), games().gameAppListModels()[0]);
  EXPECT_TRUE(more.hidesBottomBarWhenPushed());
  popToRoot();

  // Anywhere on the header counts as "更多".
  table().scrollToRow(IndexPath::forRow(0, 2), kit::TableViewScrollPosition::Middle, false);
  driver().pump();
  auto* header = dynamic_cast<PXMGameTableHeaderView*>(table().headerViewForSection(2));
  ASSERT_NE(header, nullptr);
  ASSERT_TRUE(driver().tap(header->titleLabel()));
  driver().advance(1);
  auto* second = dynamic_cast<More*>(top());
  ASSERT_NE(second, nullptr);
  // Section 2's list has the id 62, section 1's has 61, so this also catches a header that opens
  // its neighbour's list.
  EXPECT_EQ(second->listModel()->id(), "62");
}

TEST_F(GamesTabTest, MissingListsShowTheNoNetworkView) {
  // No sections: no row at all, not even the featured one.
  sandbox()->script("game-index-topics", {sandbox::Reply::envelope(31)});
  // The scripted reply serves one request only: this open gets status 31, and the retry below gets
  // the sandbox's usual sections.
  Games& tab = open();
  EXPECT_TRUE(noNetworkShown(tab));
  EXPECT_EQ(table().numberOfSections(), 0);
  ASSERT_TRUE(tapRetry(tab));
  // The view goes when the retry asks; the sections come with the answer.
  EXPECT_TRUE(
      driver().runUntil([&] { return !noNetworkShown(tab) && table().numberOfSections() == 3; }));
  // Checked once more after everything has settled, so that a late answer which disturbed the
  // sections would be noticed.
  settleLoads();
  EXPECT_EQ(table().numberOfSections(), 3);
  // Prepares a second open() in the same test. The old requests must go because open() expects
  // exactly one of each, and the cache must go so that the lists are asked for again.
  closeScreens();
  sandbox()->clearRequests();
  emptyCache();

  // Sections but no featured record: the error view over a featured row without a record.
  sandbox()->script("slideshow-list", {sandbox::Reply::drop()});
  Games& again = open();
  EXPECT_TRUE(noNetworkShown(again));
  EXPECT_EQ(table().numberOfSections(), 3);
  auto* featured = dynamic_cast<PXMGameHeaderViewCell*>(table().cellForRow({0, 0}).get());
  ASSERT_NE(featured, nullptr);
  // The cell is made even without a record, so it has to cope with a null model.
  EXPECT_EQ(featured->model(), nullptr);
}

TEST_F(GamesTabTest, TheMoreGamesPagePagesFromTheSectionsCountToTheEnd) {
  open();
  More& more = openMore(1);
  auto sent = lists();
  ASSERT_EQ(sent.size(), 1u);
  // start_position is 3 because section 1 already shows three games on the tab. It stays 3 on the
  // later pages too; only the page number moves on.
  EXPECT_EQ(sent[0], (json{{"page", 1},
                           {"id", "61"},
                           {"show_type", 2},
                           {"poster_type", "1"},
                           {"start_position", 3},
                           {"system", "2"}}));
  EXPECT_EQ(more.listModels().size(), 10u);
  // refreshPageNum() names the page to ask for next, so it is 2 as soon as page 1 has arrived.
  EXPECT_EQ(more.refreshPageNum(), 2);
  EXPECT_TRUE(driver().containsText("星际猎手VR"));
  kit::testing::writeScreenSnapshot(*window_, "more_games");

  pullFooter(*more.tableView());
  sent = lists();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], (json{{"page", 2},
                           {"id", "61"},
                           {"show_type", "2"},
                           {"poster_type", "1"},
                           {"start_position", 3},
                           {"system", "2"}}));
  EXPECT_EQ(more.listModels().size(), 20u);
  EXPECT_EQ(more.tableView()->numberOfRows(0), 20);

  // A failed page is asked for again.
  sandbox()->script("slideshow-item-list", {sandbox::Reply::drop()});
  pullFooter(*more.tableView());
  // The dropped answer leaves the number at 3, so the next pull repeats page 3. That makes four
  // requests: pages 1, 2, 3 and 3 again.
  EXPECT_EQ(more.refreshPageNum(), 3);
  pullFooter(*more.tableView());
  sent = lists();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[3]["page"], 3);
  EXPECT_EQ(sent[3]["start_position"], 3);
  // Status 31: nothing more, and nothing more is asked for.
  more.tableView()->scrollToRow(IndexPath::forRow(19, 0), kit::TableViewScrollPosition::Bottom,
                                false);
  settleLoads();
  EXPECT_TRUE(driver().containsText(PXMRefreshFooter::kNoMoreDataText));
  pullFooter(*more.tableView());
  // The count is still 4: after status 31 the footer can be pulled without sending anything.
  EXPECT_EQ(lists().size(), 4u);
  kit::testing::writeScreenSnapshot(*window_, "more_games_end");

  // Row 12 is the third game of page 2, which fills rows 10 to 19. The tap thus shows that
  // appended rows open their own records.
  tapRow(*more.tableView(), IndexPath::forRow(12, 0));
  auto* game = dynamic_cast<PXMGameDetailController*>(top());
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->gameAppModel()->app_id(), "613");
}

TEST_F(GamesTabTest, ARetryAfterAFailedFirstPageStartsAgainAndPages) {
  open();
  // Scripted before the page opens, because opening it sends the first request. openMore() waits
  // for the request, not for a good answer, so it returns after the failure too.
  sandbox()->script("slideshow-item-list", {sandbox::Reply::drop()});
  More& more = openMore(2);
  EXPECT_TRUE(noNetworkShown(more));
  EXPECT_EQ(more.tableView()->numberOfRows(0), 0) << "the emptied rows are gone from the table";
  ASSERT_TRUE(tapRetry(more));
  EXPECT_TRUE(driver().runUntil([&] { return more.listModels().size() == 10; }));
  settleLoads();
  EXPECT_FALSE(noNetworkShown(more));
  auto sent = lists();
  // The failed request and the retry, both for page 1. The retry sends show_type as a number
  // again, as a first page does, and start_position is 2, the game count of section 2.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["page"], 1);
  EXPECT_EQ(sent[1]["show_type"], 2);
  EXPECT_EQ(sent[1]["start_position"], 2);
  EXPECT_EQ(more.tableView()->numberOfRows(0), 10);
  pullFooter(*more.tableView());
  EXPECT_EQ(lists().size(), 3u);
  EXPECT_EQ(lists()[2]["page"], 2);
  EXPECT_EQ(more.listModels().size(), 20u);

  // An empty first page is no error, and a later first page with games pages again.
  sandbox()->script("slideshow-item-list", {sandbox::Reply::envelope(31)});
  // With the cache emptied, loadData() has to ask the sandbox and so meets the scripted status 31.
  emptyCache();
  more.loadData();
  // The wait ends the moment the list is empty, so loads must settle before the error view is
  // ruled out; one that came up later would be missed.
  EXPECT_TRUE(driver().runUntil([&] { return more.listModels().empty(); }));
  settleLoads();
  driver().advance(1);
  EXPECT_FALSE(noNetworkShown(more));
  EXPECT_EQ(more.tableView()->numberOfRows(0), 0);
  emptyCache();
  more.loadData();
  EXPECT_TRUE(driver().runUntil([&] { return more.listModels().size() == 10; }));
  settleLoads();
  pullFooter(*more.tableView());
  // Page 2 shows that the reload restarted the count and that the earlier status 31 no longer
  // blocks the footer.
  EXPECT_EQ(lists().back()["page"], 2);
  EXPECT_EQ(more.listModels().size(), 20u);
}

}  // namespace
