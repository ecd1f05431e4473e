// The best-VR special page against the sandbox: its one request and its large numbered rows,
// the page without a special, a dropped request, the header buttons per device class, and the
// row buttons: play (headset chooser, local copy, Wi-Fi question), download, favourite, and the
// share control's link.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/PXMLogAndRegViewController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "catalogue/PXMBestVRTableViewCell.h"
#include "catalogue/PXMBestVRViewController.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "player/PXMVideoPlayViewController.h"
#include "records/PXMMovieModel.h"
#include "records/RQDownloadModel.h"
#include "tests/catalogue/GamePageTestSupport.h"
#include "topics/PXMMyDeviceViewController.h"

namespace {

using namespace game_test;
using detail_test::json;
using BestVR = PXMBestVRViewController;

// These tests drive the page through its own views and then judge it by the requests the sandbox
// recorded, the screens pushed or presented, and the state of the rows. A special is opened with
// its arguments, and the helper returns only once its request has settled. Rows are scrolled into
// view and fetched anew by index before a button is pressed. Headset, network and download state
// must be in place before the tap, because they decide which way it goes. Downloads are matched to
// rows by video name, so this name must stay equal to that of row 0.
constexpr const char* kFirstName = "喜马拉雅之巅：珠峰大本营360°";

class BestVRPageTest : public GamePageTest {
 protected:
  // The device model belongs to the shared current device and outlives a test. The header test
  // leaves it on its last case, so it is put back to iPhone7,2 after each test, before the base
  // fixture shuts down.
  void TearDown() override {
    kit::Device::current().setModelIdentifier("iPhone7,2");
    GamePageTest::TearDown();
  }
  // The page as `./run --open` makes it, pushed; waits for its request when it sends one.
  BestVR& open(PXMScreenArgs args) {
    auto page = madeAs<BestVR>("PXMBestVRViewController", args);
    EXPECT_NE(page, nullptr);
    // Only a page that was given an id sends a request. Without this flag, open({}) would wait for
    // a request that never comes.
    const bool asks = args.values.count(BestVR::kArgId) > 0;
    return push(page, [this, asks](BestVR& p) {
      // All parts are needed: before the request goes out the page may not be loading yet, and
      // after it ends there must be either rows or the no-network view. An empty successful list
      // would therefore not satisfy the wait.
      return !asks || (!requestsOf("slideshow-item-list").empty() && !p.isLoading() &&
                       (!p.dataList().empty() || noNetworkShown(p)));
    });
  }
  BestVR& openSpecial() {
    PXMScreenArgs args;
    // The id goes in as a 64-bit integer and comes out in the request as the string "7".
    args.values[BestVR::kArgId] = int64_t(7);
    args.values[BestVR::kArgTitle] = std::string("年度最佳VR影像");
    args.values[BestVR::kArgDesc] = std::string("十二部值得戴上眼镜反复重温的VR作品。");
    args.values[BestVR::kArgImg] = std::string("static/posters/banner-2.png");
    return open(args);
  }
  PXMBestVRTableViewCell* row(BestVR& page, int index) {
    // The row is scrolled to the middle and the loop pumped first, so that the table has a cell on
    // screen to return. The result is null if there is no cell or it is of another class.
    page.tableView()->scrollToRow(kit::IndexPath::forRow(index, 0),
                                  kit::TableViewScrollPosition::Middle, false);
    driver().pump();
    return dynamic_cast<PXMBestVRTableViewCell*>(
        page.tableView()->cellForRow(kit::IndexPath::forRow(index, 0)).get());
  }
  void tap(kit::Button* button) {
    // An ASSERT in a void helper ends only the helper, so after a failed tap the calling test
    // carries on to its own checks.
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(driver().tap(button));
    driver().advance(0.5);
  }
  void closePlayer() {
    auto* player = presented<PXMVideoPlayViewController>();
    ASSERT_NE(player, nullptr);
    // The player is closed through its own dismiss callback, which must be set. The clock then
    // runs for a second so that the dismissal can finish before stopPlayer.
    auto dismiss = player->DismissBlock();
    ASSERT_TRUE(dismiss);
    dismiss();
    driver().advance(1);
    stopPlayer();
  }
};

TEST_F(BestVRPageTest, ASpecialAsksOnceAndShowsItsVideosAsLargeNumberedRows) {
  BestVR& page = openSpecial();
  auto sent = paramsOf("slideshow-item-list");
  ASSERT_EQ(sent.size(), 1u);
  // The whole object is compared, so an extra or missing parameter fails too. Types count as well:
  // "id", "poster_type" and "system" are strings, while the other three are numbers.
  EXPECT_EQ(sent[0], (json{{"page", 0},
                           {"id", "7"},
                           {"show_type", 3},
                           {"poster_type", "1"},
                           {"start_position", 0},
                           {"system", "2"}}));
  // The bar title is fixed text; the title passed in the arguments is not shown here but is used
  // for sharing.
  EXPECT_EQ(page.title(), "The best VR");
  ASSERT_EQ(page.dataList().size(), 12u);
  EXPECT_EQ(page.tableView()->numberOfRows(0), 12);
  EXPECT_EQ(page.movieCountBtn()->currentTitle(), "12部");
  const double w = kit::Screen::main().bounds().width();
  // The height follows the screen width: at 375 points it is 375 * 0.568 + 150 = 363.
  EXPECT_DOUBLE_EQ(PXMBestVRTableViewCell::rowHeight(), w * 0.568 + 150);
  EXPECT_DOUBLE_EQ(page.tableView()->rowHeight(), w * 0.568 + 150);
  EXPECT_EQ(page.tableHeaderView()->frame(), (kit::Rect{0, 0, w, 545}));
  EXPECT_TRUE(driver().containsText("The best VR"));

  auto* first = row(page, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->indexLabel()->text(), "1");
  EXPECT_EQ(first->nameLabel()->text(), kFirstName);
  EXPECT_EQ(first->contentLabel()->text(),
            "从海拔五千米的大本营出发，跟随登山队穿越昆布冰川，仰望世界之巅的日照金山。");
  EXPECT_NE(first->pictureView()->image(), kit::Image::named("landHolder")) << "picture arrived";
  EXPECT_FALSE(first->enshrineButton()->isSelected());
  EXPECT_FALSE(first->downloadButton()->isSelected());
  // Labels count from 1 while rows count from 0, so row 11 shows "12".
  auto* last = row(page, 11);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->indexLabel()->text(), "12");
  // Looking at row 11 left the table near its end, so it goes back to the top and the loads settle
  // before the picture is taken.
  page.tableView()->setContentOffset({0, 0}, false);
  settleLoads();
  kit::testing::writeScreenSnapshot(*window_, "best_vr");
}

