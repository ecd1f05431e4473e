// What the video detail page does when used: the favourite toggle (login first), playing
// (headset chooser, Wi-Fi question, local copies, the problem report, the play reports),
// playing when the phone turns, the download start, and the comment count after a comment.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "account/PXMLogAndRegViewController.h"
#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/RQCache.h"
#include "app/controls/ImageAndTitleButton.h"
#include "catalogue/PXMVideoDetailHeader.h"
#include "community/PXMAllCommentController.h"
#include "community/PXMInputTableViewCell.h"
#include "downloads/BDWDownloadOperation.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Device.h"
#include "kit/ui/TextField.h"
#include "player/PXMVideoPlayViewController.h"
#include "records/PXMMovieDetailModel.h"
#include "records/RQDownloadModel.h"
#include "tests/catalogue/VideoDetailTestSupport.h"
#include "topics/PXMMyDeviceCollectionCell.h"

namespace {

using namespace detail_test;
using Page = PXMVideoDetailController;

constexpr const char* kTwelveName = "航拍张家界：云海奇峰360°全景";

class VideoDetailActionsTest : public VideoDetailTest {
 protected:
  // The screen presented over the page's stack, as T.
  template <class T>
  T* presented() {
    kit::ViewController* top = navigation_ ? navigation_->presentedViewController() : nullptr;
    if (auto* nav = dynamic_cast<kit::NavigationController*>(top))
      return dynamic_cast<T*>(nav->topViewController());
    return dynamic_cast<T*>(top);
  }
  PXMVideoPlayViewController* player() { return presented<PXMVideoPlayViewController>(); }
  kit::AlertController* alert() { return presented<kit::AlertController>(); }
  void tapPlay(Page& page) {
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
  // Waits for what is on its way to the sandbox and for its answers.
  void settleRequests() {
    for (int i = 0; i < 3; ++i) {
      kit::testing::httpBarrier();
      driver().pump();
    }
  }
  static VAZOdurovurez& downloader() { return VAZOdurovurez::shareDownloader(); }
  // A task of the video's name: finished, one of the sandbox's pictures downloaded; unfinished,
  // an address nothing answers (a small picture could finish before the pause).
  VAZOdurovurez::Task download(const std::string& name, bool finish) {
    auto record = RQDownloadModel::downloadModelWithDownload_url(std::nullopt, name, 0,
                                                                 std::nullopt, "12", "1", 6);
    const std::string url = finish ? sandbox()->baseURL() + "static/posters/video-12.png"
                                   : std::string("http://127.0.0.1:9/video-12.png");
    auto task =
        downloader().startDownloadWithUrlStr(url, name, 0, record, std::nullopt, nullptr, nullptr);
    EXPECT_NE(task, nullptr);
    if (!task) return task;
    if (finish)
      EXPECT_TRUE(driver().runUntil([&] { return task->isCompletion(); }, 30));
    else
      task->paused();
    return task;
  }
};

TEST_F(VideoDetailActionsTest, FavouriteAsksForALoginThenAddsAndRemoves) {
  Page& page = open("12");
  kit::Button* favourite = page.enshrineButton();
  EXPECT_FALSE(favourite->isSelected());

  // Logged out: the login screen; leaving it sends nothing.
  ASSERT_TRUE(driver().tap(favourite));
  driver().advance(1);
  auto* login = presented<PXMLogAndRegViewController>();
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->isDismiss());
  login->backButtonClick();
  driver().advance(1);
  EXPECT_EQ(presented<PXMLogAndRegViewController>(), nullptr);
  settleRequests();
  EXPECT_TRUE(requestsOf("member/add-collection").empty());
  EXPECT_FALSE(favourite->isSelected());

  // Logged in on the login screen: the favourite is added (status 25 for video 12 counts as
  // added: one toast, a selected button).
  ASSERT_TRUE(driver().tap(favourite));
  driver().advance(1);
  login = presented<PXMLogAndRegViewController>();
  ASSERT_NE(login, nullptr);
  logIn();
  auto reportLogin = login->dismissBlock();
  ASSERT_TRUE(reportLogin);
  navigation_->dismissViewController(false);
  driver().pump();
  reportLogin(true);
  settleRequests();
  auto adds = paramsOf("member/add-collection");
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(adds[0]["type"], "1");
  EXPECT_EQ(adds[0]["cate_id"], "1");
  EXPECT_EQ(adds[0]["item_id"], "12");
  EXPECT_EQ(toast(page_ ? page_->view().get() : nullptr), "收藏成功");
  EXPECT_TRUE(favourite->isSelected());
  EXPECT_TRUE(favourite->isEnabled());
  driver().advance(2);

