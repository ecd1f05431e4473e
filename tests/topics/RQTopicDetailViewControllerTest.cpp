// The topic video page against the sandbox: what it asks for by the kind of topic, what it shows
// logged out and logged in (pictured), its sections and their sizes and its comment-less state.
// The failed and deleted states are in DetailPagesSharedTest.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMEmptyTableViewCell.h"
#include "app/controls/ImageAndTitleButton.h"
#include "app/controls/PXMStarRateView.h"
#include "app/feedback/PXMNoNetworkView.h"
#include "records/PXMMovieDetailModel.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "records/PXMMovieDetailModel.h"
#include "tests/topics/TopicDetailTestSupport.h"

namespace {

using namespace topic_test;
using detail_test::comments;

TEST_F(TopicDetailTest, ShowsBrandTwelvesVideoLoggedOutAndIsPictured) {
  // Set before the page opens, because the comments are requested during the load.
  sandbox()->setReply("comment/list", sandbox::Reply::envelope(1, comments(10)));
  Topic& page = openBrandTwelve();
  auto details = paramsOf("topic/topic_video_detail");
  // The size is asserted before the first entry is read, and it also shows that opening the page
  // asks for the detail once.
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0]["topic_id"], "21");
  EXPECT_EQ(details[0]["brand_id"], "12");
  EXPECT_EQ(details[0]["cate_id"], "1");
  EXPECT_EQ(details[0]["video_id"], "12");
  EXPECT_EQ(details[0]["type"], 6);
  auto lists = paramsOf("comment/list");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["type"], "1");
  EXPECT_EQ(lists[0]["item_id"], "12");
  EXPECT_EQ(lists[0]["page"], 1);

  // The header: the poster over its blurred copy, the score with 4.5 stars, the play count.
  EXPECT_EQ(page.videoNameLabel()->text(), "航拍张家界：云海奇峰360°全景");
  EXPECT_EQ(page.scoreLabel()->text(), "8.5分");
  // The rating is out of ten. 8.5 is 4.25 stars, which goes up to the next half, 4.5, and 4.5 / 5
  // = 0.9.
  EXPECT_DOUBLE_EQ(page.starRateView()->scorePercent(), 0.9);
  EXPECT_EQ(page.starRateView()->foregroundStarImage(),
            kit::Image::named("details_icon_collect_sel"));
  EXPECT_EQ(page.watchCount()->currentTitle(), "12.6万人观看");
  EXPECT_NE(page.videoIcon()->image(), kit::Image::named("landHolder")) << "the poster arrived";
  ASSERT_NE(page.headBlurImageIcon()->image(), nullptr);
  // Equal widths within half a point tell the poster's own blur from one made of a placeholder of
  // another size.
  EXPECT_NEAR(page.headBlurImageIcon()->image()->size().width,
              page.videoIcon()->image()->size().width, 0.5)
      << "the poster itself is blurred, at its own size";
  EXPECT_EQ(page.otherZoomView(), page.shadeView());
  // The head keeps the proportion 125 to 119: 375 × 119 / 125 = 357 points high.
  EXPECT_NEAR(page.tableHeadView()->frame().height(), 375 / (125.0 / 119.0), 1e-6);
  EXPECT_EQ(page.downloadBtn()->direction(), ImageAndTitleButton::kDirectionColumn);
  EXPECT_TRUE(page.downloadBtn()->isEnabled());
  EXPECT_FALSE(page.enshrineBtn()->isSelected());
  EXPECT_TRUE(driver().isVisible(page.moviePlayButton()));

  // The topic, the rating (nobody's yet) and ten comments under the entry row.
  kit::TableView* table = page.tableView();
  ASSERT_EQ(table->numberOfSections(), 3);
  // Ten comments plus the entry row at index 0.
  EXPECT_EQ(table->numberOfRows(2), 11);
  ASSERT_NE(summaryCell(), nullptr);
  EXPECT_EQ(summaryCell()->topicNameLabel()->text(), "大疆航拍");
  // Logged out, the topic's own figure of 120 is shown without the extra one a follower sees.
  EXPECT_EQ(summaryCell()->topicDetailLabel()->text(), "关注: 120   播放量: 2.5万    视频: 36");
  EXPECT_FALSE(summaryCell()->isAttention());
  EXPECT_NE(summaryCell()->topicIconView()->image(), kit::Image::named("landHolder"));
  EXPECT_NE(summaryCell()->summaryLabel()->text().find("跟随无人机穿越天子山云海。"),
            std::string::npos);
  ASSERT_NE(gradedCell(), nullptr);
  EXPECT_EQ(gradedCell()->soreLabel()->text(), "0分");
  EXPECT_EQ(gradedCell()->starTipLabel()->text(), "");
  EXPECT_EQ(gradedCell()->countLabel()->text(), "(1432人评分)");
  EXPECT_TRUE(driver().containsText("326条评论"));
  kit::testing::writeScreenSnapshot(*window_, "topic_detail_logged_out");

  // The entry row shifts the comments by one, so row 10 holds the tenth comment.
  table->scrollToRow(kit::IndexPath::forRow(10, 2), kit::TableViewScrollPosition::Bottom, false);
  settleLoads();
  EXPECT_TRUE(driver().containsText("第10条评论：云海真美"));
  kit::testing::writeScreenSnapshot(*window_, "topic_detail_comments");
}