TEST_F(BestVRPageTest, WithoutASpecialItSendsNothingAndADroppedRequestOffersARetry) {
  BestVR& empty = open({});
  EXPECT_TRUE(requestsOf("slideshow-item-list").empty());
  EXPECT_EQ(empty.tableView()->numberOfRows(0), 0);
  EXPECT_FALSE(noNetworkShown(empty));
  // The empty page is taken off first, so that the second one is pushed onto the same stack as in
  // the other tests.
  navigation_->popViewControllerAnimated(false);
  driver().pump();

  // Only one reply is scripted: the first request is dropped and the retry gets the sandbox's
  // normal twelve videos.
  sandbox()->script("slideshow-item-list", {sandbox::Reply::drop()});
  BestVR& page = openSpecial();
  EXPECT_TRUE(noNetworkShown(page));
  EXPECT_EQ(page.tableView()->numberOfRows(0), 0);
  EXPECT_EQ(page.movieCountBtn()->currentTitle(), "0部");
  ASSERT_TRUE(tapRetry(page));
  settleLoads();
  EXPECT_TRUE(driver().runUntil([&] { return page.dataList().size() == 12; }, 10));
  // The dropped request is counted as well, so one failure and one retry make two.
  EXPECT_EQ(requestsOf("slideshow-item-list").size(), 2u);
}

