// The watch-video page against the sandbox: its three requests and its bar, the column home
// (kinds, slides, strips), the pager and the bar kept in step, the category list pages (first
// page, paging, tags and sort orders, the prompt bar and the floating header), what a tap opens,
// and the failed states.

#include <gtest/gtest.h>

#include <atomic>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/transport/RQCache.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/feedback/PXMPromptView.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "catalogue/PXMCenterViewCell.h"
#include "catalogue/PXMMovieColumModel.h"
#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMMovieTagsModel.h"
#include "catalogue/PXMSecondaryView.h"
#include "catalogue/PXMTopCollectionViewCell.h"
#include "catalogue/PXMTopView.h"
#include "catalogue/PXMVideoCollectionViewCell.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/PXMVideoSortCollectionViewCell.h"
#include "catalogue/PXMVideoSortReusableView.h"
#include "catalogue/PXMVideoSortViewController.h"
#include "catalogue/PXMVideoTableCell.h"
#include "catalogue/PXMVideoTypeViewCell.h"
#include "catalogue/PXMVideoVerticalListCell.h"
#include "catalogue/PXMWatchVideoViewCell.h"
#include "catalogue/PXMWatchVideoViewController.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "tests/catalogue/GamePageTestSupport.h"

namespace {

using namespace game_test;
using detail_test::json;
using Watch = PXMWatchVideoViewController;
using SortPage = PXMVideoSortViewController;

// Pager index 0 is the column home; the categories with ids 6, 7 and 8 follow at 1, 2 and 3 and
// are cached as "cell_1" to "cell_3". The helpers hand out references and raw pointers that keep
// nothing alive, so a result must not be used once its page or cell is gone.
class WatchVideoPageTest : public GamePageTest {
 protected:
  // A pager page is one screen wide, so i * W() is the offset of page i.
  static double W() { return kit::Screen::main().bounds().width(); }

