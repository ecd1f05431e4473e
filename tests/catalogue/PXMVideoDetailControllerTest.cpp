// The video detail page against the sandbox: what it asks for and shows (pictured), its
// sections and their sizes, the header picture and bar picture following the scroll, a record
// without ids, related videos and the back action over a run of pages. The failed and deleted
// states are in DetailPagesSharedTest.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/PXMDetailSectionHeaderView.h"
#include "app/controls/PXMStarRateView.h"
#include "app/controls/PXMDetailSectionHeaderView.h"
#include "app/feedback/PXMNoNetworkView.h"
#include "catalogue/PXMDetailTableViewCell.h"
#include "catalogue/PXMLinkMoreTableViewCell.h"
#include "catalogue/PXMVideoDetailHeader.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "records/IntputWordsModel.h"
#include "records/PXMCollectionModel.h"
#include "records/PXMMovieDetailModel.h"
#include "records/PXMMovieHistoryModel.h"
#include "records/PXMSendCommentModel.h"
#include "records/PXMSlideShowListModel.h"
#include "tests/catalogue/VideoDetailTestSupport.h"

namespace {

using namespace detail_test;
using Page = PXMVideoDetailController;

// Drives real detail pages through the fixture's open(), which pushes a page, waits for its load
// and hands back a reference. The tests then compare what the sandbox recorded with what the
// labels, pictures and table show. The comments are asked for while the page loads, so a reply for
// "comment/list" has to be set before open(). Recorded requests add up over a test, which is why
// later pages are checked at index 1 or at the back of the list. Section sizes are read by calling
// the page's table methods directly, so they need no scrolling or layout.
TEST_F(VideoDetailTest, ShowsVideoTwelveFromTopToBottomAndIsPictured) {
  sandbox()->setReply("comment/list", sandbox::Reply::envelope(1, comments(15)));
  Page& page = open("12");

  auto details = paramsOf("video/detail");
  // Stops the test here if the count is off, because the next lines index the first entry.
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0]["cate_id"], "1");
  EXPECT_EQ(details[0]["video_id"], "12");
  auto lists = paramsOf("comment/list");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["type"], "1");
  EXPECT_EQ(lists[0]["item_id"], "12");
  // The page number goes out as a number, while the ids and the type above are strings.
  EXPECT_EQ(lists[0]["page"], 1);

  // The header.
  EXPECT_EQ(page.movieNameLabel()->text(), "航拍张家界：云海奇峰360°全景");
  EXPECT_EQ(page.movieScoreLabel()->text(), "8.6");
  // The stars drop the fraction of the score: 8.6 gives 8 of 10, so 0.8. Rounding would give 0.9.
  EXPECT_DOUBLE_EQ(page.scroeStarView()->scorePercent(), 0.8);
  EXPECT_FALSE(page.scroeStarView()->isUserInteractionEnabled());
  EXPECT_EQ(page.moviePlayTimeLabel()->text(), "12.6万次播放");
  ASSERT_NE(page.definitionImageView(), nullptr);
  EXPECT_EQ(page.definitionImageView()->image(), kit::Image::named("vedio_icon_1080"));
  EXPECT_NE(page.movieIconView()->image(), kit::Image::named("landHolder")) << "the poster arrived";
  ASSERT_NE(page.headBlurImageIcon()->image(), nullptr);
  // One of the five backgrounds, resized to the header and blurred, here and in the bar.
  EXPECT_NEAR(page.headBlurImageIcon()->image()->size().height, 195, 0.5);
  // The bar shares the header's picture. A second random pick for the bar would make the two
  // differ.
  EXPECT_EQ(page.blurImageView()->image(), page.headBlurImageIcon()->image());
  EXPECT_NEAR(page.tableHeadView()->frame().height(), 195, 1e-9);
  EXPECT_TRUE(driver().containsText("详情"));
  EXPECT_TRUE(driver().isVisible(page.enshrineButton()));
  EXPECT_TRUE(driver().isVisible(page.downloadBtn()));
  EXPECT_TRUE(page.downloadBtn()->isEnabled());
  EXPECT_DOUBLE_EQ(page.blurImageView()->alpha(), 0);

  // The sections.
  kit::TableView* table = page.tableView();
  ASSERT_EQ(table->numberOfSections(), 3);
  EXPECT_EQ(table->numberOfRows(0), 1);
  EXPECT_EQ(table->numberOfRows(1), 1);
  // One entry row and ten comments, although the sandbox answered with fifteen.
  EXPECT_EQ(table->numberOfRows(2), 11);
  EXPECT_TRUE(driver().containsText("简介"));
  EXPECT_TRUE(driver().containsText("相关"));
  EXPECT_TRUE(driver().containsText("年代：2017年"));
  EXPECT_TRUE(driver().containsText("评论"));
  EXPECT_TRUE(driver().containsText("326条评论"));
  kit::testing::writeScreenSnapshot(*window_, "video_detail_top");

  // Scrolled to the end: the comments, and the bar picture opaque.
  table->scrollToRow(kit::IndexPath::forRow(10, 2), kit::TableViewScrollPosition::Bottom, false);
  settleLoads();
  EXPECT_TRUE(driver().containsText("第10条评论：云海真美"));
  EXPECT_FALSE(driver().containsText("第11条评论：云海真美")) << "ten comments at most";
  EXPECT_DOUBLE_EQ(page.blurImageView()->alpha(), 1);
  kit::testing::writeScreenSnapshot(*window_, "video_detail_scrolled");
}

