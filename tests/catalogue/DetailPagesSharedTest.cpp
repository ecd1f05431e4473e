// What the video, topic video and game detail pages do alike, as one table of the pages: the
// favourite behind the login, the failed and the deleted detail, a failed comment list; and for
// the two pages that play (video and topic video): the cellular questions before playing and
// downloading, playing in landscape, the headset chooser, two quick taps, and the local copies
// of downloads. Each scenario runs on a fresh fixture for each page it applies to.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/RQCache.h"
#include "account/PXMLogAndRegViewController.h"
#include "app/base/PXMDetailController.h"
#include "app/base/PXMFailureBarVeil.h"
#include "app/controls/ImageAndTitleButton.h"
#include "records/PXMGameAppModel.h"
#include "catalogue/PXMGameDetailController.h"
#include "records/PXMMovieModel.h"
#include "catalogue/PXMVideoDetailController.h"
#include "downloads/BDWDownloadOperation.h"
#include "records/RQDownloadModel.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "player/PXMVideoPlayViewController.h"
#include "tests/catalogue/GamePageTestSupport.h"
#include "tests/support/FailedPageBar.h"
#include "topics/PXMMyDeviceCollectionCell.h"
#include "topics/RQTopicDetailViewController.h"
#include "topics/RQTopicDetailViewHeader.h"