TEST_F(BestVRPageTest, TheHeaderButtonsFollowTheDeviceClass) {
  struct Case {
    const char* model;
    BestVR::HeaderButtonMetrics metrics;
  } cases[] = {
      {"iPhone5,2", {8, 8, 120}},    // iPhone 5
      {"iPhone7,2", {28, 28, 140}},  // iPhone 6
      {"iPhone7,1", {40, 40, 150}},  // iPhone 6 Plus keeps the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // The model is set before the page is made, so that everything the page reads from the device
    // class sees the right one.
    ASSERT_TRUE(kit::Device::current().setModelIdentifier(c.model));
    auto page = BestVR::bestVRVC();
    // This page is never pushed, so its view is asked for directly and the constraints are then
    // applied by hand.
    page->view();
    page->reloadCons();
    EXPECT_EQ(page->headerButtonMetrics().leftMargin, c.metrics.leftMargin);
    EXPECT_EQ(page->headerButtonMetrics().rightMargin, c.metrics.rightMargin);
    EXPECT_EQ(page->headerButtonMetrics().leftWidth, c.metrics.leftWidth);
    // The metrics must also reach the button itself: on iPhone5,2 its frame starts at x 8 and is
    // 120 wide.
    EXPECT_EQ(page->movieCountBtn()->frame().origin.x, c.metrics.leftMargin);
    EXPECT_EQ(page->movieCountBtn()->frame().size.width, c.metrics.leftWidth);
  }
}

TEST_F(BestVRPageTest, PlayWithoutAHeadsetPushesTheChooserAndAFinishedDownloadPlaysLocally) {
  chooseHeadset(false);
  BestVR& page = openSpecial();
  tap(row(page, 0)->playButton());
  driver().advance(1);
  EXPECT_NE(topAs<PXMMyDeviceViewController>(*navigation_), nullptr);
  // The table must accept touches again after a play tap, whichever branch was taken; otherwise
  // the user would come back to a dead list.
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled());
  EXPECT_EQ(navigation_->presentedViewController(), nullptr);
  navigation_->popViewControllerAnimated(false);
  driver().pump();

  // A finished download of the video's name plays its local copy, without the Wi-Fi question.
  chooseHeadset(true);
  // The record carries the same name and video id, "701", as row 0. The name is what lets the page
  // find the finished task.
  auto record = RQDownloadModel::downloadModelWithDownload_url(std::nullopt, kFirstName, 0,
                                                               std::nullopt, "701", "7", 6);
  // A small picture stands in for the video file, since only the completion of the task and the
  // local path matter here.
  auto task = VAZOdurovurez::shareDownloader().startDownloadWithUrlStr(
      sandbox()->baseURL() + "static/posters/video-12.png", kFirstName, 0, record, std::nullopt,
      nullptr, nullptr);
  ASSERT_NE(task, nullptr);
  ASSERT_TRUE(driver().runUntil([&] { return task->isCompletion(); }, 30));
  // Cellular is switched on only after the download is complete, so a question before playing
  // could come only from the tap below.
  setNetwork(kit::net::NetworkStatus::ReachableViaWWAN);
  tap(row(page, 0)->playButton());
  auto* player = presented<PXMVideoPlayViewController>();
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(player->videoPlayUrls().size(), 1u);
  EXPECT_EQ(player->videoPlayUrls()[0].rfind("file://", 0), 0u) << player->videoPlayUrls()[0];
  EXPECT_TRUE(player->flyScreen()) << "not an online video";
  closePlayer();
  // The rows read the download list when they are filled.
  page.tableView()->reloadData();
  EXPECT_TRUE(row(page, 0)->downloadButton()->isSelected());
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled());
  // The loads settle before the check, since a report still on its way would otherwise be missed.
  settleLoads();
  EXPECT_TRUE(requestsOf("member/feedback").empty());
}