TEST_F(VideoDetailTest, CommentRowsFollowTheComments) {
  struct Case {
    int comments;
    int rows;
    bool emptyRow;
  };
  // No comments: the entry row and a placeholder row, 2. One comment: the entry row and the
  // comment, also 2. Fifteen: 1 + 10 = 11. The first two cases have equal row counts, so the
  // height of row 1 has to tell them apart.
  const Case cases[] = {{0, 2, true}, {1, 2, false}, {15, 11, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comments);
    // The same video is opened in each case with a different list, so the rows can follow nothing
    // but this reply.
    sandbox()->setReply("comment/list", sandbox::Reply::envelope(1, comments(c.comments)));
    Page& page = open("12");
    ASSERT_EQ(page.tableView()->numberOfSections(), 3);
    EXPECT_EQ(page.tableView()->numberOfRows(2), c.rows);
    const double w = kit::Screen::main().bounds().width();
    // On a screen 375 wide this is 68 for the entry row, whatever the number of comments. The
    // factor is a rounded 68 / 375, hence the tolerance of 1e-5.
    EXPECT_NEAR(
        page.detailTableViewHeightForRowAtIndexPath(page.tableView(), kit::IndexPath::forRow(0, 2)),
        0.18133333 * w, 1e-5);
    const double second =
        page.detailTableViewHeightForRowAtIndexPath(page.tableView(), kit::IndexPath::forRow(1, 2));
    // The placeholder has a fixed share of the width, 180 on a screen 375 wide, while a real
    // comment is measured from its content.
    if (c.emptyRow)
      EXPECT_NEAR(second, 0.48 * w, 1e-9);
    else
      EXPECT_EQ(second, kit::TableView::automaticDimension);
    // Takes this page off the stack before the next case opens its own. The reference above must
    // not be used once open() has replaced the page the fixture holds.
    navigation_->popViewControllerAnimated(false);
    driver().pump();
  }
}