  // The wait ends on either outcome, entries in the bar or the no-network view, so the failure
  // tests can open the page the same way. Loads are settled afterwards because showing the home
  // already makes a category page, which sends a request of its own.
  Watch& open() {
    auto page = madeAs<Watch>("PXMWatchVideoViewController");
    EXPECT_NE(page, nullptr);
    Watch& watch = push(
        page, [](Watch& p) { return !p.topView()->topViewArr().empty() || noNetworkShown(p); });
    settleLoads();
    return watch;
  }
  // The category page hosted at pager index `i`, shown (the pager scrolled there).
  SortPage& showPage(Watch& page, int i) {
    // The jump is not animated, and the pump after it lets the pager build the cell and cache its
    // page under "cell_" plus the index.
    page.collectionView()->setContentOffset({i * W(), 0}, false);
    driver().pump();
    settleLoads();
    auto it = page.cachedViewController().find("cell_" + std::to_string(i));
    EXPECT_NE(it, page.cachedViewController().end());
    return *it->second;
  }
  std::vector<json> lists() { return paramsOf("video/list"); }
  // Keeps one category's requests apart from the others, because showing a page also makes the
  // next one and its request lands in the same list. A request without cate_id is read as "" and
  // so matches no real id.
  std::vector<json> listsOf(const std::string& cateID) {
    std::vector<json> out;
    for (auto& p : lists())
      if (p.value("cate_id", "") == cateID) out.push_back(p);
    return out;
  }
  // Null when page 0 has no cell at the moment or one of another class, so callers check the
  // result first.
  PXMWatchVideoViewCell* home(Watch& page) {
    return dynamic_cast<PXMWatchVideoViewCell*>(
        page.collectionView()->cellForItem(kit::IndexPath::forItem(0, 0)).get());
  }
  // The flags of the bar's entries, in order.
  static std::vector<bool> barStates(Watch& page) {
    // False marks the highlighted entry and true the others, so a bar of four with its first entry
    // lit reads false, true, true, true.
    std::vector<bool> out;
    for (const auto& entry : page.topView()->itemNames()) out.push_back(entry.state());
    return out;
  }
  // Where a sliding bar is drawn now: the top of its presentation.
  static double shownTop(kit::View* view) {
    // During a slide the drawn place can differ from the frame. The top is the centre minus half
    // the height: a bar 40 high with its centre at 127 has its top at 107.
    return view->presentationCenter().y - view->presentationBounds().height() / 2;
  }
  // The tag row and sort buttons above a category page's grid (on screen: the grid near its top).
  static PXMVideoSortReusableView* sortHeader(SortPage& sort) {
    // Null once the header has been scrolled away, which is why the paging test returns the grid
    // to -107 before it asks.
    return dynamic_cast<PXMVideoSortReusableView*>(
        sort.collectionView()
            ->supplementaryView(kit::kCollectionElementKindSectionHeader,
                                kit::IndexPath::forItem(0, 0))
            .get());
  }
};

TEST_F(WatchVideoPageTest, ItAsksForCategoriesSlidesAndColumnsAndShowsTheColumnHome) {
  Watch& page = open();
  auto sorts = paramsOf("video/cate-tag-list");
  ASSERT_EQ(sorts.size(), 1u);
  // Whole objects are compared, so an extra or a missing parameter fails as well. The id is the
  // number 0 here, while the list requests carry theirs as text.
  EXPECT_EQ(sorts[0], (json{{"cate_id", 0}}));
  auto slides = paramsOf("slideshow-list");
  ASSERT_EQ(slides.size(), 1u);
  EXPECT_EQ(slides[0],
            (json{{"show_type", "2"}, {"page_type", "2"}, {"show_item", "1"}, {"system", "2"}}));
  EXPECT_EQ(requestsOf("video/index-cate-list").size(), 1u);

  std::vector<std::string> names;
  for (const auto& category : page.topView()->topViewArr())
    names.push_back(category->cate_name().value_or(""));
  // The first entry belongs to the column home; the other three are the categories, in the order
  // of their pager pages.
  EXPECT_EQ(names, (std::vector<std::string>{"推荐", "3D电影", "全景视频", "VR专区"}));
  EXPECT_EQ(barStates(page), (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(page.collectionView()->numberOfItems(0), 4);
  // The bar starts at 64 and is 43 high, so it ends at 107. The same 107 is the home table's top
  // inset and, negated, the resting offset of a category grid, so a change of the bar's height
  // touches those too.
  EXPECT_EQ(page.topView()->frame(), (kit::Rect{0, 64, W(), 43}));
  EXPECT_FALSE(noNetworkShown(page));

  auto* cell = home(page);
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(cell->columModels().size(), 4u);
  ASSERT_EQ(cell->specialListModels().size(), 3u);
  // A column takes three sections, its kind row, its slide and its strip, so four columns make 4 *
  // 3 = 12. Column c starts at section 3 * c: section 0 is the first kind row and section 2 the
  // first strip.
  EXPECT_EQ(cell->tableView()->numberOfSections(), 12);
  EXPECT_EQ(cell->tableView()->contentInset().top, 107);
  EXPECT_TRUE(driver().containsText("全景视频"));
  EXPECT_TRUE(driver().containsText("航拍张家界：云海奇峰360°全景"));
  auto* kind = dynamic_cast<PXMVideoTypeViewCell*>(
      cell->tableView()->cellForRow(kit::IndexPath::forRow(0, 0)).get());
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->iconImage()->image(), kit::Image::named("video_icon_view"));
  auto* strip = dynamic_cast<PXMVideoTableCell*>(
      cell->tableView()->cellForRow(kit::IndexPath::forRow(0, 2)).get());
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->movieListView()->numberOfItems(0), 3);
  kit::testing::writeScreenSnapshot(*window_, "watch_video_home");

  // Showing the home made the first category's page, which asked for its first page.
  EXPECT_EQ(page.cachedViewController().count("cell_1"), 1u);
  EXPECT_EQ(listsOf("6").size(), 1u);
}

TEST_F(WatchVideoPageTest, TheBarAndThePagerKeepInStep) {
  Watch& page = open();
  // A tap on the bar shows its page at once and highlights exactly that entry.
  struct Tap {
    int entry;
    std::vector<bool> states;
  } taps[] = {
      {2, {true, true, false, true}},
      {0, {false, true, true, true}},
      {3, {true, true, true, false}},
      {1, {true, false, true, true}},
  };
  // The order 2, 0, 3, 1 jumps in both directions and over entries, so a highlight left behind on
  // an old entry would show up in the full list of flags.
  for (const Tap& t : taps) {
    SCOPED_TRACE(t.entry);
    auto cell = page.topView()->collectionView()->cellForItem(kit::IndexPath::forItem(t.entry, 0));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(driver().tap(cell.get()));
    // Read before the pump, when an animated scroll would still be short of its target.
    EXPECT_DOUBLE_EQ(page.collectionView()->contentOffset().x, t.entry * W()) << "no animation";
    driver().pump();
    EXPECT_EQ(barStates(page), t.states);
    EXPECT_EQ(page.topView()->getIndex(), t.entry);
  }

  // A swipe moves the highlight to the page nearest, a half page counting up.
  struct Offset {
    double pages;
    int64_t highlighted;
  } offsets[] = {{0.49, 0}, {0.5, 1}, {1.2, 1}, {2.5, 3}, {2.49, 2}};
  for (const Offset& o : offsets) {
    SCOPED_TRACE(o.pages);
    // No pump follows, so the bar has to react while the offset is being set. The highlighted page
    // is the floor of the offset plus a half: 0.49 gives 0, 0.5 gives 1, and 2.5 gives 3, where
    // rounding half to even would give 2.
    page.collectionView()->setContentOffset({o.pages * W(), 0}, false);
    EXPECT_EQ(page.topView()->getIndex(), o.highlighted);
    // Counts the false flags. Exactly one means that the new entry was lit and the old one
    // released.
    int noes = 0;
    for (bool state : barStates(page)) noes += state ? 0 : 1;
    EXPECT_EQ(noes, 1);
  }
}

TEST_F(WatchVideoPageTest, ShowingAPageMakesTheNextOneAndTheHeaderHoldsThePager) {
  Watch& page = open();
  // Pages are made one ahead. The home has made "cell_1", and "cell_2" must wait until page 1 is
  // shown; making it earlier would also send its request earlier.
  EXPECT_EQ(page.cachedViewController().count("cell_2"), 0u);
  SortPage& first = showPage(page, 1);
  EXPECT_EQ(page.cachedViewController().count("cell_2"), 1u);
  EXPECT_EQ(listsOf("7").size(), 1u) << "the next page asked for its first page";
  EXPECT_EQ(first.parentViewController(), &page);
  // This is the pager that the header's touches below lock and release.
  EXPECT_EQ(first.superCollectionView(), page.collectionView());

  // A finger on the tag row stops the pager; a tap on the bar lets it scroll again.
  auto header =
      std::dynamic_pointer_cast<PXMVideoSortReusableView>(first.collectionView()->supplementaryView(
          kit::kCollectionElementKindSectionHeader, kit::IndexPath::forItem(0, 0)));
  ASSERT_NE(header, nullptr);
  // The hit test itself does the switching, and no tap is delivered. A point 20 down lies on the
  // tag row and locks the pager, which leaves a sideways drag to the tags; a point 200 down is
  // past the row and frees it again.
  header->hitTest({20, 20}, nullptr);
  EXPECT_FALSE(page.collectionView()->isScrollEnabled());
  header->hitTest({20, 200}, nullptr);
  EXPECT_TRUE(page.collectionView()->isScrollEnabled());
  header->hitTest({20, 20}, nullptr);
  // The pager is locked once more and the lock is checked, or the tap on the bar would have
  // nothing to release.
  ASSERT_FALSE(page.collectionView()->isScrollEnabled());
  auto entry = page.topView()->collectionView()->cellForItem(kit::IndexPath::forItem(0, 0));
  ASSERT_TRUE(driver().tap(entry.get()));
  EXPECT_TRUE(page.collectionView()->isScrollEnabled());
}

TEST_F(WatchVideoPageTest, ACategoryPagesWithTextSortTypesAndATagStartsOver) {
  Watch& page = open();
  SortPage& vr = showPage(page, 3);
  auto sent = listsOf("8");
  ASSERT_EQ(sent.size(), 1u);
  // JSON tells 1 from "1", so this also fixes the types: ids and system are text, while page,
  // sort_type and start_position are numbers.
  EXPECT_EQ(sent[0], (json{{"cate_id", "8"},
                           {"page", 1},
                           {"sort_type", 1},
                           {"system", "2"},
                           {"tag_id", "0"},
                           {"start_position", 0}}));
  EXPECT_EQ(vr.verticalModels().size(), 3u);
  // pageIndex is the page to ask for next, not the one shown: 2 after page 1 has arrived.
  EXPECT_EQ(vr.pageIndex(), 2);
  kit::testing::writeScreenSnapshot(*window_, "watch_video_category");

  // The second sort order, then the footer: the footer's page carries the order as text.
  auto* header = sortHeader(vr);
  ASSERT_NE(header, nullptr);
  ASSERT_EQ(header->secondView()->sortButtons().size(), 2u);
  ASSERT_TRUE(driver().tap(header->secondView()->sortButtons()[1].get()));
  // Waits for the request itself before settling, since settling straight after the tap might find
  // no load under way yet.
  EXPECT_TRUE(driver().runUntil([&] { return listsOf("8").size() >= 2; }, 10));
  settleLoads();
  sent = listsOf("8");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["sort_type"], 2);
  EXPECT_EQ(sent[1]["page"], 1);
  pullFooter(*vr.collectionView());
  sent = listsOf("8");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2]["sort_type"], "2");
  EXPECT_EQ(sent[2]["page"], 2);
  EXPECT_EQ(sent[2].count("system"), 1u);
  // The index does not advance on an empty answer, so it still names the page that had nothing.
  EXPECT_EQ(vr.pageIndex(), 2) << "status 31: nothing more";

  // A tag: page 1 again, sort type 1, the tag's id, its name on the prompt bar.
  vr.collectionView()->setContentOffset({0, -107}, false);
  // Half a second is longer than the 0.35 that the sliding bars get in their own test, so a bar on
  // its way out has left before the tag is tapped.
  driver().advance(0.5);
  auto tag = header->secondView()->collectionView()->cellForItem(kit::IndexPath::forItem(2, 0));
  ASSERT_NE(tag, nullptr);
  ASSERT_TRUE(driver().tap(tag.get()));
  settleLoads();
  sent = listsOf("8");
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[3]["tag_id"], "12");
  EXPECT_EQ(sent[3]["page"], 1);
  // The tag also resets the order: 2 was chosen before it, and 1 is sent now.
  EXPECT_EQ(sent[3]["sort_type"], 1);
  EXPECT_EQ(vr.promptView()->sortLabel()->text(), "极限");
}