namespace {

using detail_test::json;

constexpr const char* kSharedTwelveName = "航拍张家界：云海奇峰360°全景";

// One detail page as the scenarios see it.
struct DetailPageKind {
  const char* name;
  std::function<std::shared_ptr<PXMDetailController>()> make;
  // The detail request, and the name the loaded page shows.
  const char* detailPath;
  const char* shownName;
  // The favourite's record.
  const char* favouriteType;
  const char* cateID;
  const char* itemID;
  kit::Button* (*favourite)(PXMDetailController&);
  // Null on a page that does not play or download.
  kit::Button* (*play)(PXMDetailController&);
  kit::Button* (*download)(PXMDetailController&);
  // Two plays in a row, as fast as a user can: through the page's play actions.
  void (*playTwice)(PXMDetailController&);
  // Pictures of the failed states (none: not written).
  const char* noNetworkSnapshot;
  const char* deletedSnapshot;
};

PXMVideoDetailController& asVideo(PXMDetailController& page) {
  return static_cast<PXMVideoDetailController&>(page);
}
RQTopicDetailViewController& asTopic(PXMDetailController& page) {
  return static_cast<RQTopicDetailViewController&>(page);
}
PXMGameDetailController& asGame(PXMDetailController& page) {
  return static_cast<PXMGameDetailController&>(page);
}

const DetailPageKind kVideoPage{
    "video",
    [] {
      return PXMVideoDetailController::videoDetailVCWithModel(
          PXMMovieModel::fromJson({{"video_id", "12"}, {"cate_id", "1"}}));
    },
    "video/detail",
    kSharedTwelveName,
    "1",
    "1",
    "12",
    [](PXMDetailController& p) { return asVideo(p).enshrineButton(); },
    [](PXMDetailController& p) { return asVideo(p).moviePlayButton(); },
    [](PXMDetailController& p) { return asVideo(p).downloadBtn(); },
    [](PXMDetailController& p) {
      asVideo(p).moviePalyButtonClick(asVideo(p).moviePlayButton());
      asVideo(p).moviePalyButtonClick(asVideo(p).moviePlayButton());
    },
    nullptr,
    "video_detail_deleted",
};

const DetailPageKind kTopicPage{
    "topic video",
    [] {
      // Video 12 of brand topic 21 (brand 12).
      return RQTopicDetailViewController::topicDetailViewControllerWithMovieModel(PXMMovieModel::fromJson(
          {{"video_id", "12"}, {"cate_id", "1"}, {"topic_id", "21"}, {"brand_id", "12"}}));
    },
    "topic/topic_video_detail",
    kSharedTwelveName,
    "1",
    "1",
    "12",
    [](PXMDetailController& p) -> kit::Button* { return asTopic(p).enshrineBtn(); },
    [](PXMDetailController& p) { return asTopic(p).moviePlayButton(); },
    [](PXMDetailController& p) -> kit::Button* { return asTopic(p).downloadBtn(); },
    [](PXMDetailController& p) {
      asTopic(p).moviePalyButtonClick(asTopic(p).moviePlayButton());
      asTopic(p).playButtonClick(asTopic(p).header()->playButton());
    },
    nullptr,
    "topic_detail_deleted",
};

const DetailPageKind kGamePage{
    "game",
    [] {
      return PXMGameDetailController::gameDetailControllerWithModel(
          PXMGameAppModel::fromJson({{"app_id", "101"}, {"cate_id", "2"}, {"name", "游戏101"}}));
    },
    "game/detail-2",
    "星际猎手VR",
    "2",
    "2",
    "101",
    [](PXMDetailController& p) { return asGame(p).enshrineButton(); },
    nullptr,
    nullptr,
    nullptr,
    "game_detail_no_network",
    nullptr,
};

class DetailPagesTest : public game_test::GamePageTest,
                        public ::testing::WithParamInterface<const DetailPageKind*> {
 protected:
  const DetailPageKind& kind() const { return *GetParam(); }

  PXMDetailController& openPage() {
    return push(kind().make(), [](PXMDetailController& p) {
      return !p.isLoading() || p.isCode31Error() || noNetworkShown(p);
    });
  }
  PXMVideoPlayViewController* player() { return presented<PXMVideoPlayViewController>(); }
  kit::AlertController* alert() { return presented<kit::AlertController>(); }
  void tapPlay(PXMDetailController& page) {
    ASSERT_TRUE(driver().tap(kind().play(page)));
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
  // The text of a toast on the window or in the page's view, or empty.
  std::string toast() { return ScreenTest::toast(pushed_ ? pushed_->view().get() : nullptr); }
  void settleRequests() {
    for (int i = 0; i < 3; ++i) {
      kit::testing::httpBarrier();
      driver().pump();
    }
  }
  // Logs in on the presented login screen and reports back as it does.
  void logInOnTheLoginScreen() {
    auto* login = presented<PXMLogAndRegViewController>();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->isDismiss());
    logIn();
    auto report = login->dismissBlock();
    ASSERT_TRUE(report);
    navigation_->dismissViewController(false);
    driver().pump();
    report(true);
  }
  static VAZOdurovurez& downloader() { return VAZOdurovurez::shareDownloader(); }
  // A task of video 12's name: finished, one of the sandbox's pictures downloaded; unfinished,
  // paused at an address nothing answers (a small picture could finish before the pause).
  VAZOdurovurez::Task download(bool finish) {
    auto record = RQDownloadModel::downloadModelWithDownload_url(std::nullopt, kSharedTwelveName, 0,
                                                                 std::nullopt, "12", "1", 6);
    const std::string url = finish ? sandbox()->baseURL() + "static/posters/video-12.png"
                                   : std::string("http://127.0.0.1:9/video-12.png");
    auto task = downloader().startDownloadWithUrlStr(url, kSharedTwelveName, 0, record, std::nullopt,
                                                     nullptr, nullptr);
    EXPECT_NE(task, nullptr);
    if (!task) return task;
    if (finish)
      EXPECT_TRUE(driver().runUntil([&] { return task->isCompletion(); }, 30));
    else
      task->paused();
    return task;
  }
  // The bar of a failed page: under the failed page's veil, with the page's bar picture.
  static void expectBarReadable(PXMDetailController& page) {
    test_support::expectFailedPageBarReadable(page);
    ASSERT_NE(page.failureBarVeil(), nullptr);
    ASSERT_NE(page.blurImageView(), nullptr);
    EXPECT_EQ(page.failureBarVeil()->image(), page.blurImageView()->image());
  }
};

// The pages that play and download videos.
class PlayingDetailPagesTest : public DetailPagesTest {};

// --- Every detail page ---------------------------------------------------------------------

TEST_P(DetailPagesTest, FavouriteAsksForALoginThenAddsAndRemoves) {
  PXMDetailController& page = openPage();
  kit::Button* favourite = kind().favourite(page);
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

  // Logged in on the login screen: the favourite is added with the page's kind (one toast, a
  // selected button).
  ASSERT_TRUE(driver().tap(favourite));
  driver().advance(1);
  logInOnTheLoginScreen();
  settleRequests();
  auto adds = paramsOf("member/add-collection");
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(adds[0]["type"], kind().favouriteType);
  EXPECT_EQ(adds[0]["cate_id"], kind().cateID);
  EXPECT_EQ(adds[0]["item_id"], kind().itemID);
  EXPECT_EQ(toast(), "收藏成功");
  EXPECT_TRUE(favourite->isSelected());
  EXPECT_TRUE(favourite->isEnabled());
  driver().advance(2);

  // Opened again, the page finds it in the user's mirror; a tap there removes it by the
  // mirror's id.
  navigation_->popViewControllerAnimated(false);
  driver().pump();
  PXMDetailController& again = openPage();
  favourite = kind().favourite(again);
  EXPECT_TRUE(favourite->isSelected());
  const json key = {
      {"type", kind().favouriteType}, {"cate_id", kind().cateID}, {"item_id", kind().itemID}};
  ASSERT_TRUE(PXMDBToNetManager::getCollectionID(key));
  const std::string id = *PXMDBToNetManager::getCollectionID(key);
  ASSERT_TRUE(driver().tap(favourite));
  settleRequests();
  auto deletes = paramsOf("member/delete-collection");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0]["type"], kind().favouriteType);
  EXPECT_EQ(deletes[0]["collection_ids"], id);
  EXPECT_EQ(toast(), "删除收藏成功");
  EXPECT_FALSE(favourite->isSelected());
  driver().advance(2);

  // While the page loads, taps do nothing.
  again.setLoading(true);
  ASSERT_TRUE(driver().tap(favourite));
  if (kind().download) {
    ASSERT_TRUE(driver().tap(kind().download(again)));
  }
  settleRequests();
  EXPECT_EQ(requestsOf("member/add-collection").size(), 1u);
  EXPECT_EQ(alert(), nullptr);
  EXPECT_FALSE(downloader().haveAddToDownloadWithFileName(kSharedTwelveName));
}