TEST_F(VideoDetailTest, SectionSizesAtBothScreenWidths) {
  sandbox()->setReply("comment/list", sandbox::Reply::envelope(1, comments(3)));
  Page& page = open("12");
  kit::TableView* table = page.tableView();
  struct Case {
    const char* model;
    double width;
  };
  // The page stays open while the device model changes, so the heights have to be worked out from
  // the screen width at the time of the call. A width remembered from loading would fail the
  // second case.
  for (const Case& c : {Case{"iPhone7,2", 375}, Case{"iPhone7,1", 414}}) {
    SCOPED_TRACE(c.model);
    ASSERT_TRUE(kit::Device::current().setModelIdentifier(c.model));
    const double w = c.width;
    EXPECT_NEAR(page.detailTableViewHeightForHeaderInSection(table, 0), w * 0.12, 1e-5);
    // At 414 this comes to 38.64, against 35 at 375. The width is a double, so the division keeps
    // its fraction.
    EXPECT_NEAR(page.detailTableViewHeightForHeaderInSection(table, 1), w * 35 / 375, 1e-5);
    EXPECT_NEAR(page.detailTableViewHeightForHeaderInSection(table, 2), w * 35 / 375, 1e-5);
    EXPECT_NEAR(page.detailTableViewHeightForFooterInSection(table, 0), w * 10 / 375, 1e-5);
    EXPECT_NEAR(page.detailTableViewHeightForFooterInSection(table, 1), w * 10 / 375, 1e-5);
    // The last footer does not scale with the screen, unlike the two before it.
    EXPECT_DOUBLE_EQ(page.detailTableViewHeightForFooterInSection(table, 2), 0.01);
  }
  ASSERT_TRUE(kit::Device::current().setModelIdentifier("iPhone7,2"));
  // Plain numbers this time, so a mistake shared by the formulas above would still show: 0.12 ×
  // 375 = 45.
  EXPECT_NEAR(page.detailTableViewHeightForHeaderInSection(table, 0), 45, 1e-5);
  EXPECT_NEAR(page.detailTableViewHeightForHeaderInSection(table, 1), 35, 1e-5);
}

TEST_F(VideoDetailTest, AVideoWithoutRelatedVideosOrBadgeHidesThem) {
  Page& page = open("18");
  kit::TableView* table = page.tableView();
  // The related section is still counted when it has nothing to show. It is collapsed by its
  // heights, which keeps the comments at section index 2.
  ASSERT_EQ(table->numberOfSections(), 3);
  EXPECT_DOUBLE_EQ(page.detailTableViewHeightForHeaderInSection(table, 1), 0.01);
  EXPECT_DOUBLE_EQ(page.detailTableViewHeightForRowAtIndexPath(table, kit::IndexPath::forRow(0, 1)),
                   0.01);
  // The gap below the summary collapses too, otherwise an empty band would remain where the
  // related videos would be.
  EXPECT_DOUBLE_EQ(page.detailTableViewHeightForFooterInSection(table, 0), 0.01);
  EXPECT_EQ(page.definitionImageView(), nullptr) << "the badge left the header";
  EXPECT_FALSE(driver().containsText("相关"));
  EXPECT_TRUE(driver().containsText("片长：0分钟"));
}

TEST_F(VideoDetailTest, BadgeAndStarsFollowTheRecord) {
  Page& page = open("12");
  struct Case {
    const char* definition;
    const char* badge;  // null: no badge view
  };
  // The order matters: the first three cases swap the picture of a badge that is already there,
  // and the last one takes the badge away.
  const Case cases[] = {
      {"1", "vedio_icon_hd"}, {"2", "vedio_icon_1080"}, {"3", "vedio_icon_2k"}, {"0", nullptr}};
  for (const Case& c : cases) {
    auto record = PXMMovieDetailModel::fromJson(
        {{"name", "测试"}, {"rating", "7.9"}, {"definition", c.definition}});
    // Nothing is pumped or awaited afterwards, so the setter itself has to bring the header up to
    // date.
    page.setDetailModel(record);
    if (c.badge) {
      ASSERT_NE(page.definitionImageView(), nullptr) << c.definition;
      EXPECT_EQ(page.definitionImageView()->image(), kit::Image::named(c.badge));
    } else {
      EXPECT_EQ(page.definitionImageView(), nullptr);
    }
    EXPECT_DOUBLE_EQ(page.scroeStarView()->scorePercent(), 0.7) << "7.9 fills 70 %";
  }
}