TEST_F(WatchVideoPageTest, PullingLoadsUntilStatus31) {
  Watch& page = open();
  SortPage& films = showPage(page, 1);
  // A full page holds 30 videos. Page 1 gives 30, page 2 brings the list to 60 and pageIndex to 3,
  // and the request for page 3 gets nothing, so the list stays at 60 and the footer stops.
  EXPECT_EQ(films.verticalModels().size(), 30u);
  pullFooter(*films.collectionView());
  EXPECT_EQ(films.verticalModels().size(), 60u);
  EXPECT_EQ(films.pageIndex(), 3);
  pullFooter(*films.collectionView());
  EXPECT_EQ(films.verticalModels().size(), 60u);
  EXPECT_EQ(films.refreshFooter()->state(), kit::RefreshState::NoMoreData);
  auto sent = listsOf("6");
  ASSERT_EQ(sent.size(), 3u);
  // The first page sends the order as a number and the footer's pages send it as text, so code
  // that builds these requests has to keep both forms.
  EXPECT_EQ(sent[0]["sort_type"], 1);
  EXPECT_EQ(sent[1]["sort_type"], "1");
  EXPECT_EQ(sent[2]["page"], 3);
  EXPECT_EQ(films.collectionView()->numberOfItems(0), 60);

  // A sort order's first page with videos makes the footer page again.
  films.collectionView()->setContentOffset({0, -107}, false);
  // Lets the header come back on screen before it is looked up.
  driver().pump();
  auto* header = sortHeader(films);
  ASSERT_NE(header, nullptr);
  ASSERT_TRUE(driver().tap(header->secondView()->sortButtons()[1].get()));
  EXPECT_TRUE(driver().runUntil([&] { return listsOf("6").size() >= 4; }, 10));
  settleLoads();
  // The new order replaces the 60 old videos with its own 30 instead of adding to them.
  EXPECT_EQ(films.verticalModels().size(), 30u);
  // The earlier NoMoreData has to be undone, because the next pull must fetch page 2 of the new
  // order.
  EXPECT_EQ(films.refreshFooter()->state(), kit::RefreshState::Idle);
  pullFooter(*films.collectionView());
  sent = listsOf("6");
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[4]["page"], 2);
  EXPECT_EQ(sent[4]["sort_type"], "2");
  EXPECT_EQ(films.verticalModels().size(), 60u);
}