TEST_P(DetailPagesTest, AFailedDetailShowsTheNoNetworkViewAndItsRetryLoadsEverythingAgain) {
  sandbox()->script(kind().detailPath, {sandbox::Reply::drop()});
  PXMDetailController& page = openPage();
  EXPECT_TRUE(page.isLoading());
  EXPECT_TRUE(noNetworkShown(page));
  EXPECT_EQ(page.tableView()->numberOfSections(), 0);
  // No header picture under the bar: the bar picture shows under a veil, so that the white bar
  // items and the status bar do not stand on the light page.
  expectBarReadable(page);
  if (kind().noNetworkSnapshot) kit::testing::writeScreenSnapshot(*window_, kind().noNetworkSnapshot);

  ASSERT_TRUE(tapRetry(page));
  driver().pump();
  EXPECT_TRUE(driver().runUntil([&] { return !page.isLoading(); }, 10));
  settleLoads();
  EXPECT_FALSE(page.isLoading());
  EXPECT_DOUBLE_EQ(page.blurImageView()->alpha(), 0) << "the loaded page's bar follows the scroll";
  EXPECT_EQ(page.failureBarVeil()->superview(), nullptr) << "the veil stays after the failure";
  EXPECT_EQ(page.tableView()->numberOfSections(), 3);
  EXPECT_TRUE(driver().containsText(kind().shownName));
  EXPECT_EQ(requestsOf(kind().detailPath).size(), 2u);
  EXPECT_EQ(requestsOf("comment/list").size(), 2u) << "every request again";
}