TEST_F(VideoDetailTest, HeaderPictureAndBarPictureFollowTheScroll) {
  sandbox()->setReply("comment/list", sandbox::Reply::envelope(1, comments(15)));
  Page& page = open("12");
  kit::TableView* table = page.tableView();
  struct Case {
    double y, alpha, scale, shift;
  };
  // Pulled down by d, the picture grows by d / 195 and moves up by d / 2: at -10 the scale is 1 +
  // 10 / 195 and the shift -5. Scaled about its centre, it then keeps its lower edge in place and
  // fills the gap above. Scrolled up, the bar picture gains y / 97.5, half the header's height:
  // 48.75 gives 0.5 and 97.5 gives 1.
  const Case cases[] = {
      {-195, 0, 2, -97.5}, {-10, 0, 1 + 10.0 / 195, -5}, {0, 0, 1, 0}, {48.75, 0.5, 1, 0},
      {97.5, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    table->setContentOffset({0, c.y});
    // Calls the handler directly, so the check does not depend on when the table reports the new
    // offset.
    page.scrollViewDidScroll(table);
    EXPECT_NEAR(page.blurImageView()->alpha(), c.alpha, 1e-9);
    const kit::AffineTransform t = page.headBlurImageIcon()->transform();
    EXPECT_NEAR(t.a, c.scale, 1e-9);
    EXPECT_NEAR(t.d, c.scale, 1e-9);
    EXPECT_NEAR(t.ty, c.shift, 1e-9);
  }
  // Back on the page after another: the bar picture at min(y / 64, 1) at once.
  for (double y : {48.75, 97.5}) {
    table->setContentOffset({0, y});
    navigation_->pushViewController(std::make_shared<PXMBaseViewController>(), false);
    driver().pump();
    // Leaving the page clears the bar picture, whatever the scroll had made of it.
    EXPECT_DOUBLE_EQ(page.blurImageView()->alpha(), 0);
    navigation_->popViewControllerAnimated(false);
    driver().pump();
    // Coming back uses a divisor of its own: 48.75 / 64 is about 0.76, where scrolling to the same
    // offset gave 0.5. At 97.5 the quotient is about 1.52 and is cut to 1.
    EXPECT_NEAR(page.blurImageView()->alpha(), std::min(y / 64, 1.0), 1e-9) << y;
  }
}

TEST_F(VideoDetailTest, ARelatedVideoOpensItsPageAndOneBackLeavesTheWholeRun) {
  Page& first = open("12");
  // All related videos share one table row, which holds a collection view of its own.
  auto* row = dynamic_cast<PXMLinkMoreTableViewCell*>(
      first.tableView()->cellForRow(kit::IndexPath::forRow(0, 1)).get());
  ASSERT_NE(row, nullptr);
  ASSERT_GE(row->movieModels().size(), 4u);
  auto item = row->collectionView()->cellForItem(kit::IndexPath::forItem(0, 0));
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(driver().tap(item.get()));
  // The first screen, video 12 and the related video.
  ASSERT_EQ(navigation_->viewControllers().size(), 3u);
  auto* second = topAs<Page>(*navigation_);
  ASSERT_NE(second, nullptr);
  waitForLoad(*second);
  auto details = paramsOf("video/detail");
  // One request for each page, in the order they were opened.
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[1]["video_id"], "13");
  EXPECT_EQ(details[1]["cate_id"], "1");
  EXPECT_EQ(second->movieNameLabel()->text(), "深海潜水：与鲸鲨同游（3D）");

  // The third page is pushed by hand, which makes the run long enough to tell "back to the first
  // screen" from "back by one" or "back by two".
  auto third = Page::videoDetailVCWithModel(movie("15"));
  third->setHidesBottomBarWhenPushed(true);
  navigation_->pushViewController(third, true);
  waitForLoad(*third);
  ASSERT_EQ(navigation_->viewControllers().size(), 4u);
  ASSERT_TRUE(driver().tap(third->backButton()));
  // Lets the animated pop finish before the stack is counted.
  driver().advance(1);
  ASSERT_EQ(navigation_->viewControllers().size(), 1u);
  // Compares the screen itself, since a count of one would also fit a detail page left at the
  // bottom.
  EXPECT_EQ(navigation_->viewControllers().back(), first_);
}