TEST_F(BestVRPageTest, AGoneDownloadIsReportedOnceAndAnUnfinishedOnePlaysOnline) {
  BestVR& page = openSpecial();
  auto& downloader = VAZOdurovurez::shareDownloader();
  // Starts a task under a row's name. With finish it waits up to 30 seconds for completion;
  // without it the task is paused at once, so that it stays unfinished.
  auto startTask = [&](const char* name, bool finish) {
    auto record = RQDownloadModel::downloadModelWithDownload_url(std::nullopt, name, 0,
                                                                 std::nullopt, "", "7", 6);
    const std::string url = finish ? sandbox()->baseURL() + "static/posters/video-12.png"
                                   : std::string("http://127.0.0.1:9/video-12.png");
    auto task =
        downloader.startDownloadWithUrlStr(url, name, 0, record, std::nullopt, nullptr, nullptr);
    // The lambda returns a value, so a fatal ASSERT cannot be used inside it; callers assert on
    // the returned task instead.
    EXPECT_NE(task, nullptr);
    if (task && finish) {
      EXPECT_TRUE(driver().runUntil([&] { return task->isCompletion(); }, 30));
    } else if (task) {
      task->paused();
    }
    return task;
  };
  // Still under way: the stream, and no report.
  auto unfinished = startTask("深海巨兽：与座头鲸共舞", false);
  ASSERT_TRUE(unfinished && !unfinished->isCompletion());
  tap(row(page, 1)->playButton());
  settleLoads();
  EXPECT_TRUE(requestsOf("member/feedback").empty());
  auto* player = presented<PXMVideoPlayViewController>();
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->flyScreen());
  closePlayer();

  // Finished, then its folder gone: one report, then the stream.
  auto gone = startTask(kFirstName, true);
  ASSERT_TRUE(gone && gone->isCompletion());
  // remove_all returns how many entries it deleted. A count above 0 proves that the downloaded
  // files were there, so the page really meets a finished task whose copy has vanished.
  ASSERT_GT(std::filesystem::remove_all(gone->localFullPath()), 0u);
  tap(row(page, 0)->playButton());
  settleLoads();
  auto reports = paramsOf("member/feedback");
  // Exactly one report in the whole test: the unfinished download before it added none.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["contact"], "下载bug自动提交报告");
  EXPECT_EQ(reports[0]["user_id"], 0);
  EXPECT_EQ(reports[0]["content"].get<std::string>().rfind("localDes:", 0), 0u);
  player = presented<PXMVideoPlayViewController>();
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->flyScreen());
  EXPECT_EQ(player->videoPlayUrls()[0].rfind("http", 0), 0u) << player->videoPlayUrls()[0];
  closePlayer();
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled());
}