  // A second tap removes it by the mirror's id.
  ASSERT_TRUE(
      PXMDBToNetManager::getCollectionID({{"type", "1"}, {"cate_id", "1"}, {"item_id", "12"}}));
  const std::string id =
      *PXMDBToNetManager::getCollectionID({{"type", "1"}, {"cate_id", "1"}, {"item_id", "12"}});
  ASSERT_TRUE(driver().tap(favourite));
  settleRequests();
  auto deletes = paramsOf("member/delete-collection");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0]["type"], "1");
  EXPECT_EQ(deletes[0]["collection_ids"], id);
  EXPECT_EQ(toast(page_ ? page_->view().get() : nullptr), "删除收藏成功");
  EXPECT_FALSE(favourite->isSelected());
  driver().advance(2);

  // While the page loads, taps do nothing.
  page.setLoading(true);
  ASSERT_TRUE(driver().tap(favourite));
  ASSERT_TRUE(driver().tap(page.downloadBtn()));
  settleRequests();
  EXPECT_EQ(requestsOf("member/add-collection").size(), 1u);
  EXPECT_EQ(alert(), nullptr);
  EXPECT_FALSE(downloader().haveAddToDownloadWithFileName(kTwelveName));
}

TEST_F(VideoDetailActionsTest, PlayWithoutAHeadsetGoesThroughTheChooserToTheStream) {
  chooseHeadset(false);
  Page& page = open("12");
  tapPlay(page);
  auto* chooser = dynamic_cast<PXMMyDeviceViewController*>(navigation_->topViewController());
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(chooser->dismissWhenSave());
  EXPECT_TRUE(chooser->hidesBottomBarWhenPushed());
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled());

  // Turning the phone while the chooser is on top plays nothing.
  kit::Device::current().setOrientation(kit::DeviceOrientation::LandscapeLeft);
  driver().advance(1);
  EXPECT_EQ(player(), nullptr);
  kit::Device::current().setOrientation(kit::DeviceOrientation::Portrait);

  // The third family (清风) has one headset: a tap picks it.
  ASSERT_TRUE(driver().runUntil([&] { return chooser->groupModels().size() >= 3; }));
  driver().pump();
  auto* family = dynamic_cast<PXMMyDeviceCollectionCell*>(
      chooser->collectionView()->cellForItem(kit::IndexPath::forRow(2, 0)).get());
  ASSERT_NE(family, nullptr);
  ASSERT_TRUE(driver().tap(family->textButton()));
  driver().advance(0.5);
  ASSERT_TRUE(driver().tap(chooser->leftItem()));
  driver().advance(2.5);
  ASSERT_NE(player(), nullptr);
  EXPECT_EQ(player()->videoNames(), (std::vector<std::string>{kTwelveName}));
  ASSERT_EQ(player()->videoPlayUrls().size(), 1u);
  EXPECT_EQ(player()->videoPlayUrls()[0],
            sandbox()->baseURL() + "static/media/zhangjiajie-360.mp4");
  EXPECT_EQ(player()->playModel(), 3) << "video_type 6 plays as 360";
  EXPECT_FALSE(player()->flyScreen()) << "an online video";
  closePlayer();
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled());
  EXPECT_TRUE(page.moviePlayButton()->isEnabled());
}

TEST_F(VideoDetailActionsTest, TwoQuickTapsPresentOnePlayerAndLeavingItReportsThePlay) {
  Page& page = open("12");
  page.moviePalyButtonClick(page.moviePlayButton());
  page.moviePalyButtonClick(page.moviePlayButton());
  driver().advance(1);
  ASSERT_NE(player(), nullptr);
  EXPECT_EQ(navigation_->presentedViewController()->presentedViewController(), nullptr);
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled())
      << "the page takes touches again once it is up";

  // Logged out, the end of this video counts a play; a queued item after it is not this page's.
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

  // Logged in: the server's time, then the watch history with the page's ids.
  logIn();
  end(url, std::string(kTwelveName), 42, std::nullopt, std::nullopt);
  settleRequests();
  EXPECT_EQ(requestsOf("game/get-server-info").size(), 1u);
  auto history = paramsOf("video/add-history");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["video_id"], "12");
  EXPECT_EQ(history[0]["cate_id"], "1");
  closePlayer();
}