TEST_F(WatchVideoPageTest, ThePromptBarAndTheFloatingHeaderSlideIn) {
  Watch& page = open();
  SortPage& vr = showPage(page, 3);
  kit::CollectionView* grid = vr.collectionView();
  // The grid rests at -107, with its content starting just under the bar that ends at 107.
  EXPECT_DOUBLE_EQ(grid->contentOffset().y, -107);
  EXPECT_FALSE(vr.promptOnScreen());
  // From rest at -107 this is 88 points of scrolling, the last offset checked without the prompt
  // bar. One point further brings it in, so the comparison with -19 is strict.
  grid->setContentOffset({0, -19}, false);
  EXPECT_FALSE(vr.promptOnScreen()) << "-19 is not past";
  grid->setContentOffset({0, -18}, false);
  ASSERT_TRUE(vr.promptOnScreen());
  // No time has passed yet, so this reads the start of the slide. After 0.35 seconds the bar has
  // come down 38 points to 107, the lower edge of the category bar.
  EXPECT_DOUBLE_EQ(shownTop(vr.promptView()), 69);
  driver().advance(0.35);
  EXPECT_DOUBLE_EQ(shownTop(vr.promptView()), 107);
  EXPECT_EQ(vr.promptView()->sortLabel()->text(), "推荐");

  // Its tap: the floating header drops from 27 to 107, the prompt bar leaves.
  ASSERT_TRUE(driver().tap(vr.promptView()));
  // The flag drops at once with the tap, whereas the prompt bar is checked to be off screen after
  // its slide of 0.35 seconds. The two must not be taken for the same state.
  EXPECT_FALSE(vr.showPrompt());
  ASSERT_TRUE(vr.headerOnScreen());
  EXPECT_DOUBLE_EQ(shownTop(vr.headerView()), 27);
  driver().advance(0.35);
  EXPECT_DOUBLE_EQ(shownTop(vr.headerView()), 107);
  EXPECT_FALSE(vr.promptOnScreen());
  // The floating header works on the page's own sort model, so both offer the same tags and
  // orders.
  EXPECT_EQ(vr.headerView()->secSortModel(), vr.sortModel());

  // A drag takes the header away; back at the top the prompt bar slides back out.
  vr.scrollViewWillBeginDragging(grid);
  // Checked without advancing time: a drag removes the header at once and returns its frame to 27,
  // ready for the next drop. showPrompt is true again, which allows the scroll to 10 below to
  // bring the prompt bar back.
  EXPECT_FALSE(vr.headerOnScreen());
  EXPECT_TRUE(vr.showPrompt());
  EXPECT_DOUBLE_EQ(vr.headerView()->frame().origin.y, 27);
  grid->setContentOffset({0, 10}, false);
  driver().advance(0.35);
  ASSERT_TRUE(vr.promptOnScreen());
  grid->setContentOffset({0, -107}, false);
  driver().advance(0.35);
  EXPECT_FALSE(vr.promptOnScreen());
  // Back at 69, where its next slide begins.
  EXPECT_DOUBLE_EQ(vr.promptView()->frame().origin.y, 69);
}