TEST_F(TopicDetailTest, LoggedInShowsTheFollowTheFavouriteAndTheOwnRatingAndIsPictured) {
  // The login comes before the page opens, so the first display already has the user's follow,
  // favourite and rating.
  logInWithMirror();
  Topic& page = openBrandTwelve();
  EXPECT_TRUE(page.enshrineBtn()->isSelected()) << "video 12 is among the favourites";
  ASSERT_NE(summaryCell(), nullptr);
  EXPECT_TRUE(summaryCell()->isAttention()) << "brand topic 21 is followed";
  // The user's own follow makes 120 read 121.
  EXPECT_EQ(summaryCell()->topicDetailLabel()->text(), "关注: 121   播放量: 2.5万    视频: 36");
  ASSERT_NE(gradedCell(), nullptr);
  // The user's 3.5 stars reach each part of the cell: 3.5 × 2 = 7.0 for the score, 3.5 / 5 = 0.7
  // for the stars, and 1432 + 1 = 1433 for the count.
  EXPECT_DOUBLE_EQ(gradedCell()->rating(), 3.5);
  EXPECT_EQ(gradedCell()->soreLabel()->text(), "7.0分");
  EXPECT_EQ(gradedCell()->starTipLabel()->text(), "很好，公认的佳作");
  EXPECT_EQ(gradedCell()->countLabel()->text(), "(1433人评分)");
  EXPECT_DOUBLE_EQ(gradedCell()->starRateView()->scorePercent(), 0.7);
  kit::testing::writeScreenSnapshot(*window_, "topic_detail_logged_in");
}

TEST_F(TopicDetailTest, TheKindOfTopicSetsTheDetailRequestAndTheFollow) {
  // The brand id decides both types. A brand id of "12" sends type 6 with the detail and with the
  // follow. No brand at all sends 5 with both and leaves brand_id out. "-1" is still sent as the
  // brand id but without a type, and the follow then uses 6.
  struct Case {
    std::optional<std::string> brand;
    std::optional<int> detailType;
    int followType;
    const char* topicName;
  } cases[] = {
      {"12", 6, 6, "大疆航拍"},
      {std::nullopt, 5, 5, "周末城市漫游"},
      {"-1", std::nullopt, 6, "星际VR"},
  };
  // Logged in from the start, so a tap on the follow button sends its request without a login in
  // between.
  logIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.brand.value_or("no brand"));
    // Clears the record of earlier cases, so that exactly one detail request and one follow are
    // expected in each pass.
    sandbox()->clearRequests();
    const std::string video = c.brand ? "12" : "18";
    openTopic(listed(video, "30", c.brand));
    auto details = paramsOf("topic/topic_video_detail");
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].contains("brand_id"), c.brand.has_value());
    if (c.detailType)
      EXPECT_EQ(details[0]["type"], *c.detailType);
    else
      EXPECT_FALSE(details[0].contains("type"));
    ASSERT_NE(summaryCell(), nullptr);
    EXPECT_EQ(summaryCell()->topicNameLabel()->text(), c.topicName);

    ASSERT_TRUE(driver().tap(summaryCell()->attentionBtn()));
    settleRequests();
    auto follows = paramsOf("member/follow_topic");
    ASSERT_EQ(follows.size(), 1u);
    EXPECT_EQ(follows[0]["type"], c.followType);
    EXPECT_EQ(follows[0]["action"], 1);
    // The follow names the topic id the page was opened with, in all three cases.
    EXPECT_EQ(follows[0]["topic_id"], "30");
    driver().advance(2);
    // Takes the page off the stack before the next case opens its own, so the cell helpers do not
    // meet an old page.
    navigation_->popViewControllerAnimated(false);
    driver().pump();
  }
}