TEST_F(VideoDetailActionsTest, OnCellularPlayingAsksFirstAndNoLeavesThePageUsable) {
  setNetwork(kit::net::NetworkStatus::ReachableViaWWAN);
  Page& page = open("12");
  tapPlay(page);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "您当前处于非wifi环境\n是否继续观看");
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled());
  EXPECT_TRUE(page.moviePlayButton()->isEnabled());
  ASSERT_TRUE(driver().tapText("否"));
  driver().advance(1);
  EXPECT_EQ(player(), nullptr);
  EXPECT_EQ(navigation_->presentedViewController(), nullptr);

  tapPlay(page);
  ASSERT_TRUE(driver().tapText("是"));
  driver().advance(1.5);
  ASSERT_NE(player(), nullptr);
  EXPECT_FALSE(player()->flyScreen());
  closePlayer();
}

TEST_F(VideoDetailActionsTest, DownloadsPlayTheirLocalCopyOrTheStreamAndAGoneCopyIsReported) {
  Page& page = open("12");
  // Finished: the local copy, offline, and no play report when it ends.
  auto task = download(kTwelveName, true);
  ASSERT_TRUE(task && task->isCompletion());
  tapPlay(page);
  ASSERT_NE(player(), nullptr);
  ASSERT_EQ(player()->videoPlayUrls().size(), 1u);
  EXPECT_EQ(player()->videoPlayUrls()[0].rfind("file://", 0), 0u) << player()->videoPlayUrls()[0];
  EXPECT_TRUE(player()->flyScreen()) << "not an online video";
  EXPECT_FALSE(player()->playEndBlock());
  closePlayer();
  settleRequests();
  EXPECT_TRUE(requestsOf("video/play-count").empty());
  EXPECT_TRUE(requestsOf("member/feedback").empty());

  // Its folder gone: one report, then the stream.
  ASSERT_TRUE(std::filesystem::remove_all(task->localFullPath()) > 0);
  tapPlay(page);
  settleRequests();
  auto reports = paramsOf("member/feedback");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["system"], "2");
  EXPECT_EQ(reports[0]["contact"], "下载bug自动提交报告");
  EXPECT_EQ(reports[0]["type"], 0);
  EXPECT_EQ(reports[0]["user_id"], 0);
  EXPECT_TRUE(reports[0]["imei"].is_string());
  EXPECT_EQ(reports[0]["content"].get<std::string>().rfind("localDes:", 0), 0u);
  ASSERT_NE(player(), nullptr);
  EXPECT_FALSE(player()->flyScreen());
  EXPECT_EQ(player()->videoPlayUrls()[0],
            sandbox()->baseURL() + "static/media/zhangjiajie-360.mp4");
  closePlayer();
}

TEST_F(VideoDetailActionsTest, AnUnfinishedDownloadPlaysOnlineWithoutAReport) {
  Page& page = open("12");
  auto task = download(kTwelveName, false);
  ASSERT_TRUE(task && !task->isCompletion());
  tapPlay(page);
  settleRequests();
  EXPECT_TRUE(requestsOf("member/feedback").empty());
  ASSERT_NE(player(), nullptr);
  EXPECT_FALSE(player()->flyScreen());
  closePlayer();
}

TEST_F(VideoDetailActionsTest, TurningToLandscapeOnTheLoadedPagePlays) {
  Page& page = open("12");
  kit::Device::current().setOrientation(kit::DeviceOrientation::LandscapeRight);
  driver().advance(1);
  EXPECT_EQ(player(), nullptr) << "only landscape left (3) plays";
  kit::Device::current().setOrientation(kit::DeviceOrientation::LandscapeLeft);
  driver().advance(1.5);
  ASSERT_NE(player(), nullptr);
  closePlayer();
  kit::Device::current().setOrientation(kit::DeviceOrientation::Portrait);
  EXPECT_FALSE(page.isLoading());
}

TEST_F(VideoDetailActionsTest, DownloadAsksOnCellularAndQueuesTheRecordOnce) {
  setNetwork(kit::net::NetworkStatus::ReachableViaWWAN);
  Page& page = open("12");
  kit::Button* button = page.downloadBtn();
  ASSERT_TRUE(button->isEnabled());
  ASSERT_TRUE(driver().tap(button));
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
  EXPECT_EQ(toast(page_ ? page_->view().get() : nullptr), "成功添加至我的缓存列表");
  EXPECT_FALSE(button->isEnabled());
  task->paused();

  // Another page of the same video finds it queued.
  navigation_->popViewControllerAnimated(false);
  driver().pump();
  RQCache::shareCache().removeAllObjects();
  Page& again = open("12");
  EXPECT_FALSE(again.downloadBtn()->isEnabled());
}