TEST_F(BestVRPageTest, OnCellularTheWifiQuestionAsksAndNoLeavesThePageUsable) {
  setNetwork(kit::net::NetworkStatus::ReachableViaWWAN);
  BestVR& page = openSpecial();
  // No local copy exists for row 1, so on cellular the page has to ask before it streams.
  tap(row(page, 1)->playButton());
  auto* alert = presented<kit::AlertController>();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), "您当前处于非wifi环境\n是否继续观看");
  ASSERT_TRUE(driver().tapText("否"));
  driver().advance(1);
  // After a refusal neither the question nor a player may remain on screen, and the table has to
  // be usable again.
  EXPECT_EQ(navigation_->presentedViewController(), nullptr);
  EXPECT_TRUE(page.tableView()->isUserInteractionEnabled());

  // The download asks too; "否" starts nothing and leaves the row unmarked.
  tap(row(page, 1)->downloadButton());
  alert = presented<kit::AlertController>();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), "您当前处于非wifi环境\n是否继续下载");
  ASSERT_TRUE(driver().tapText("否"));
  driver().advance(1);
  EXPECT_FALSE(
      VAZOdurovurez::shareDownloader().haveAddToDownloadWithFileName("深海巨兽：与座头鲸共舞"));
  EXPECT_FALSE(row(page, 1)->downloadButton()->isSelected());

  // "是" plays the stream.
  tap(row(page, 1)->playButton());
  ASSERT_TRUE(driver().tapText("是"));
  // This wait is longer than the one after "否" because the question has to leave and the player
  // has to appear.
  driver().advance(1.5);
  auto* player = presented<PXMVideoPlayViewController>();
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->flyScreen());
  EXPECT_EQ(player->videoPlayUrls()[0], sandbox()->baseURL() + "static/media/whale-shark-3d.mp4");
  closePlayer();
}

TEST_F(BestVRPageTest, DownloadQueuesTheVideoAndMarksItsRow) {
  BestVR& page = openSpecial();
  auto* cell = row(page, 2);
  ASSERT_NE(cell, nullptr);
  tap(cell->downloadButton());
  EXPECT_EQ(toast(pushed_ ? pushed_->view().get() : nullptr), "成功添加至我的缓存列表");
  auto& downloader = VAZOdurovurez::shareDownloader();
  // The task is looked up by the name of row 2, which shows that the page queued it under that
  // name.
  auto task = downloader.operationWithName("极光之夜：北极圈露营实录");
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(row(page, 2)->downloadButton()->isSelected());
  // A marked row does not ask again.
  tap(row(page, 2)->downloadButton());
  EXPECT_TRUE(row(page, 2)->downloadButton()->isSelected());
  // The downloader is shared, so the task is paused rather than left running beyond this test.
  task->paused();
}

TEST_F(BestVRPageTest, ADownloadTheDownloaderRefusesSaysSoAndLeavesTheRowUnmarked) {
  // A video without a name cannot be queued: the downloader files tasks by name.
  sandbox()->script(
      "slideshow-item-list",
      {sandbox::Reply::envelope(
          1, json::array(
                 {json{{"video_id", "799"}, {"cate_id", "7"}, {"name", ""}, {"video_type", 6}}}))});
  BestVR& page = openSpecial();
  // The page still lists the scripted video; the refusal comes only when its download button is
  // pressed.
  ASSERT_EQ(page.dataList().size(), 1u);
  tap(row(page, 0)->downloadButton());
  EXPECT_EQ(toast(pushed_ ? pushed_->view().get() : nullptr), "添加下载失败");
  EXPECT_FALSE(row(page, 0)->downloadButton()->isSelected());
}

TEST_F(BestVRPageTest, FavouriteAsksForALoginFirstAndThenAdds) {
  BestVR& page = openSpecial();
  tap(row(page, 0)->enshrineButton());
  driver().advance(1);
  // The tap while logged out leads to the login screen and must not mark the row.
  EXPECT_NE(topAs<PXMLogAndRegViewController>(*navigation_), nullptr);
  EXPECT_FALSE(row(page, 0)->enshrineButton()->isSelected());
  navigation_->popViewControllerAnimated(false);
  driver().pump();

  logIn();
  tap(row(page, 0)->enshrineButton());
  settleLoads();
  EXPECT_EQ(toast(pushed_ ? pushed_->view().get() : nullptr), "收藏成功");
  auto added = paramsOf("member/add-collection");
  // One request in all, although the button was pressed twice: the press before the login sent
  // nothing.
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]["type"], "1");
  EXPECT_EQ(added[0]["item_id"], "701");
  EXPECT_EQ(added[0]["cate_id"], "7");
  EXPECT_TRUE(row(page, 0)->enshrineButton()->isSelected());
}