TEST_F(WatchVideoPageTest, PostersAndSlidesOpenTheVideoDetailPage) {
  Watch& page = open();
  auto* cell = home(page);
  ASSERT_NE(cell, nullptr);
  // A poster of the first column's strip.
  auto* strip = dynamic_cast<PXMVideoTableCell*>(
      cell->tableView()->cellForRow(kit::IndexPath::forRow(0, 2)).get());
  ASSERT_NE(strip, nullptr);
  auto poster = strip->movieListView()->cellForItem(kit::IndexPath::forItem(1, 0));
  ASSERT_NE(poster, nullptr);
  ASSERT_TRUE(driver().tap(poster.get()));
  // Gives the push animation time to finish, so that top() is the new page.
  driver().advance(1);
  auto* detail = dynamic_cast<PXMVideoDetailController*>(top());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->movieModel()->video_id(), "21");
  EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
  // The strip and the home cell found above are used again after this, so coming back must leave
  // the same cells in place.
  navigation_->popViewControllerAnimated(false);
  driver().pump();

  // The more button does nothing here.
  ASSERT_TRUE(driver().tap(strip->moreButton()));
  driver().advance(1);
  EXPECT_EQ(top(), &page);

  // The slide.
  auto* slide = dynamic_cast<PXMCenterViewCell*>(
      cell->tableView()->cellForRow(kit::IndexPath::forRow(0, 1)).get());
  ASSERT_NE(slide, nullptr);
  ASSERT_TRUE(driver().tap(slide->pictureView()));
  driver().advance(1);
  detail = dynamic_cast<PXMVideoDetailController*>(top());
  ASSERT_NE(detail, nullptr);
  // A slide hands its own record to the detail page, where a poster hands over a movie model, so
  // the page has to work from either.
  ASSERT_NE(detail->slideModel(), nullptr);
  EXPECT_EQ(detail->slideModel()->item_id(), "12");
  navigation_->popViewControllerAnimated(false);
  driver().pump();

  // A poster of a category's grid.
  SortPage& films = showPage(page, 1);
  auto gridPoster = films.collectionView()->cellForItem(kit::IndexPath::forItem(0, 0));
  ASSERT_NE(gridPoster, nullptr);
  ASSERT_FALSE(films.verticalModels().empty());
  // Copies the id before the tap so it can be compared after the push. The check for a non-empty
  // value keeps two absent ids from passing as a match.
  const auto firstVideo = films.verticalModels()[0]->video_id();
  ASSERT_TRUE(firstVideo && !firstVideo->empty());
  ASSERT_TRUE(driver().tap(gridPoster.get()));
  driver().advance(1);
  detail = dynamic_cast<PXMVideoDetailController*>(top());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->movieModel()->video_id(), firstVideo);
}

