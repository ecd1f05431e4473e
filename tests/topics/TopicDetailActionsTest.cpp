// What the topic video page does when used: following the topic and rating the video (login
// first), the play road it shares with the video page, the download and the favourite.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/ImageAndTitleButton.h"
#include "app/controls/PXMStarRateView.h"
#include "downloads/BDWDownloadOperation.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/Label.h"
#include "player/PXMVideoPlayViewController.h"
#include "records/PXMMovieDetailModel.h"
#include "records/RQDownloadModel.h"
#include "tests/topics/TopicDetailTestSupport.h"
#include "topics/RQTopicDetailViewHeader.h"

namespace {

using namespace topic_test;

constexpr const char* kTwelveName = "航拍张家界：云海奇峰360°全景";

class TopicDetailActionsTest : public TopicDetailTest {
 protected:
  PXMVideoPlayViewController* player() { return presentedScreen<PXMVideoPlayViewController>(); }
  kit::AlertController* alert() { return presentedScreen<kit::AlertController>(); }
  void tapPlay(Topic& page) {
    ASSERT_TRUE(driver().tap(page.moviePlayButton()));
    driver().advance(1);
  }
  void closePlayer() {
    ASSERT_NE(player(), nullptr);
    auto dismiss = player()->DismissBlock();
    ASSERT_TRUE(dismiss);
    dismiss();
    driver().advance(1);
    stopPlayer();
  }
  static VAZOdurovurez& downloader() { return VAZOdurovurez::shareDownloader(); }
  // A task of the video's name: finished (a sandbox picture), or paused at an address nothing
  // answers.
  VAZOdurovurez::Task download(bool finish) {
    auto record = RQDownloadModel::downloadModelWithDownload_url(std::nullopt, kTwelveName, 0,
                                                                 std::nullopt, "12", "1", 6);
    const std::string url = finish ? sandbox()->baseURL() + "static/posters/video-12.png"
                                   : std::string("http://127.0.0.1:9/video-12.png");
    auto task = downloader().startDownloadWithUrlStr(url, kTwelveName, 0, record, std::nullopt,
                                                     nullptr, nullptr);
    EXPECT_NE(task, nullptr);
    if (!task) return task;
    if (finish)
      EXPECT_TRUE(driver().runUntil([&] { return task->isCompletion(); }, 30));
    else
      task->paused();
    return task;
  }
};

TEST_F(TopicDetailActionsTest, FollowingLoggedOutLogsInFirstThenSendsTheStateAtTheTap) {
  Topic& page = openBrandTwelve();
  kit::Button* follow = summaryCell()->attentionBtn();

  // Leaving the login screen sends nothing.
  ASSERT_TRUE(driver().tap(follow));
  driver().advance(1);
  finishLogin(false);
  EXPECT_EQ(presentedScreen<PXMLogAndRegViewController>(), nullptr);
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

TEST_F(TopicDetailActionsTest, PlayWithoutAHeadsetPushesTheChooserFirst) {
  chooseHeadset(false);
  Topic& page = openBrandTwelve();
  tapPlay(page);
  auto* chooser = dynamic_cast<PXMMyDeviceViewController*>(navigation_->topViewController());
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(chooser->dismissWhenSave());
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled());
  EXPECT_EQ(player(), nullptr);
}

TEST_F(TopicDetailActionsTest, TwoQuickTapsPresentOnePlayerAndOnlyThisVideoIsReported) {
  Topic& page = openBrandTwelve();
  page.moviePalyButtonClick(page.moviePlayButton());
  page.playButtonClick(page.header()->playButton());
  driver().advance(1);
  ASSERT_NE(player(), nullptr);
  EXPECT_EQ(navigation_->presentedViewController()->presentedViewController(), nullptr);
  EXPECT_FALSE(player()->flyScreen()) << "online";
  EXPECT_EQ(player()->playModel(), 3);
  auto end = player()->playEndBlock();
  ASSERT_TRUE(end);
  const std::string url = player()->videoPlayUrls()[0];
  end(std::string("http://127.0.0.1/other.mp4"), std::string("别的视频"), 30, std::nullopt,
      std::nullopt);
  settleRequests();
  EXPECT_TRUE(requestsOf("video/play-count").empty());
  end(url, std::string(kTwelveName), 42, std::nullopt, std::nullopt);
  settleRequests();
  auto counts = paramsOf("video/play-count");
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0]["video_id"], "12");
  EXPECT_EQ(counts[0]["cate_id"], "1");
  closePlayer();
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled());
}