TEST_F(BestVRPageTest, BackOverAScrolledTableTheBarKeepsTheColoursOfTheOffset) {
  BestVR& page = openSpecial();
  // All pages of the navigation controller share this one bar, so a page on top can change its
  // colours, and this page has to restore them when it returns.
  kit::NavigationBar& bar = navigation_->navigationBar();
  // A page over this one (the login screen), and back.
  auto overAndBack = [&] {
    // The round trip is made without animation, but the clock still advances a second so that the
    // login screen fully appears and can affect the bar.
    navigation_->pushViewController(PXMLogAndRegViewController::logAndRegVC(), false);
    driver().advance(1);
    navigation_->popViewControllerAnimated(false);
    driver().pump();
    ASSERT_EQ(top(), &page);
  };
  // 300 points down, the bar is expected to be coloured and practically opaque, with dark status
  // bar text to match.
  page.tableView()->setContentOffset({0, 300}, false);
  driver().pump();
  ASSERT_TRUE(UINavigationBar_Extension::et_backGroundColor(bar));
  EXPECT_NEAR(UINavigationBar_Extension::et_backGroundColor(bar)->r, 0.96, 1e-9);

  overAndBack();
  // The table must keep its offset across the round trip, because the bar colours are derived from
  // it.
  EXPECT_DOUBLE_EQ(page.tableView()->contentOffset().y, 300);
  auto background = UINavigationBar_Extension::et_backGroundColor(bar);
  ASSERT_TRUE(background);
  EXPECT_NEAR(background->r, 0.96, 1e-9);
  EXPECT_GT(background->a, 0.99);
  EXPECT_TRUE(page.isStateBar());
  EXPECT_EQ(page.preferredStatusBarStyle(), kit::StatusBarStyle::Default);

  // At the top the bar is clear, as on the first appearance.
  page.tableView()->setContentOffset({0, 0}, false);
  driver().pump();
  overAndBack();
  EXPECT_EQ(UINavigationBar_Extension::et_backGroundColor(bar), kit::Color::clear());
  EXPECT_EQ(page.preferredStatusBarStyle(), kit::StatusBarStyle::LightContent);
}

TEST_F(BestVRPageTest, TheShareControlSendsTheSpecialsLinkWithOneSlash) {
  std::vector<kit::ShareItem> shared;
  // The real panel is replaced by one that records the item and reports success at once, which is
  // what brings up the success toast checked below.
  PXMScreenRegistry::shared().setSharePanel(
      [&shared](const kit::ShareItem& item, kit::ShareCompletion completion, kit::ViewController*) {
        shared.push_back(item);
        completion(true, std::nullopt);
      });
  BestVR& page = openSpecial();
  tap(page.movieShareBtn());
  ASSERT_EQ(shared.size(), 1u);
  std::string base = sandbox()->baseURL();
  // The base address already ends in a slash, so joining it carelessly with "/topic" would give
  // two.
  ASSERT_EQ(base.back(), '/');
  EXPECT_EQ(shared[0].url, base + "topic/2-7-2-1");
  EXPECT_EQ(shared[0].url.find("//topic"), std::string::npos);
  EXPECT_EQ(shared[0].title, "年度最佳VR影像");
  EXPECT_EQ(shared[0].text, "十二部值得戴上眼镜反复重温的VR作品。");
  // The image argument was a relative path; the shared item must carry the full address.
  EXPECT_EQ(shared[0].imageURL, base + "static/posters/banner-2.png");
  EXPECT_EQ(toast(pushed_ ? pushed_->view().get() : nullptr), "分享成功");
  // A base without a trailing slash gets one added, so both forms end with a single slash. The id
  // is the second number: 7 gives "2-7-2-1" and 9 gives "2-9-2-1".
  EXPECT_EQ(BestVR::shareLink("http://h/api", "9"), "http://h/api/topic/2-9-2-1");
}

}  // namespace