TEST_F(WatchVideoPageTest, AnyMissingListShowsTheNoNetworkViewWithoutPages) {
  // Lost answers, and lists the server has nothing in (status 31).
  const std::pair<const char*, sandbox::Reply> cases[] = {
      {"video/cate-tag-list", sandbox::Reply::drop()},
      {"slideshow-list", sandbox::Reply::drop()},
      {"video/index-cate-list", sandbox::Reply::drop()},
      {"slideshow-list", sandbox::Reply::envelope(31)},
      {"video/index-cate-list", sandbox::Reply::envelope(31)},
  };
  // Losing one of the three lists is enough to fail the page, whether the answer is dropped or
  // arrives with status 31. The cache has to be emptied in each round, or a list from the round
  // before could fill the gap.
  for (const auto& [path, reply] : cases) {
    SCOPED_TRACE(path);
    // The lists of the last round wait in the response cache.
    RQCache::shareCache().removeAllObjects();
    // One scripted reply serves the first request; the retry then gets the sandbox's usual answer.
    sandbox()->script(path, {reply});
    Watch& page = open();
    EXPECT_TRUE(noNetworkShown(page));
    // Neither pager items nor category pages may be built from an incomplete set of lists.
    EXPECT_EQ(page.collectionView()->numberOfItems(0), 0);
    EXPECT_TRUE(page.cachedViewController().empty());
    // The retry asks again and shows the pages.
    ASSERT_TRUE(tapRetry(page));
    EXPECT_TRUE(driver().runUntil([&] { return !page.topView()->topViewArr().empty(); }, 10));
    settleLoads();
    EXPECT_EQ(page.collectionView()->numberOfItems(0), 4);
    // Popped so that the next round opens a page of its own.
    navigation_->popViewControllerAnimated(false);
    driver().pump();
  }
}

TEST_F(WatchVideoPageTest, ADroppedCategoryPageOffersARetryOverAnEmptyGrid) {
  Watch& page = open();
  SortPage& films = showPage(page, 1);
  ASSERT_EQ(films.verticalModels().size(), 30u);
  // A sort order whose answer is lost: the old posters go, the grid shows none. No answer of
  // it may come from the answer cache (one stored late by an earlier page would).
  std::atomic<bool> emptied{false};
  // The clearing reports back through a callback, possibly from another thread, hence the atomic
  // flag and the wait. Tapping before it is done could let a cached answer take the place of the
  // dropped one.
  RQCache::shareCache().removeAllObjects(nullptr, [&](bool) { emptied = true; });
  ASSERT_TRUE(driver().runUntil([&] { return emptied.load(); }, 10));
  sandbox()->script("video/list", {sandbox::Reply::drop()});
  auto* header = sortHeader(films);
  ASSERT_NE(header, nullptr);
  ASSERT_TRUE(driver().tap(header->secondView()->sortButtons()[1].get()));
  settleLoads();
  // The old posters must not stay under the newly chosen order when its answer is lost.
  EXPECT_TRUE(films.verticalModels().empty());
  EXPECT_EQ(films.collectionView()->numberOfItems(0), 0);
  // Here the view sits in loadingView, which covers the area below the sort buttons, and not over
  // the page itself.
  ASSERT_TRUE(noNetworkShown(*films.loadingView()));
  ASSERT_TRUE(tapRetry(*films.loadingView()));
  settleLoads();
  // A busy machine may show the retried page after the first settle.
  EXPECT_TRUE(driver().runUntil([&] { return films.verticalModels().size() == 30u; }, 10));
  // The retry repeats the chosen order instead of falling back to 1, and sends it as a number
  // because it asks for a first page; the footer's page after it sends "2" as text.
  EXPECT_EQ(listsOf("6").back()["sort_type"], 2);
  EXPECT_EQ(films.collectionView()->numberOfItems(0), 30);
  // The retried first page pages on as any other.
  settleLoads();
  pullFooter(*films.collectionView());
  EXPECT_EQ(films.verticalModels().size(), 60u);
  EXPECT_EQ(listsOf("6").back()["page"], 2);
  EXPECT_EQ(listsOf("6").back()["sort_type"], "2");
}