TEST_P(DetailPagesTest, ADeletedItemShowsTheDeletedStateOnly) {
  sandbox()->script(kind().detailPath, {sandbox::Reply::envelope(31)});
  PXMDetailController& page = openPage();
  EXPECT_TRUE(page.isCode31Error());
  EXPECT_FALSE(noNetworkShown(page));
  EXPECT_TRUE(driver().containsText("啊哦~你访问的页面被删除或不存在哦~"));
  EXPECT_TRUE(driver().isVisible(page.errorImageView()));
  EXPECT_EQ(page.errorImageView()->image(), kit::Image::named("video_pic_none"));
  EXPECT_FALSE(driver().isVisible(page.tableView()));
  EXPECT_FALSE(driver().containsText("正在加载..."));
  // The tip 10 points under the picture, both centred.
  const double mid = page.view()->bounds().width() / 2;
  EXPECT_NEAR(page.errorImageView()->frame().midX(), mid, 0.5);
  EXPECT_NEAR(page.errorTipLabel()->frame().midX(), mid, 0.5);
  EXPECT_NEAR(page.errorTipLabel()->frame().minY(), page.errorImageView()->frame().maxY() + 10,
              1e-9);
  expectBarReadable(page);
  if (kind().deletedSnapshot) kit::testing::writeScreenSnapshot(*window_, kind().deletedSnapshot);
}

TEST_P(DetailPagesTest, AFailedCommentListLeavesTheEntryAndTheEmptyRow) {
  sandbox()->setReply("comment/list", sandbox::Reply::envelope(2));
  PXMDetailController& page = openPage();
  EXPECT_FALSE(page.isLoading());
  ASSERT_EQ(page.tableView()->numberOfSections(), 3);
  EXPECT_EQ(page.tableView()->numberOfRows(2), 2);
  page.tableView()->scrollToRow(kit::IndexPath::forRow(1, 2), kit::TableViewScrollPosition::Bottom,
                                false);
  settleLoads();
  EXPECT_TRUE(driver().containsText("还没有评论"));
}

// --- The pages that play ---------------------------------------------------------------------

TEST_P(PlayingDetailPagesTest, OnCellularPlayingAsksFirstAndNoLeavesThePageUsable) {
  setNetwork(kit::net::NetworkStatus::ReachableViaWWAN);
  PXMDetailController& page = openPage();
  tapPlay(page);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "您当前处于非wifi环境\n是否继续观看");
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled());
  EXPECT_TRUE(kind().play(page)->isEnabled());
  ASSERT_TRUE(driver().tapText("否"));
  driver().advance(1);
  EXPECT_EQ(player(), nullptr);
  EXPECT_EQ(navigation_->presentedViewController(), nullptr);
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled());

  tapPlay(page);
  ASSERT_TRUE(driver().tapText("是"));
  driver().advance(1.5);
  ASSERT_NE(player(), nullptr);
  EXPECT_FALSE(player()->flyScreen());
  closePlayer();
}

TEST_P(PlayingDetailPagesTest, TurningToLandscapeLeftOnTheLoadedPagePlays) {
  PXMDetailController& page = openPage();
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

TEST_P(PlayingDetailPagesTest, DownloadAsksOnCellularAndQueuesTheRecordOnce) {
  setNetwork(kit::net::NetworkStatus::ReachableViaWWAN);
  PXMDetailController& page = openPage();
  kit::Button* button = kind().download(page);
  ASSERT_TRUE(button->isEnabled());
  ASSERT_TRUE(driver().tap(button));
  driver().advance(0.5);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "您当前处于非wifi环境\n是否继续下载");
  ASSERT_TRUE(driver().tapText("是"));
  driver().advance(0.5);
  auto task = downloader().operationWithName(kSharedTwelveName);
  ASSERT_NE(task, nullptr);
  auto record = task->customParaData();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->download_url(), sandbox()->baseURL() + "static/media/zhangjiajie-360.mp4");
  EXPECT_EQ(record->name(), kSharedTwelveName);
  EXPECT_DOUBLE_EQ(record->fileSize(), 356.8);
  EXPECT_EQ(record->img(), sandbox()->baseURL() + "static/posters/video-12.png");
  EXPECT_EQ(record->video_id(), "12");
  EXPECT_EQ(record->cate_id(), "1");
  EXPECT_EQ(record->video_type(), 6);
  EXPECT_EQ(toast(), "成功添加至我的缓存列表");
  EXPECT_FALSE(button->isEnabled());
  task->paused();

  // Another page of the same video finds it queued.
  navigation_->popViewControllerAnimated(false);
  driver().pump();
  RQCache::shareCache().removeAllObjects();
  PXMDetailController& again = openPage();
  EXPECT_FALSE(kind().download(again)->isEnabled());
}