TEST_F(VideoDetailActionsTest, ADownloadTheQueueDoesNotTakeKeepsTheButton) {
  Page& page = open("12");
  kit::Button* button = page.downloadBtn();
  // A record without a name gives the queue nothing to name its task by.
  page.setDownloadModel(RQDownloadModel::downloadModelWithDownload_url(
      std::string("http://127.0.0.1/none.mp4"), std::nullopt, 0, std::nullopt, "12", "1", 6));
  page.startDownload(button);
  EXPECT_EQ(toast(page_ ? page_->view().get() : nullptr), "添加下载失败");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(downloader().operationWithName(""), nullptr);
}

TEST_F(VideoDetailActionsTest, ACommentFromTheBarCountsOneMoreAndReloadsOnlyTheComments) {
  logIn();
  Page& page = open("12");
  ASSERT_EQ(page.detailModel()->comment_count(), "326");
  sandbox()->setReply("comment/list", sandbox::Reply::envelope(1, comments(4)));
  kit::TableViewCell* summary = page.tableView()->cellForRow(kit::IndexPath::forRow(0, 0)).get();
  ASSERT_NE(summary, nullptr);

  // A tap on the entry row's field (on screen at the top of the page) raises the keyboard and
  // the comment bar takes over.
  auto* entry = dynamic_cast<PXMInputTableViewCell*>(
      page.tableView()->cellForRow(kit::IndexPath::forRow(0, 2)).get());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->commentCount(), "326");
  ASSERT_TRUE(driver().tap(entry));
  driver().advance(0.5);
  ASSERT_TRUE(page.inputTextFiled()->isFirstResponder());
  page.inputTextFiled()->insertText("云海那段太震撼了");
  ASSERT_TRUE(driver().tap(page.sendButton()));
  settleRequests();
  driver().advance(0.5);
  auto sent = paramsOf("comment/add");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["type"], 1);
  EXPECT_EQ(sent[0]["item_id"], "12");
  EXPECT_EQ(page.detailModel()->comment_count(), "327");
  EXPECT_EQ(page.tableView()->numberOfRows(2), 5);
  EXPECT_EQ(page.tableView()->cellForRow(kit::IndexPath::forRow(0, 0)).get(), summary)
      << "the summary row was not reloaded";
  page.tableView()->scrollToRow(kit::IndexPath::forRow(0, 2), kit::TableViewScrollPosition::Top,
                                false);
  driver().pump();
  EXPECT_TRUE(driver().containsText("327条评论"));
}

TEST_F(VideoDetailActionsTest, TheCountOpensEveryCommentAndACommentThereReloadsThisPage) {
  Page& page = open("12");
  ASSERT_TRUE(driver().tapText("326条评论"));  // on screen at the top of the page
  driver().advance(1);
  auto* all = dynamic_cast<PXMAllCommentController*>(navigation_->topViewController());
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->movieDetailModel(), page.detailModel());
  EXPECT_EQ(all->commentCount(), "326");
  EXPECT_TRUE(all->hidesBottomBarWhenPushed());
  settleRequests();

  // A comment sent there: this page asks for its first page of comments again.
  const size_t before = requestsOf("comment/list").size();
  sandbox()->setReply("comment/list", sandbox::Reply::envelope(1, comments(2)));
  auto reload = all->commentBlock();
  ASSERT_TRUE(reload);
  reload();
  settleRequests();
  auto lists = paramsOf("comment/list");
  ASSERT_EQ(lists.size(), before + 1);
  EXPECT_EQ(lists.back()["item_id"], "12");
  EXPECT_EQ(lists.back()["page"], 1);
  EXPECT_EQ(page.commentModels().size(), 2u);
  EXPECT_EQ(page.tableView()->numberOfRows(2), 3);
  EXPECT_EQ(page.detailModel()->comment_count(), "326") << "not a comment of this page's bar";
}

TEST_F(VideoDetailActionsTest, ACountInTenThousandsStaysAfterAComment) {
  logIn();
  Page& page = open("16");
  ASSERT_EQ(page.detailModel()->comment_count(), "1.2万");
  page.setUpdateComment(true);
  page.reloadComments();
  settleRequests();
  EXPECT_EQ(page.detailModel()->comment_count(), "1.2万");
}

}  // namespace