// A category without an id has nothing to ask for: the no-network view covers the whole page
// (not only the area below the sort buttons), nothing is asked, nor by its retry.
TEST_F(WatchVideoPageTest, ACategoryWithoutAnIdShowsTheNoNetworkViewOverThePage) {
  auto category = PXMMovieSortModel::analysisSortArray(
      json::array({json{{"cate_name", "3D电影"},
                        {"sort_types", json::array({json{{"id", "1"}, {"name", "最新"}}})},
                        {"tags", json::array({json{{"id", "11"}, {"name", "风景"}}})}}}));
  // The test depends on the id being absent altogether, since the page decides by it whether to
  // ask at all.
  ASSERT_FALSE(category.back()->cate_id());
  auto sort = kit::make<SortPage>();
  sort->setSortModel(category.back());
  SortPage& page = push(sort, [](SortPage& p) { return noNetworkShown(p); });
  EXPECT_TRUE(noNetworkShown(page));
  // The inner loading view is not attached anywhere, so the no-network view found above belongs to
  // the page itself.
  EXPECT_EQ(page.loadingView()->superview(), nullptr);
  EXPECT_TRUE(lists().empty());
  ASSERT_TRUE(tapRetry(page));
  settleLoads();
  EXPECT_TRUE(noNetworkShown(page));
  // The retry has no id to send either, so it ends in the same view and the request list is still
  // empty.
  EXPECT_TRUE(lists().empty());
  EXPECT_EQ(page.collectionView()->numberOfItems(0), 0);
}

// --- Tables of the cells -------------------------------------------------------------------

TEST_F(WatchVideoPageTest, ColumnKindsChooseTheirIconAndDescription) {
  auto cell = PXMVideoTypeViewCell::loadFromNib();
  // Walks the cell's own table, so a new kind is covered without a change here. The index 5 used
  // further down must still name the last entry, whose description the loop leaves behind.
  for (const auto& kind : PXMVideoTypeViewCell::kKinds) {
    SCOPED_TRACE(kind.name);
    auto column = PXMMovieColumModel::fromJson({{"cate_name", kind.name}});
    cell->setColumModel(column);
    EXPECT_EQ(cell->iconImage()->image(), kit::Image::named(kind.icon));
    // Two missing pictures would compare equal in the check before, so the picture is also
    // required to exist.
    EXPECT_NE(kit::Image::named(kind.icon), nullptr) << "the icon is in the bundle";
    EXPECT_EQ(cell->commit()->text(), kind.description);
  }
  // Another name: no icon, the last description stays.
  cell->setColumModel(PXMMovieColumModel::fromJson({{"cate_name", "VR专区"}}));
  EXPECT_EQ(cell->iconImage()->image(), nullptr);
  EXPECT_EQ(cell->commit()->text(), PXMVideoTypeViewCell::kKinds[5].description);
  EXPECT_EQ(PXMVideoTypeViewCell::height(), 70);
  // On a screen 375 wide the picture is 355 by 176, which makes the row 176 + 54 = 230 high.
  EXPECT_DOUBLE_EQ(PXMCenterViewCell::height(), (W() - 20) * 176 / 355 + 54);
  const double w = (W() - 40) / 3;
  // On the same 375 a poster is 335 / 3 = 111.67 wide and about 160.64 high; with the 92.5 of
  // fixed parts the strip's row comes to about 253.14.
  EXPECT_DOUBLE_EQ(PXMVideoTableCell::height(), w / 0.6951219512195121 + 40 + 41.5 + 10 + 1);
}

TEST_F(WatchVideoPageTest, ThreeColumnsAndOneSlideShowThatSlideThreeTimes) {
  auto cell = std::make_shared<PXMWatchVideoViewCell>(kit::Rect{0, 0, W(), 667});
  auto slide = PXMSlideShowListModel::fromJson({{"title", "唯一的推荐"}});
  PXMWatchVideoViewCell::Columns columns;
  for (const char* name : {"全景视频", "3D动画", "3D大片"})
    columns.push_back(PXMMovieColumModel::fromJson({{"cate_name", name}}));
  cell->setWatchDataSource(columns, {slide});
  kit::TableView* table = cell->tableView();
  // Three sections for each of the three columns; the lone slide does not reduce the count.
  ASSERT_EQ(table->numberOfSections(), 9);
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    // With fewer slides than columns the same record is handed out again, so no column is left
    // without one.
    EXPECT_EQ(cell->slideForColumn(size_t(c)), slide);
    // Sections 0, 3 and 6 are the kind rows. They have a gap of 10 above them except at the very
    // top, a slide follows its kind row with practically no gap, and a strip again has 10.
    EXPECT_DOUBLE_EQ(cell->heightForHeader(table, 3 * c), c == 0 ? 0.001 : 10);
    EXPECT_DOUBLE_EQ(cell->heightForHeader(table, 3 * c + 1), 0.001);
    EXPECT_DOUBLE_EQ(cell->heightForHeader(table, 3 * c + 2), 10);
    EXPECT_DOUBLE_EQ(cell->heightForRow(table, kit::IndexPath::forRow(0, 3 * c)), 70);
  }
}

