// A home section's item grid against the sandbox: the videos and the topics of a section
// (pictured), what the requests carry page after page, where tiles lead and what they hand on,
// and a section without id.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/RQBrandCollectionViewCell.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/CollectionView.h"
#include "records/PXMMovieModel.h"
#include "records/RQTopicBrandModel.h"
#include "records/RQTopicModel.h"
#include "tests/topics/TopicPagesTestSupport.h"
#include "topics/RQBrandTemplateTwoViewController.h"
#include "topics/RQBrandViewController.h"
#include "topics/RQTopicCustomViewController.h"

namespace {

using namespace topic_test;
using Grid = RQBrandViewController;
using kit::IndexPath;

// Fixture for a section's grid. openGrid() has to come first, since tile() and tapTile() work on
// grid_; opening a second grid in one test redirects them to it.
class BrandGridTest : public TopicPagesTest {
 protected:
  // A section holding `held` videos, opened as the hand-picked home opens it.
  Grid& openGrid(int64_t pageType, std::optional<std::string> topicId, int held = 4,
                 int64_t cellType = 0) {
    json section = {{"title", pageType == 1 ? "品牌专区" : "全景大片"}, {"type", 1}};
    if (topicId) section["topic_id"] = *topicId;
    json videos = json::array();
    // The section's own videos matter by their number: the requests for videos are expected to
    // carry that count as start_position. Their ids, 900 and up, are not looked for among the
    // tiles.
    for (int i = 0; i < held; ++i) videos.push_back({{"video_id", std::to_string(900 + i)}});
    section["videos"] = videos;
    auto model = RQTopicModel::fromJson(section);
    grid_ = Grid::brandVCWithModel(model);
    // Page type, cell type and title are set before the page is opened, because the first load and
    // layout already depend on them; the page type decides which request is sent.
    grid_->setPageType(pageType);
    grid_->setCellType(cellType);
    grid_->setShowTitle(model->title());
    open(grid_);
    waitForLoad(*grid_);
    return *grid_;
  }
  // Scrolls the tile to the middle and waits before asking for its cell, so the grid's offset
  // changes with each call. Gives null when there is no cell or it is of another class, which
  // callers have to check.
  RQBrandCollectionViewCell* tile(int item) {
    grid_->collectionView()->scrollToItem(
        IndexPath::forItem(item, 0), kit::CollectionViewScrollPosition::CenteredVertically, false);
    settleLoads(0.5);
    return dynamic_cast<RQBrandCollectionViewCell*>(
        grid_->collectionView()->cellForItem(IndexPath::forItem(item, 0)).get());
  }
  // A failed ASSERT leaves only this helper and not the test that called it, so the test runs on
  // and its pushedPage check is the next to fail.
  void tapTile(int item) {
    RQBrandCollectionViewCell* cell = tile(item);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->clickBlock());
    cell->clickBlock()(cell->model(), cell->topicType());
  }

  std::shared_ptr<Grid> grid_;
};

TEST_F(BrandGridTest, TheVideosOfASectionPageByPageWithTheSectionsCountAsStart) {
  Grid& grid = openGrid(6, "1", 4, 7);
  ASSERT_FALSE(noNetworkShown(grid));
  EXPECT_EQ(grid.title(), "全景大片");
  // Only the three videos of the first answer are shown; the four the section came with are not
  // put in the grid.
  EXPECT_EQ(grid.collectionView()->numberOfItems(0), 3);
  RQBrandCollectionViewCell* first = tile(0);
  ASSERT_NE(first, nullptr);
  // The tile's cell type is not the 7 given to the page: that number goes into the height ratio
  // checked below, while the cell itself is of type 2.
  EXPECT_EQ(first->cellType(), 2);
  EXPECT_EQ(first->topicType(), 1);
  // (375 - 0.5) / 2 - 0.25 = 187, so two tiles fit side by side with a narrow gap.
  const double w = (375 - 0.5) / 2 - 0.25;
  auto frame = grid.collectionView()->layoutAttributesForItem(IndexPath::forItem(0, 0))->frame;
  EXPECT_NEAR(frame.width(), w, 1e-9);
  EXPECT_NEAR(frame.height(),
              w * RQBrandCollectionViewCell::brandSmallTypeCellScaleWithBootomViewWithTypicType(7),
              1e-9);
  EXPECT_NEAR(frame.minY(), 7, 1e-9);
  kit::testing::writeScreenSnapshot(*window_, "section_grid_videos");

  pullFooter(*grid.collectionView());
  // 3 tiles from page 1 and 4 from page 2.
  EXPECT_EQ(grid.collectionView()->numberOfItems(0), 7);
  // The video path answers its end with status 31: the paging ends there as on an empty page,
  // the tiles stay, and a further pull asks for nothing.
  pullFooter(*grid.collectionView());
  EXPECT_EQ(grid.collectionView()->numberOfItems(0), 7);
  EXPECT_EQ(grid.collectionView()->refreshFooter()->state(), kit::RefreshState::NoMoreData);
  // Two more pulls after the end; the count of 3 requests below covers pages 1 and 2 and the one
  // that was answered with the end.
  pullFooter(*grid.collectionView());
  pullFooter(*grid.collectionView());
  EXPECT_EQ(grid.collectionView()->refreshFooter()->state(), kit::RefreshState::NoMoreData);
  auto pages = paramsOf("topic/item_list");
  ASSERT_EQ(pages.size(), 3u);
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pages[i]["page"], int(i + 1));
    EXPECT_EQ(pages[i]["topic_id"], "1");
    EXPECT_EQ(pages[i]["type"], 1);
    // The start position stays at the section's count of 4 on every page; it does not grow with
    // the tiles loaded, as the page number alone moves the list on.
    EXPECT_EQ(pages[i]["start_position"], 4);
  }
}

