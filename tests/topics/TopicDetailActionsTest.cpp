// What the topic video page does when used: following the topic and rating the video (login
// first). What it shares with the other detail pages (playing, downloading, the favourite) is
// in DetailPagesSharedTest.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/PXMStarRateView.h"
#include "downloads/BDWDownloadOperation.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/ui/AlertController.h"
#include "records/PXMMovieDetailModel.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "player/PXMVideoPlayViewController.h"
#include "records/PXMMovieDetailModel.h"
#include "records/RQDownloadModel.h"
#include "tests/topics/TopicDetailTestSupport.h"

namespace {

using namespace topic_test;

class TopicDetailActionsTest : public TopicDetailTest {};

TEST_F(TopicDetailActionsTest, FollowingLoggedOutLogsInFirstThenSendsTheStateAtTheTap) {
  Topic& page = openBrandTwelve();
  kit::Button* follow = summaryCell()->attentionBtn();

  // Leaving the login screen sends nothing.
  ASSERT_TRUE(driver().tap(follow));
  driver().advance(1);
  finishLogin(false);
  EXPECT_EQ(presented<PXMLogAndRegViewController>(), nullptr);
  settleRequests();
  EXPECT_TRUE(requestsOf("member/follow_topic").empty());

  // Logging in sends the follow the button asked for at the tap.
  ASSERT_TRUE(driver().tap(summaryCell()->attentionBtn()));
  driver().advance(1);
  finishLogin(true);
  settleRequests();
  auto follows = paramsOf("member/follow_topic");
  ASSERT_EQ(follows.size(), 1u);
  EXPECT_EQ(follows[0]["action"], 1);
  EXPECT_EQ(follows[0]["type"], 6);
  EXPECT_EQ(follows[0]["topic_id"], "21");
  EXPECT_EQ(toast(topic_ ? topic_->view().get() : nullptr), "关注成功");
  driver().pump();
  ASSERT_NE(summaryCell(), nullptr);
  EXPECT_TRUE(summaryCell()->isAttention());
  EXPECT_EQ(summaryCell()->topicDetailLabel()->text(), "关注: 121   播放量: 2.5万    视频: 36");
  driver().advance(2);

  // Unfollowing: action 2, the count back.
  ASSERT_TRUE(driver().tap(summaryCell()->attentionBtn()));
  settleRequests();
  follows = paramsOf("member/follow_topic");
  ASSERT_EQ(follows.size(), 2u);
  EXPECT_EQ(follows[1]["action"], 2);
  EXPECT_EQ(toast(topic_ ? topic_->view().get() : nullptr), "取消关注成功");
  EXPECT_FALSE(summaryCell()->isAttention());
  EXPECT_EQ(summaryCell()->topicDetailLabel()->text(), "关注: 120   播放量: 2.5万    视频: 36");
  (void)page;
}

TEST_F(TopicDetailActionsTest, AFailedFollowKeepsTheButtonAndSaysWhy) {
  logIn();
  openTopic(listed("12", "404", "12"));
  ASSERT_TRUE(driver().tap(summaryCell()->attentionBtn()));
  settleRequests();
  EXPECT_EQ(paramsOf("member/follow_topic").size(), 1u);
  EXPECT_EQ(toast(topic_ ? topic_->view().get() : nullptr), "加载失败");
  EXPECT_FALSE(summaryCell()->isAttention());
  EXPECT_EQ(summaryCell()->topicDetailLabel()->text(), "关注: 120   播放量: 2.5万    视频: 36");
}

TEST_F(TopicDetailActionsTest, RatingSendsHalfStarsAndAnEdgeTapSendsNothing) {
  logIn();
  openBrandTwelve();
  tapStars(0.7);
  settleRequests();
  auto ratings = paramsOf("member/video_rating");
  ASSERT_EQ(ratings.size(), 1u);
  EXPECT_EQ(ratings[0]["rating"], "3.5");
  EXPECT_EQ(ratings[0]["video_id"], "12");
  EXPECT_EQ(ratings[0]["cate_id"], "1");
  EXPECT_EQ(toast(topic_ ? topic_->view().get() : nullptr), "感谢评分");
  EXPECT_DOUBLE_EQ(gradedCell()->rating(), 3.5);
  EXPECT_EQ(gradedCell()->soreLabel()->text(), "7.0分");
  EXPECT_EQ(gradedCell()->starTipLabel()->text(), "很好，公认的佳作");
  driver().advance(2);

  // The very left edge: below half a star, nothing goes out and the stars show the stored
  // rating again (the mirror, refreshed after the rating above).
  const double stored = PXMDBToNetManager::videoRatingWithVideoID("12");
  tapStars(0);
  settleRequests();
  EXPECT_EQ(paramsOf("member/video_rating").size(), 1u);
  EXPECT_DOUBLE_EQ(gradedCell()->rating(), stored);
  EXPECT_DOUBLE_EQ(gradedCell()->starRateView()->scorePercent(),
                   PXMStarRateView::normalizedPercent(stored / 5));

  // Half a star fails in the sandbox: its text, and the stars go back.
  tapStars(0.1);
  settleRequests();
  ratings = paramsOf("member/video_rating");
  ASSERT_EQ(ratings.size(), 2u);
  EXPECT_EQ(ratings[1]["rating"], "0.5");
  EXPECT_EQ(toast(topic_ ? topic_->view().get() : nullptr), "加载失败");
  EXPECT_DOUBLE_EQ(gradedCell()->rating(), stored);
}

// The stars read the user's rating back from the mirror of the user's lists (an edge tap, the
// page shown again): the rating just given is there at once, also while the server's copy of
// the lists has not come back (here it never does).
TEST_F(TopicDetailActionsTest, ARatingGivenStaysWhenTheStarsAreTappedAgain) {
  logIn();
  // The user's lists as the server has them: video 12 rated 3.5, video 21 4.5.
  PXMDBToNetManager::getCollectionFirstLogIn({{"user_id", "10086"}}, nullptr);
  settleRequests();
  ASSERT_DOUBLE_EQ(PXMDBToNetManager::videoRatingWithVideoID("12"), 3.5);
  openBrandTwelve();
  sandbox()->setReply("member/all-collections", sandbox::Reply::envelope(2));
  tapStars(0.9);
  settleRequests();
  ASSERT_EQ(paramsOf("member/video_rating").size(), 1u);
  EXPECT_EQ(toast(topic_ ? topic_->view().get() : nullptr), "感谢评分");
  EXPECT_DOUBLE_EQ(PXMDBToNetManager::videoRatingWithVideoID("12"), 4.5);
  driver().advance(2);

  tapStars(0);
  settleRequests();
  EXPECT_EQ(paramsOf("member/video_rating").size(), 1u);
  EXPECT_DOUBLE_EQ(gradedCell()->rating(), 4.5);
  EXPECT_EQ(gradedCell()->soreLabel()->text(), "9.0分");
  // Another video's rating is left as it was.
  EXPECT_DOUBLE_EQ(PXMDBToNetManager::videoRatingWithVideoID("21"), 4.5);
}

TEST_F(TopicDetailActionsTest, RatingLoggedOutWaitsForTheLoginAndAnAbandonedOneRestores) {
  openBrandTwelve();
  tapStars(0.7);
  driver().advance(1);
  EXPECT_DOUBLE_EQ(gradedCell()->starRateView()->scorePercent(), 0.7) << "the touch shows";
  finishLogin(false);
  settleRequests();
  EXPECT_TRUE(requestsOf("member/video_rating").empty());
  ASSERT_NE(gradedCell(), nullptr);
  EXPECT_DOUBLE_EQ(gradedCell()->starRateView()->scorePercent(), PXMStarRateView::kMinimumPercent);

  tapStars(0.9);
  driver().advance(1);
  finishLogin(true);
  settleRequests();
  auto ratings = paramsOf("member/video_rating");
  ASSERT_EQ(ratings.size(), 1u);
  EXPECT_EQ(ratings[0]["rating"], "4.5");
  EXPECT_EQ(toast(topic_ ? topic_->view().get() : nullptr), "感谢评分");
}

}  // namespace