TEST_F(WatchVideoPageTest, PosterSizesAndTheirBadgeAndNameRules) {
  const kit::Size item = SortPage::itemSize();
  // Three posters share the width after 36 points of gaps: at 375 that is 339 / 3 = 113 wide and
  // about 162.56 + 40 = 202.56 high.
  const double w = (W() - 36) / 3;
  EXPECT_DOUBLE_EQ(item.width, w);
  EXPECT_DOUBLE_EQ(item.height, w / 0.6951219512195121 + 40);

  // Types 2, 9 and 12 give the 3D badge, 6 and 8 the 360 one, 0 and 1 none. This is not the rule
  // of the RQVideoVerticalListCell tile, where 9 shows nothing. Definitions 1 to 3 have a badge; 0
  // and 4 hide it. A long name removes the type badge but leaves the definition badge alone.
  struct Case {
    const char* name;
    int video_type;
    int definition;
    const char* typeImage;        // none: hidden
    const char* definitionImage;  // none: hidden
  } cases[] = {
      {"西湖", 0, 1, nullptr, "vedio_icon_hd"},
      {"西湖", 1, 2, nullptr, "vedio_icon_1080"},
      {"西湖", 2, 3, "vedio_icon_3d", "vedio_icon_2k"},
      {"西湖", 6, 0, "vedio_icon_360", nullptr},
      {"西湖", 8, 4, "vedio_icon_360", nullptr},
      {"西湖", 9, 2, "vedio_icon_3d", "vedio_icon_1080"},
      {"西湖", 12, 2, "vedio_icon_3d", "vedio_icon_1080"},
      // Too long to leave the badge room: no badge, the name takes the whole width.
      {"喜马拉雅之巅：珠峰大本营全景", 6, 2, nullptr, "vedio_icon_1080"},
  };
  auto grid = std::make_shared<PXMVideoVerticalListCell>(kit::Rect{0, 0, item.width, item.height});
  auto strip = std::make_shared<PXMVideoCollectionViewCell>(
      kit::Rect{0, 0, PXMVideoTableCell::posterWidth(), PXMVideoTableCell::stripHeight()});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.video_type));
    // Grid and strip cells share a base class, so one set of checks covers both, although their
    // sizes and name widths differ.
    for (PXMVideoPosterCell* cell : {static_cast<PXMVideoPosterCell*>(grid.get()),
                                     static_cast<PXMVideoPosterCell*>(strip.get())}) {
      // The cell shows a badge-free video first: a later badge must come back.
      cell->setModel(
          PXMMovieModel::fromJson({{"name", "x"}, {"video_type", 0}, {"definition", 0}}));
      cell->setModel(PXMMovieModel::fromJson({{"name", c.name},
                                              {"video_type", c.video_type},
                                              {"definition", c.definition},
                                              {"rating", "8.25"}}));
      cell->layoutIfNeeded();
      EXPECT_EQ(cell->typeImageView()->isHidden(), c.typeImage == nullptr);
      if (c.typeImage) {
        EXPECT_EQ(cell->typeImageView()->image(), kit::Image::named(c.typeImage));
      }
      EXPECT_EQ(cell->definitionImageView()->isHidden(), c.definitionImage == nullptr);
      if (c.definitionImage) {
        EXPECT_EQ(cell->definitionImageView()->image(), kit::Image::named(c.definitionImage));
      }
      // 8.25 is exact in binary and therefore a true tie. "8.2" shows that it goes to the even
      // digit, where rounding half up would give "8.3".
      EXPECT_EQ(cell->videoScoreLabel()->text(), "8.2");
    }
  }
  // The name rule: the grid measures the cell, the strip one poster's width.
  const double nameWidth = PXMVideoPosterCell::nameTextWidth("西湖");
  grid->setModel(PXMMovieModel::fromJson({{"name", "西湖"}, {"video_type", 2}}));
  // A name with room to spare takes its text width plus 6, which leaves the rest of the line to
  // the badge.
  EXPECT_DOUBLE_EQ(grid->nameWidthContains(), nameWidth + 6);
  grid->setModel(
      PXMMovieModel::fromJson({{"name", "喜马拉雅之巅：珠峰大本营全景"}, {"video_type", 2}}));
  // A name too long for that is capped at the full cell width instead of its text width plus 6.
  EXPECT_DOUBLE_EQ(grid->nameWidthContains(), item.width);
  strip->setModel(
      PXMMovieModel::fromJson({{"name", "喜马拉雅之巅：珠峰大本营全景"}, {"video_type", 2}}));
  // The strip caps the name at the width of one of its posters, (375 - 40) / 3 = 111.67 on a
  // screen 375 wide, where the grid's cap would be 113.
  EXPECT_DOUBLE_EQ(strip->nameWidthContains(), (W() - 40) / 3);
}

}  // namespace