TEST_F(BrandGridTest, AVideoTileOpensItsPageAndHandsOnTheVideosAfterIt) {
  // Page type 7 loads videos just as 6 does in the test above.
  Grid& grid = openGrid(7, "1");
  ASSERT_EQ(grid.dataSources().size(), 3u);
  struct Case {
    int item;
    std::vector<std::string> handed;
  };
  // The first and the last tile are both expected to lead to one request carrying "23,15".
  for (const Case& c : {Case{0, {"23,15"}}, Case{2, {"23,15"}}}) {
    SCOPED_TRACE(c.item);
    tapTile(c.item);
    auto* detail = pushedPage<PXMVideoDetailController>();
    ASSERT_NE(detail, nullptr);
    // The grid keeps videos and topics in one variant list; std::get throws if the entry is not a
    // video. Shared pointers are compared, so the detail page must hold the very same record and
    // not an equal one.
    EXPECT_EQ(detail->movieModel(),
              std::get<std::shared_ptr<PXMMovieModel>>(grid.dataSources()[size_t(c.item)]));
    EXPECT_EQ(continuePlayRequests(), c.handed);
    popTo(grid_.get());
  }
}

TEST_F(BrandGridTest, TheTopicsOfASectionOpenTheirTemplatesPage) {
  // Page type 1 makes the entries topics, loaded from topic/brand_topics instead of
  // topic/item_list. The section holds no videos here.
  Grid& grid = openGrid(1, "6", 0);
  ASSERT_EQ(grid.collectionView()->numberOfItems(0), 2);
  EXPECT_EQ(tile(0)->cellType(), 3);
  EXPECT_EQ(tile(0)->topicType(), 6);
  EXPECT_TRUE(paramsOf("topic/item_list").empty());
  for (const auto& p : paramsOf("topic/brand_topics")) {
    EXPECT_EQ(p["topic_id"], "6");
    // The key must be absent, not merely 0: the start position belongs to the video request only.
    EXPECT_FALSE(p.contains("start_position"));
  }
  kit::testing::writeScreenSnapshot(*window_, "section_grid_topics");
  // The topics path answers its end as an empty page: no more, and a pull then sends nothing.
  pullFooter(*grid.collectionView());
  EXPECT_EQ(grid.collectionView()->numberOfItems(0), 4);
  pullFooter(*grid.collectionView());
  EXPECT_EQ(grid.collectionView()->refreshFooter()->state(), kit::RefreshState::NoMoreData);
  // The count is taken after the end was reached and compared with itself, so the check does not
  // depend on how many requests came before.
  const size_t asked = paramsOf("topic/brand_topics").size();
  pullFooter(*grid.collectionView());
  EXPECT_EQ(paramsOf("topic/brand_topics").size(), asked);
  // A first page loaded again pages on from page 2.
  grid.loadData();
  settleLoads(0.5);
  EXPECT_EQ(grid.collectionView()->refreshFooter()->state(), kit::RefreshState::Idle);
  pullFooter(*grid.collectionView());
  // Four again, 2 from the reloaded first page and 2 from page 2. Had the reload appended to the
  // old tiles there would be more.
  EXPECT_EQ(grid.collectionView()->numberOfItems(0), 4);
  // The index names the next page to ask for: page 1 and page 2 are in, so it is 3.
  EXPECT_EQ(grid.pageIndex(), 3);

  // "1" opens template one, "2" template two; another value nothing.
  tapTile(0);
  auto* one = pushedPage<RQTopicCustomViewController>();
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->brandType(), 1);
  EXPECT_EQ(one->title(), "星际VR");
  popTo(grid_.get());
  tapTile(1);
  auto* two = pushedPage<RQBrandTemplateTwoViewController>();
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->title(), "极光影像");
  popTo(grid_.get());
  auto other = RQTopicBrandModel::fromJson({{"template_type", "3"}, {"topic_id", "30"}});
  RQBrandCollectionViewCell* cell = tile(0);
  // The first tile's block is given a record that is not its own, so the outcome depends on the
  // record passed in and not on the tile.
  cell->clickBlock()(std::any(other), 6);
  // A second is enough for a page wrongly pushed to arrive on top before the check.
  driver().advance(1);
  EXPECT_EQ(top<Grid>(), grid_.get());
}

TEST_F(BrandGridTest, ASectionWithoutIdShowsTheNoNetworkViewAndAsksNothing) {
  Grid& grid = openGrid(6, std::nullopt);
  EXPECT_TRUE(noNetworkShown(grid));
  // Without an id there is nothing to page through, so the grid gets no footer at all and the
  // retry leaves the page as it was.
  EXPECT_EQ(grid.collectionView()->refreshFooter(), nullptr);
  retry(grid);
  EXPECT_TRUE(noNetworkShown(grid));
  EXPECT_TRUE(requestsOf("topic/item_list").empty());

  // A failed first page: the no-network view, and its retry loads.
  sandbox()->script("topic/brand_topics", {sandbox::Reply::drop()});
  // Page type 1 again, because the dropped reply is scripted for the topics request. The retry
  // gets the usual answer and its two topics.
  Grid& failed = openGrid(1, "6", 0);
  EXPECT_TRUE(noNetworkShown(failed));
  retry(failed);
  EXPECT_FALSE(noNetworkShown(failed));
  EXPECT_EQ(failed.collectionView()->numberOfItems(0), 2);
}

}  // namespace