TEST_F(TopicDetailTest, SectionSizesFollowTheScreenAndTheComments) {
  // Rows of the comment section: the entry row plus the comments, of which at most ten are shown.
  // 3 gives 4 and 15 gives 11. No comments still give 2 rows, because an empty-state cell takes
  // the place of the list.
  struct Case {
    int comments;
    int rows;
  } cases[] = {{0, 2}, {3, 4}, {15, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comments);
    sandbox()->setReply("comment/list", sandbox::Reply::envelope(1, comments(c.comments)));
    Topic& page = openBrandTwelve();
    kit::TableView* table = page.tableView();
    EXPECT_EQ(table->numberOfRows(0), 1);
    EXPECT_EQ(table->numberOfRows(1), 1);
    EXPECT_EQ(table->numberOfRows(2), c.rows);
    table->scrollToRow(kit::IndexPath::forRow(1, 2), kit::TableViewScrollPosition::Bottom, false);
    driver().pump();
    // Compares two truths: the cell under the entry row is the empty-state cell exactly when there
    // are no comments.
    EXPECT_EQ(c.comments == 0,
              dynamic_cast<PXMEmptyTableViewCell*>(
                  table->cellForRow(kit::IndexPath::forRow(1, 2)).get()) != nullptr);
    navigation_->popViewControllerAnimated(false);
    driver().pump();
  }
  // The reply with 15 comments from the last case is still set, so the sizes are measured on a
  // full list.
  Topic& page = openBrandTwelve();
  kit::TableView* table = page.tableView();
  // The rating row is measured twice: as laid out in the table, 74 points, and as the delegate
  // computes it from the screen's width. The two agree on a screen 375 wide.
  EXPECT_NEAR(table->rectForRow(kit::IndexPath::forRow(0, 1)).height(), 74, 1e-6);
  EXPECT_NEAR(page.detailTableViewHeightForRowAtIndexPath(table, kit::IndexPath::forRow(0, 1)),
              kit::Screen::main().bounds().width() * 74 / 375, 1e-9);
  EXPECT_DOUBLE_EQ(page.detailTableViewHeightForHeaderInSection(table, 0), 6);
  EXPECT_DOUBLE_EQ(page.detailTableViewHeightForHeaderInSection(table, 2), 41);
  EXPECT_DOUBLE_EQ(page.detailTableViewHeightForFooterInSection(table, 1), 6);
  EXPECT_DOUBLE_EQ(page.detailTableViewHeightForFooterInSection(table, 2), 0.01);
}

TEST_F(TopicDetailTest, TheHeaderStarsShowTheScoreInHalfStars) {
  Topic& page = openBrandTwelve();
  struct Case {
    const char* rating;
    double fraction;
  } cases[] = {{"8.4", 0.8}, {"8.5", 0.9}, {"10", 1.0}, {"0", PXMStarRateView::kMinimumPercent}};
  // A rating becomes tenths of the star row, rounded to the nearest with halves going up: 8.4
  // gives 0.8 and 8.5 gives 0.9. A rating of "0" gives the star view's minimum instead of zero.
  for (const auto& c : cases) {
    auto detail = PXMMovieDetailModel::fromJson(
        {{"video_id", "12"}, {"cate_id", "1"}, {"name", "云海"}, {"rating", c.rating}});
    // The record is set directly on the open page, so one page goes through all the ratings
    // without new requests from the test.
    page.setDetailModel(detail);
    EXPECT_DOUBLE_EQ(page.starRateView()->scorePercent(), c.fraction) << c.rating;
    // The label repeats the rating's text as it came, so rounding touches the stars and not the
    // figure.
    EXPECT_EQ(page.scoreLabel()->text(), std::string(c.rating) + "分");
  }
}

}  // namespace