TEST_F(TopicDetailActionsTest, DownloadsPlayLocallyOnlineOrReportAGoneCopy) {
  Topic& page = openBrandTwelve();
  // Unfinished: the stream, no report.
  auto task = download(false);
  ASSERT_TRUE(task && !task->isCompletion());
  tapPlay(page);
  settleRequests();
  EXPECT_TRUE(requestsOf("member/feedback").empty());
  ASSERT_NE(player(), nullptr);
  EXPECT_FALSE(player()->flyScreen());
  closePlayer();
  downloader().deleteDownloadWithKey(task->key(), nullptr);
  driver().pump();

  // Finished: the local copy, not online, no play report.
  task = download(true);
  ASSERT_TRUE(task && task->isCompletion());
  tapPlay(page);
  ASSERT_NE(player(), nullptr);
  EXPECT_EQ(player()->videoPlayUrls()[0].rfind("file://", 0), 0u);
  EXPECT_TRUE(player()->flyScreen()) << "not an online video";
  EXPECT_FALSE(player()->playEndBlock());
  closePlayer();

  // Its files gone: one report, then the stream.
  ASSERT_TRUE(std::filesystem::remove_all(task->localFullPath()) > 0);
  tapPlay(page);
  settleRequests();
  auto reports = paramsOf("member/feedback");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["contact"], "下载bug自动提交报告");
  EXPECT_EQ(reports[0]["type"], 0);
  EXPECT_EQ(reports[0]["user_id"], 0);
  ASSERT_NE(player(), nullptr);
  EXPECT_FALSE(player()->flyScreen());
  closePlayer();
}

TEST_F(TopicDetailActionsTest, OnCellularPlayingAsksAndLandscapeLeftPlays) {
  setNetwork(kit::net::NetworkStatus::ReachableViaWWAN);
  Topic& page = openBrandTwelve();
  tapPlay(page);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "您当前处于非wifi环境\n是否继续观看");
  ASSERT_TRUE(driver().tapText("否"));
  driver().advance(1);
  EXPECT_EQ(player(), nullptr);
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled());

  setNetwork(kit::net::NetworkStatus::ReachableViaWiFi);
  kit::Device::current().setOrientation(kit::DeviceOrientation::LandscapeRight);
  driver().advance(1);
  EXPECT_EQ(player(), nullptr) << "only landscape left (3) plays";
  kit::Device::current().setOrientation(kit::DeviceOrientation::LandscapeLeft);
  driver().advance(1.5);
  ASSERT_NE(player(), nullptr);
  closePlayer();
  kit::Device::current().setOrientation(kit::DeviceOrientation::Portrait);
}

TEST_F(TopicDetailActionsTest, DownloadAndFavouriteGoThroughTheBase) {
  setNetwork(kit::net::NetworkStatus::ReachableViaWWAN);
  Topic& page = openBrandTwelve();
  ASSERT_TRUE(driver().tap(page.downloadBtn()));
  driver().advance(0.5);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "您当前处于非wifi环境\n是否继续下载");
  ASSERT_TRUE(driver().tapText("是"));
  driver().advance(0.5);
  auto task = downloader().operationWithName(kTwelveName);
  ASSERT_NE(task, nullptr);
  auto record = task->customParaData();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->download_url(), sandbox()->baseURL() + "static/media/zhangjiajie-360.mp4");
  EXPECT_EQ(record->name(), kTwelveName);
  EXPECT_DOUBLE_EQ(record->fileSize(), 356.8);
  EXPECT_EQ(record->img(), sandbox()->baseURL() + "static/posters/video-12.png");
  EXPECT_EQ(record->video_id(), "12");
  EXPECT_EQ(record->cate_id(), "1");
  EXPECT_EQ(record->video_type(), 6);
  EXPECT_EQ(toast(topic_ ? topic_->view().get() : nullptr), "成功添加至我的缓存列表");
  EXPECT_FALSE(page.downloadBtn()->isEnabled());
  task->paused();
  driver().advance(2);

  // The favourite asks for a login first, then adds kind "1".
  ASSERT_TRUE(driver().tap(page.enshrineBtn()));
  driver().advance(1);
  finishLogin(true);
  settleRequests();
  auto adds = paramsOf("member/add-collection");
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(adds[0]["type"], "1");
  EXPECT_EQ(adds[0]["cate_id"], "1");
  EXPECT_EQ(adds[0]["item_id"], "12");
  EXPECT_EQ(toast(topic_ ? topic_->view().get() : nullptr), "收藏成功");
  EXPECT_TRUE(page.enshrineBtn()->isSelected());
}

}  // namespace