TEST_P(PlayingDetailPagesTest, PlayWithoutAHeadsetGoesThroughTheChooserToTheStream) {
  chooseHeadset(false);
  PXMDetailController& page = openPage();
  tapPlay(page);
  auto* chooser = topAs<PXMMyDeviceViewController>(*navigation_);
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(chooser->dismissWhenSave());
  EXPECT_TRUE(chooser->hidesBottomBarWhenPushed());
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled());
  EXPECT_EQ(player(), nullptr);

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
  EXPECT_EQ(player()->videoNames(), (std::vector<std::string>{kSharedTwelveName}));
  ASSERT_EQ(player()->videoPlayUrls().size(), 1u);
  EXPECT_EQ(player()->videoPlayUrls()[0],
            sandbox()->baseURL() + "static/media/zhangjiajie-360.mp4");
  EXPECT_EQ(player()->playModel(), 3) << "video_type 6 plays as 360";
  EXPECT_FALSE(player()->flyScreen()) << "an online video";
  closePlayer();
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled());
  EXPECT_TRUE(kind().play(page)->isEnabled());
}

TEST_P(PlayingDetailPagesTest, TwoQuickTapsPresentOnePlayerAndLeavingItReportsThePlay) {
  PXMDetailController& page = openPage();
  kind().playTwice(page);
  driver().advance(1);
  ASSERT_NE(player(), nullptr);
  EXPECT_EQ(navigation_->presentedViewController()->presentedViewController(), nullptr);
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled())
      << "the page takes touches again once it is up";
  EXPECT_FALSE(player()->flyScreen()) << "online";
  EXPECT_EQ(player()->playModel(), 3);

  // Logged out, the end of this video counts a play; a queued item after it is not this page's.
  auto end = player()->playEndBlock();
  ASSERT_TRUE(end);
  const std::string url = player()->videoPlayUrls()[0];
  end(std::string("http://127.0.0.1/other.mp4"), std::string("别的视频"), 30, std::nullopt,
      std::nullopt);
  settleRequests();
  EXPECT_TRUE(requestsOf("video/play-count").empty());
  end(url, std::string(kSharedTwelveName), 42, std::nullopt, std::nullopt);
  settleRequests();
  auto counts = paramsOf("video/play-count");
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0]["video_id"], "12");
  EXPECT_EQ(counts[0]["cate_id"], "1");

  // Logged in: the server's time, then the watch history with the page's ids.
  logIn();
  end(url, std::string(kSharedTwelveName), 42, std::nullopt, std::nullopt);
  settleRequests();
  EXPECT_EQ(requestsOf("game/get-server-info").size(), 1u);
  auto history = paramsOf("video/add-history");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["video_id"], "12");
  EXPECT_EQ(history[0]["cate_id"], "1");
  closePlayer();
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled());
}

TEST_P(PlayingDetailPagesTest, DownloadsPlayTheirLocalCopyOrTheStreamAndAGoneCopyIsReported) {
  PXMDetailController& page = openPage();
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

  // Finished: the local copy, offline, and no play report when it ends.
  task = download(true);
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

std::string kindName(const ::testing::TestParamInfo<const DetailPageKind*>& info) {
  std::string name;
  for (char c : std::string(info.param->name)) name += c == ' ' ? '_' : c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Pages, DetailPagesTest,
                         ::testing::Values(&kVideoPage, &kTopicPage, &kGamePage), kindName);
INSTANTIATE_TEST_SUITE_P(Pages, PlayingDetailPagesTest, ::testing::Values(&kVideoPage, &kTopicPage),
                         kindName);

}  // namespace