TEST_F(VideoDetailTest, BackOnAStackOfDetailPagesOnlyLeavesAsAnyScreen) {
  auto page = Page::videoDetailVCWithModel(movie("12"));
  // Sets up by hand what open() would do, because here the detail page must be the root. The
  // fixture keeps hold of both objects for its teardown.
  page_ = page;
  navigation_ = std::make_shared<PXMBaseNavigationController>(page);
  auto host = std::make_shared<PXMBaseViewController>();
  show(host);
  host->presentViewController(navigation_, false);
  waitForLoad(*page);
  ASSERT_EQ(host->presentedViewController(), navigation_.get());
  // No other kind of screen lies below this page, so there is nothing to pop to and the back
  // action has to fall through to dismissing the stack.
  page->backButtonClick();
  driver().advance(1);
  EXPECT_EQ(host->presentedViewController(), nullptr) << "the presented stack was dismissed";
}

TEST_F(VideoDetailTest, ARecordWithoutBothIdsAsksForNothingAndShowsTheDeletedState) {
  // The category id is left out. A video id alone must not be enough to send a request.
  auto record = PXMMovieModel::fromJson({{"video_id", "12"}});
  Page& page = open(Page::videoDetailVCWithModel(record));
  // The deleted state is reached without an answer from the sandbox. It is also what ends the wait
  // inside open().
  EXPECT_TRUE(page.isCode31Error());
  EXPECT_FALSE(driver().containsText("正在加载..."));
  EXPECT_TRUE(requestsOf("video/detail").empty());
  EXPECT_TRUE(requestsOf("comment/list").empty());
}

TEST_F(VideoDetailTest, EveryFactoryTakesItsRecordsIds) {
  // A video of its own for each, so that no answer comes from the response cache.
  const std::vector<std::string> ids = {"13", "15", "16", "18"};
  auto slide = std::make_shared<PXMSlideShowListModel>();
  slide->setCate_id("1");
  // The slide, collection and search records carry the video's id as item_id, the history record
  // as video_id. All four must end up in the page's video_id.
  slide->setItem_id(ids[0]);
  slide->setTitle("深海潜水");
  auto history =
      PXMMovieHistoryModel::fromJson({{"cate_id", "1"}, {"video_id", ids[1]}, {"name", "历史"}});
  auto enshrine =
      PXMCollectionModel::fromJson({{"cate_id", "1"}, {"item_id", ids[2]}, {"name", "收藏"}});
  auto word =
      IntputWordsModel::fromJson({{"cate_id", "1"}, {"item_id", ids[3]}, {"title", "搜索"}});
  std::vector<std::shared_ptr<Page>> pages = {
      Page::videoDetailVCWithSlideModel(slide), Page::videoDetailVCWithHistoryModel(history),
      Page::videoDetailVCWithEnshrineModel(enshrine), Page::videoDetailVCWithInputWordsModel(word)};
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    // Checked before the page is pushed, so the ids have to come from the factory and not from
    // loading.
    EXPECT_EQ(pages[i]->cate_id(), "1");
    EXPECT_EQ(pages[i]->video_id(), ids[i]);
    Page& page = open(pages[i]);
    auto details = paramsOf("video/detail");
    // The count grows by one with each page. An answer taken from the cache would leave it short,
    // and back() would then show the previous page's request.
    ASSERT_EQ(details.size(), i + 1);
    EXPECT_EQ(details.back()["video_id"], ids[i]);
    auto lists = paramsOf("comment/list");
    ASSERT_EQ(lists.size(), i + 1);
    EXPECT_EQ(lists.back()["item_id"], ids[i]);
    ASSERT_NE(page.sendCommentModel(), nullptr);
    // The comment to be sent is prepared with the page's ids during opening, before anything is
    // typed. Its type is a number here, while the list request carries "1" as text.
    EXPECT_EQ(page.sendCommentModel()->type(), 1);
    EXPECT_EQ(page.sendCommentModel()->item_id(), ids[i]);
    navigation_->popViewControllerAnimated(false);
    driver().pump();
  }
}

}  // namespace
