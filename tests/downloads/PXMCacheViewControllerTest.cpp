#include "downloads/PXMCacheViewController.h"

#include <map>

#include "CacheScreenTestSupport.h"
#include "util/CoBaseUtils.h"
#include "downloads/BDWDownloadAccount.h"
#include "downloads/BDWDownloadNomarlOperation.h"
#include "downloads/VAZOdurovurezM3u8Operation.h"
#include "kit/core/KeyedArchive.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Plist.h"
#include "kit/gl/GLContext.h"
#include "kit/media/AudioSession.h"
#include "kit/media/MediaPlayer.h"
#include "kit/net/FileServer.h"
#include "kit/testing/DamagedFiles.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/ProgressView.h"
#include "player/BDWVideoPalyBootomView.h"
#include "player/PXM3DPlayerManager.h"
#include "player/PXMUserGuide.h"
#include "player/PXMVideoPlayViewController.h"
#include "vr/player/GLES2VideoController.h"
#include "vr/player/PlayerManager.h"

namespace cache_screen_test {
namespace {

using Cell = PXMCacheTableViewCell;
using Screen = PXMCacheViewController;

constexpr const char* kFileName = "张家界 离线缓存";
constexpr const char* kHlsName = "张家界 分段缓存";

std::string withName(const char* format, const std::string& name) {
  std::string text = format;
  text.replace(text.find("%@"), 2, name);
  return text;
}

class CacheListTest : public CacheScreenTest {
 protected:
  // Taps the row's control button as a user does.
  void tapControl(int row) {
    Cell* cell = rowAt(row);
    ASSERT_NE(cell, nullptr) << "row " << row;
    ASSERT_TRUE(driver().tap(cell->controlBtn())) << "row " << row;
    driver().pump();
  }
  void tapRow(int row) {
    Cell* cell = rowAt(row);
    ASSERT_NE(cell, nullptr) << "row " << row;
    ASSERT_TRUE(driver().tap(cell->nameLabel())) << "row " << row;
    driver().pump();
  }
  void tapBack() {
    auto item = screen_->navigationItem().leftBarButtonItem();
    ASSERT_NE(item, nullptr);
    kit::View* button = navigation_->navigationBar().viewForItem(item.get());
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(driver().tap(button));
    driver().pump();
  }
  std::string caption(int row) { return rowAt(row) ? rowAt(row)->controlLabel()->text() : "?"; }
  Task taskAt(size_t index) {
    const auto& tasks = downloader().downloadingArray();
    return index < tasks.size() ? tasks[index] : nullptr;
  }
  bool toastShows(const std::string& text) {
    driver().pump();
    return driver().containsText(text);
  }
  // A task paused by the user before the list opened.
  Task pausedDownload(const std::string& name) {
    Task task = startDownload(name, std::string("/") + kClip);
    downloader().pauseDownloadWithKey(task->key(), nullptr);
    EXPECT_TRUE(task->isPaused());
    return task;
  }
};

TEST_F(CacheListTest, WithoutTasksTheEmptyStateAndTheNoticeShow) {
  Screen& screen = open();
  EXPECT_EQ(screen.title(), "我的缓存");
  EXPECT_TRUE(screen.tableView()->isHidden());
  EXPECT_TRUE(screen.delEditBtn()->isHidden());
  EXPECT_TRUE(screen.choseAllBtn()->isHidden());
  EXPECT_TRUE(driver().isVisible(screen.emptyImageView()));
  EXPECT_TRUE(driver().isVisible(screen.emptyLabel()));
  EXPECT_EQ(screen.emptyLabel()->text(), Screen::kEmptyText);
  EXPECT_TRUE(driver().isVisible(screen.tipLabel()));
  EXPECT_EQ(screen.tipLabel()->text(), Screen::kTipText);
}

TEST_F(CacheListTest, RowsFollowTheQueueThroughPauseResumeAndTheEnd) {
  const std::string clip = readFile(mediaPath(kClip));
  Task file =
      downloader().startDownloadWithUrlStr(origin_.url(kClip), kFileName, double(clip.size()),
                                           defaultRecord(), std::nullopt, nullptr, nullptr);
  // The playlist's second segment does not come until the task is paused.
  startDownload(kHlsName, std::string("/held/") + kPlaylist);
  open();
  ASSERT_EQ(screen_->tableView()->numberOfRows(0), 2);
  EXPECT_EQ(rowAt(0)->nameLabel()->text(), kFileName);
  EXPECT_EQ(caption(1), "等待中");

  // The file's first part came, and the rest trickles: its row shows it running, with a size so
  // far.
  ASSERT_TRUE(waitUntil([&] { return file->completionPercent() > 0.1; }));
  driver().pump();
  EXPECT_EQ(caption(0), "缓存中");
  EXPECT_EQ(rowAt(0)->controlBtn()->tag(), Cell::kTagDownloading);
  EXPECT_NE(rowAt(0)->sizeLabel()->text(), "0.00M/0.10M");
  EXPECT_GT(rowAt(0)->downloadProgress()->progress(), 0.0);

  // Pause: the row says so at once, the task may not resume by itself, and its end is told.
  tapControl(0);
  EXPECT_EQ(caption(0), "已暂停");
  EXPECT_FALSE(file->canAutoResume());
  EXPECT_TRUE(waitUntil([&] { return toastShows(withName("%@已暂停", kFileName)); }));
  // The queue moves on to the playlist.
  ASSERT_TRUE(waitUntil([&] {
    driver().pump();
    return caption(1) == "缓存中";
  }));

  // Resume: the detail's "download_url" for a file task, then the queue.
  tapControl(0);
  ASSERT_TRUE(waitUntil([&] { return taskAt(0) != file; }));
  EXPECT_EQ(taskAt(0)->urlStr(), sandboxMedia(kClip));
  EXPECT_EQ(caption(0), "等待中");
  auto details = requestsOf("video/detail");
  ASSERT_EQ(details.size(), 1u);
  ASSERT_TRUE(details[0].params);
  EXPECT_EQ((*details[0].params)["cate_id"], kCateId);
  EXPECT_EQ((*details[0].params)["video_id"], kVideoId);

  // Pausing the playlist lets the file finish from the sandbox.
  Task hls = taskAt(1);
  tapControl(1);
  EXPECT_EQ(caption(1), "已暂停");
  ASSERT_TRUE(waitUntil([&] { return toastShows(withName("%@下载完成", kFileName)); }, 30));
  EXPECT_EQ(rowAt(0)->controlBtn()->tag(), Cell::kTagFinished);
  EXPECT_EQ(caption(0), "已完成");
  EXPECT_TRUE(rowAt(0)->downloadProgress()->isHidden());
  EXPECT_EQ(rowAt(0)->sizeLabel()->text(), "0.10M/0.10M");
  auto finished = std::dynamic_pointer_cast<BDWDownloadNomarlOperation>(taskAt(0));
  ASSERT_TRUE(finished);
  EXPECT_EQ(readFile(finished->localFullPath() + "/" + *finished->saveFileName()), clip);

  // The playlist resumes from the detail's "video_url".
  tapControl(1);
  ASSERT_TRUE(waitUntil([&] { return taskAt(1) != hls; }));
  EXPECT_EQ(taskAt(1)->urlStr(), sandboxMedia(kPlaylist));
  ASSERT_TRUE(waitUntil([&] { return toastShows(withName("%@下载完成", kHlsName)); }, 30));
  EXPECT_EQ(rowAt(1)->controlBtn()->tag(), Cell::kTagFinished);
  EXPECT_TRUE(std::dynamic_pointer_cast<VAZOdurovurezM3u8Operation>(taskAt(1)));
  EXPECT_TRUE(taskAt(1)->isCompletion());
}

TEST_F(CacheListTest, ResumeIsRefusedWithoutNetworkAndOnCellularWhenWifiOnly) {
  struct Case {
    kit::net::NetworkStatus status;
    const char* toast;
  };
  const Case cases[] = {
      {kit::net::NetworkStatus::NotReachable, "网络无连接"},
      {kit::net::NetworkStatus::ReachableViaWWAN, "您已设置仅在WiFi下下载"},
  };
  PXMUserAccountViewModel::shareUserAccount().setIsWifi(true);
  Task task = pausedDownload(kFileName);
  open();
  EXPECT_EQ(caption(0), "已暂停");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toast);
    kit::net::Reachability::setOverride(c.status);
    ASSERT_TRUE(waitUntil(
        [&] { return kit::net::NetworkMonitor::shared().status() == int64_t(c.status); }));
    tapControl(0);
    EXPECT_TRUE(toastShows(c.toast));
    EXPECT_EQ(taskAt(0), task);
    EXPECT_TRUE(task->isPaused());
    EXPECT_TRUE(task->canAutoResume());
    EXPECT_EQ(caption(0), "已暂停");
    driver().advance(1.5);  // the toast goes
  }
  EXPECT_TRUE(requestsOf("video/detail").empty());
}

// A download that cannot make its folder is listed paused, and trying it again tells the user
// that it failed and leaves it paused.
TEST_F(CacheListTest, ATaskWithoutItsFolderIsPausedAndItsResumeFails) {
  const downloads_test::UnwritableRoot unwritable;  // the user may not write in the root
  ASSERT_TRUE(unwritable.ok());
  Task task = startDownload(kFileName, std::string("/") + kClip);
  EXPECT_TRUE(task->isPaused());
  ASSERT_TRUE(kit::testing::mainQueueBarrier());  // its failure, told to no one
  open();
  EXPECT_EQ(caption(0), "已暂停");
  EXPECT_FALSE(toastShows(withName("%@下载失败", kFileName)));
  tapControl(0);
  EXPECT_TRUE(waitUntil([&] { return toastShows(withName("%@下载失败", kFileName)); }));
  EXPECT_EQ(requestsOf("video/detail").size(), 1u);
  EXPECT_NE(taskAt(0), task);  // the copy the resume made, which failed too
  EXPECT_TRUE(taskAt(0)->isPaused());
  EXPECT_EQ(caption(0), "已暂停");
  EXPECT_EQ(rowAt(0)->controlBtn()->tag(), Cell::kTagPaused);
}

// A disk that takes no more: the task that ran into it keeps what it wrote and waits, paused;
// the tasks after it wait, paused, without starting; the user is told once, wherever they are
// ("空间不足", and no row says "下载失败"), and none of them resumes by itself. A resume of the user's that finds
// no room is told again; with room, a resume finishes the task from where it stopped, and a
// restart finds every task with its files.
TEST_F(CacheListTest, AFullDiskIsToldOnceAndItsTasksWaitWithWhatTheyWrote) {
  const std::string clip = readFile(mediaPath(kClip));
  constexpr size_t kRoom = 60000;  // less than the clip
  ASSERT_GT(clip.size(), kRoom);
  const char* names[] = {"满盘 一", "满盘 二", "满盘 三"};
  int noSpaceReports = 0;
  const uint64_t observation = kit::NotificationCenter::defaultCenter().addObserver(
      nullptr, kBDWDownloadNoSpaceNotification, nullptr,
      [&](const kit::Notification&) { ++noSpaceReports; });
  // The first one's file comes once all three wait in the queue.
  auto gate = std::make_shared<kit::testing::ReplyGate>();
  origin_.setHandler("GET", "/gated", [&clip, gate](const RecordedRequest& r) {
    ScriptedReply reply = fileReply(clip, r);
    if (r.method == "GET") {
      reply.action = ScriptedReply::Action::Stall;
      reply.partialBody = 0;
      reply.gate = gate;
    }
    return reply;
  });
  std::vector<Task> tasks;
  {
    downloads_test::FileSizeLimit limit(kRoom);
    tasks.push_back(startDownload(names[0], "/gated"));
    for (const char* name : {names[1], names[2]})
      tasks.push_back(startDownload(name, std::string("/fast/") + kClip));
    gate->open();
    ASSERT_TRUE(waitUntil([&] {
      return toastShows("空间不足") &&
             std::all_of(tasks.begin(), tasks.end(), [](const Task& t) { return t->isPaused(); });
    }));
    EXPECT_EQ(noSpaceReports, 1) << "only the first ran into the full disk";
    EXPECT_TRUE(readFile(tasks[0]->localFullPath() + "/" + *tasks[0]->tempFileName()) ==
                clip.substr(0, kRoom));
    open();
    for (size_t i = 0; i < std::size(names); ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(caption(int(i)), "已暂停");
      EXPECT_FALSE(tasks[i]->canAutoResume());
      EXPECT_FALSE(toastShows(withName("%@下载失败", names[i])));
      if (i > 0) {
        EXPECT_FALSE(std::filesystem::exists(tasks[i]->localFullPath() + "/" +
                                             *tasks[i]->tempFileName()));
      }
    }
    driver().advance(2);  // the toast goes
    EXPECT_FALSE(toastShows("空间不足"));
    downloader().safeResumeAllDownloadOperation();
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(taskAt(i), tasks[i]) << names[i];

    // The user resumes the first while the disk is still full: told again.
    tapControl(0);
    ASSERT_TRUE(waitUntil([&] { return taskAt(0) != tasks[0] && taskAt(0)->isPaused(); }));
    EXPECT_TRUE(waitUntil([&] { return toastShows("空间不足"); }));
    EXPECT_FALSE(taskAt(0)->canAutoResume()) << "tapped to resume, paused by the full disk";
    driver().advance(2);
  }
  kit::NotificationCenter::defaultCenter().removeObserver(observation);

  // Room again.
  tapControl(0);
  ASSERT_TRUE(waitUntil([&] { return taskAt(0)->isCompletion(); }, 30));
  EXPECT_TRUE(readFile(taskAt(0)->localFullPath() + "/" + *taskAt(0)->saveFileName()) == clip);
  VAZOdurovurez::resetShareDownloader();
  ASSERT_EQ(downloader().downloadingArray().size(), std::size(names));
  for (const char* name : names) EXPECT_TRUE(downloader().operationWithName(name)) << name;
  EXPECT_TRUE(downloader().operationWithName(names[0])->isCompletion());
}

// A download started when the disk has no room even for the list of downloads is not kept (the
// next start would lose it, its folder left behind): no task, no folder, and the user is told.
// With room again the same start downloads.
TEST_F(CacheListTest, ADownloadStartedOnAFullDiskIsDroppedAndSaysSo) {
  open();
  const std::string root = BDWDownloadFileTools::saveFilePath();
  auto folders = [&] {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(root))
      if (entry.path().filename() != BDWDownloadAccount::kStateFolderName)
        names.push_back(entry.path().filename().string());
    return names;
  };
  {
    downloads_test::FileSizeLimit limit(0);
    EXPECT_EQ(startDownload("满盘", std::string("/fast/") + kClip), nullptr);
    EXPECT_TRUE(waitUntil([&] { return toastShows("空间不足"); }));
  }
  EXPECT_TRUE(downloader().downloadingArray().empty());
  EXPECT_TRUE(folders().empty());
  driver().advance(2);

  Task task = startDownload("满盘", std::string("/fast/") + kClip);
  ASSERT_TRUE(task);
  ASSERT_TRUE(waitUntil([&] { return task->isCompletion(); }, 30));
  EXPECT_EQ(folders(), std::vector<std::string>{"满盘"});
  EXPECT_FALSE(toastShows("空间不足"));
}

TEST_F(CacheListTest, EditModeSelectsAllTwiceAndDeletesTasksWithTheirFolders) {
  std::vector<Task> tasks;
  for (const char* name : {"第一集", "第二集", "第三集"}) tasks.push_back(pausedDownload(name));
  Screen& screen = open();

  ASSERT_TRUE(driver().tap(screen.delEditBtn()));
  driver().pump();
  EXPECT_TRUE(screen.isEdited());
  EXPECT_EQ(screen.delEditBtn()->currentTitle(), "删除");
  EXPECT_FALSE(screen.delEditBtn()->isEnabled());
  EXPECT_FALSE(screen.choseAllBtn()->isHidden());
  EXPECT_FALSE(rowAt(0)->controlBtn()->isUserInteractionEnabled());

  // "全选" twice: everything, then nothing.
  for (size_t expected : {3u, 0u}) {
    ASSERT_TRUE(driver().tap(screen.choseAllBtn()));
    driver().pump();
    EXPECT_EQ(screen.tableView()->indexPathsForSelectedRows().size(), expected);
    EXPECT_EQ(screen.delEditBtn()->isEnabled(), expected > 0);
    EXPECT_EQ(screen.choseAllBtn()->isSelected(), expected > 0);
  }

  // One row, deleted with its folder; the list stays in edit mode.
  tapRow(1);
  EXPECT_TRUE(screen.delEditBtn()->isEnabled());
  EXPECT_FALSE(rowAt(1)->shadowView()->isHidden());
  const std::string folder = tasks[1]->localFullPath();
  ASSERT_TRUE(std::filesystem::exists(folder));
  ASSERT_TRUE(driver().tap(screen.delEditBtn()));
  driver().pump();
  EXPECT_FALSE(std::filesystem::exists(folder));
  ASSERT_EQ(downloader().downloadingArray().size(), 2u);
  EXPECT_EQ(screen.tableView()->numberOfRows(0), 2);
  EXPECT_EQ(rowAt(1)->nameLabel()->text(), "第三集");
  EXPECT_TRUE(screen.isEdited());

  // The rest: the empty state. The table is saved once for both rows, without them and with
  // both folders among the removals, before any of their files goes.
  const std::string archive = BDWDownloadAccount::archivePath();
  std::vector<std::string> saved;
  std::vector<bool> foldersWhole;
  BDWDownloadAccount::setBeforeRenameHookForTesting([&] {
    saved.push_back(readFile(archive + ".saving"));
    foldersWhole.push_back(std::filesystem::exists(tasks[0]->localFullPath()) &&
                           std::filesystem::exists(tasks[2]->localFullPath()));
  });
  ASSERT_TRUE(driver().tap(screen.choseAllBtn()));
  ASSERT_TRUE(driver().tap(screen.delEditBtn()));
  BDWDownloadAccount::setBeforeRenameHookForTesting(nullptr);
  driver().pump();
  ASSERT_EQ(saved.size(), 1u) << "the table was saved once per row";
  EXPECT_TRUE(foldersWhole[0]) << "files went before the save";
  auto written = kit::Coder::fromValue(kit::readPlistData(saved[0]).value_or(kit::Value()));
  ASSERT_TRUE(written);
  EXPECT_EQ(BDWDownloadAccount::tableOf(*written)->size(), 0u);
  auto removing = written->decodeValue(VAZOdurovurez::kRemovingFoldersKey);
  ASSERT_TRUE(removing);
  EXPECT_EQ(removing->asArray().size(), 2u);
  EXPECT_TRUE(downloader().downloadingArray().empty());
  EXPECT_TRUE(screen.tableView()->isHidden());
  EXPECT_TRUE(screen.delEditBtn()->isHidden());
  EXPECT_TRUE(screen.choseAllBtn()->isHidden());
  EXPECT_TRUE(driver().isVisible(screen.emptyLabel()));
  for (const Task& task : tasks) EXPECT_FALSE(std::filesystem::exists(task->localFullPath()));

  // The archive forgot them too: a new downloader restores nothing.
  VAZOdurovurez::resetShareDownloader();
  EXPECT_TRUE(downloader().downloadingArray().empty());
}

TEST_F(CacheListTest, BackInEditModeLeavesOnlyEditMode) {
  pausedDownload(kFileName);
  Screen& screen = open();
  ASSERT_TRUE(driver().tap(screen.delEditBtn()));
  driver().pump();
  tapRow(0);
  ASSERT_EQ(screen.tableView()->indexPathsForSelectedRows().size(), 1u);

  tapBack();
  EXPECT_EQ(top(), screen_.get());
  EXPECT_FALSE(screen.isEdited());
  EXPECT_TRUE(screen.tableView()->indexPathsForSelectedRows().empty());
  EXPECT_EQ(screen.delEditBtn()->currentTitle(), "编辑");
  EXPECT_TRUE(screen.delEditBtn()->isEnabled());
  EXPECT_TRUE(screen.choseAllBtn()->isHidden());
  EXPECT_TRUE(rowAt(0)->controlBtn()->isUserInteractionEnabled());
  EXPECT_TRUE(rowAt(0)->shadowView()->isHidden());

  tapBack();
  driver().advance(1);
  EXPECT_EQ(top(), root_screen_.get());
}

TEST_F(CacheListTest, TheDownloadersRefreshReloadsTheList) {
  pausedDownload("第一集");
  Screen& screen = open();
  ASSERT_EQ(screen.tableView()->numberOfRows(0), 1);
  pausedDownload("第二集");
  kit::NotificationCenter::defaultCenter().post(kBDWDownloadRefreshDataNotifaction, &downloader());
  driver().pump();
  EXPECT_EQ(screen.tableView()->numberOfRows(0), 2);
  ASSERT_NE(rowAt(1), nullptr);
  EXPECT_EQ(rowAt(1)->nameLabel()->text(), "第二集");
}

// A tap on a row whose video cannot play yet says why, and the list stays: paused (here by the
// user), and downloading.
TEST_F(CacheListTest, ARowThatCannotPlayYetSaysWhyWhenTapped) {
  pausedDownload(kFileName);
  startDownload(kHlsName, std::string("/held/") + kPlaylist);
  open();
  ASSERT_TRUE(waitUntil([&] {
    driver().pump();
    return caption(1) == "缓存中";
  }));
  struct Case {
    int row;
    const char* caption;
    const char* toast;
  };
  const Case cases[] = {
      {0, "已暂停", Screen::kNotDownloadedText},
      {1, "缓存中", Screen::kDownloadingText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(caption(c.row), c.caption);
    tapRow(c.row);
    EXPECT_TRUE(toastShows(c.toast));
    EXPECT_EQ(top(), screen_.get());
    EXPECT_TRUE(screen_->tableView()->isUserInteractionEnabled());
    driver().advance(1.5);  // the toast goes
    EXPECT_FALSE(toastShows(c.toast));
  }
}

// --- Offline play ---------------------------------------------------------------------------

class CachePlayTest : public CacheListTest {
 protected:
  void SetUp() override {
    CacheListTest::SetUp();
    if (IsSkipped()) return;
    kit::GLContext* context = kit::GLContext::shared();
    ASSERT_NE(context, nullptr) << kit::GLContext::creationError();
    ASSERT_TRUE(context->makeCurrent());
    ASSERT_TRUE(kit::AudioSession::setAudioDriver("dummy"));
    // The guide has been seen, and this is not the first launch of the version.
    kit::UserDefaults::standard().setBool(PXMUserGuide::kShowedKey, true);
    CoBaseUtils::isFirstLaunching();
  }
  void TearDown() override {
    if (auto* shown = player()) shown->uninit();
    if (navigation_ && navigation_->presentedViewController()) {
      navigation_->dismissViewController(false);
      kit::RunLoop::main().drain();
    }
    PlayerManager::shareManager()->releasePlayer();
    PlayerManager::shareManager()->setDelegate({});
    PlayerManager::shareManager()->removeAllObservers();
    kit::MediaPlayer::waitForReports();
    files_.stop();
    kit::AudioSession::sharedInstance().reset();
    CacheListTest::TearDown();
  }

  // The app's loopback file server over the download root, as the app starts it (on a free
  // port here).
  void startFileServer() {
    ASSERT_TRUE(BDWDownloadFileTools::startLocalServer(files_, BDWDownloadFileTools::saveFilePath(),
                                                       0));
  }
  PXMVideoPlayViewController* player() { return presented<PXMVideoPlayViewController>(); }
  bool playing() {
    return kit::RunLoop::main().runUntil(
        [&] {
          kit::MediaPlayer::waitForReports();
          clock_->advance(1.0 / 60);
          auto* shown = player();
          return shown && shown->videoPlayController() &&
                 shown->videoPlayController()->playerStatus() ==
                     GLES2VideoController::kStatusPlaying &&
                 shown->bootomView()->isReady();
        },
        20);
  }

  kit::net::FileServer files_;
};

TEST_F(CachePlayTest, AFinishedTaskPlaysOfflineFromTheFileServerOrItsFile) {
  struct Case {
    const char* name;
    std::string originPath;
    bool hls;
  };
  const Case cases[] = {
      {kHlsName, std::string("/") + kPlaylist, true},
      {kFileName, std::string("/") + kClip, false},
  };
  // The local playlist names the file server's port: it runs from the start, as in the app.
  startFileServer();
  for (const Case& c : cases) finishedDownload(c.name, c.originPath);
  origin_.stop();
  open();
  driver().advance(0.5);
  const std::string server = "http://127.0.0.1:" + std::to_string(files_.listeningPort()) + "/";

  for (size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.name);
    tapRow(int(row));
    ASSERT_NE(player(), nullptr);
    const std::string url = *taskAt(row)->locaPlayUrlStrWithError(nullptr);
    if (c.hls)
      EXPECT_EQ(url, server + BDWDownloadFileTools::encodePathSegment(c.name) + "/movie.m3u8");
    else
      EXPECT_EQ(url.rfind("file://", 0), 0u) << url;
    ASSERT_TRUE(playing());
    EXPECT_EQ(PlayerManager::shareManager()->recordUrls(), std::vector<std::string>{url});
    // A frame drawn from the local copy. One is enough to show where the picture comes from:
    // the clip's sound keeps real time, so on a busy machine the 4-second clip can end after a
    // frame or two. The engine is looked up on every turn: a clip that ends closes the player,
    // and the engine with it.
    const uint64_t before = player()->videoPlayController()->framesDrawn();
    bool closed = false;
    EXPECT_TRUE(kit::RunLoop::main().runUntil(
        [&] {
          kit::MediaPlayer::waitForReports();
          driver().advance(1.0 / 60);
          GLES2VideoController* engine = player() ? player()->videoPlayController() : nullptr;
          closed = !engine;
          return closed || engine->framesDrawn() > before;
        },
        20));
    ASSERT_FALSE(closed) << "the clip ended before a frame was drawn";
    if (c.hls) kit::testing::writeScreenSnapshot(*window_, "cache_offline_play_hls");
    player()->back();
    driver().advance(1);
    EXPECT_EQ(player(), nullptr);
    EXPECT_TRUE(screen_->tableView()->isUserInteractionEnabled());
  }
}

// The download table's archive damaged: the finished downloads still on disk are listed again
// from their folders and play offline; one that was only partly downloaded is not listed, and
// its files stay.
TEST_F(CachePlayTest, ADamagedArchiveListsTheFinishedDownloadsStillOnDisk) {
  startFileServer();
  finishedDownload(kHlsName, std::string("/") + kPlaylist);
  finishedDownload(kFileName, std::string("/") + kClip);
  constexpr const char* kPartialName = "张家界 未完成";
  Task partial = startDownload(kPartialName, std::string("/held/") + kPlaylist);
  const std::string firstSegment = partial->localFullPath() + "/id0.ts";
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(firstSegment); }));
  downloader().pauseDownloadWithKey(partial->key(), nullptr);
  partial.reset();
  VAZOdurovurez::resetShareDownloader();  // saved as at termination, then the archive is hit
  const std::string archive = BDWDownloadAccount::archivePath();
  kit::testing::writeWholeFile(archive, readFile(archive).substr(0, 100));

  open();
  ASSERT_EQ(screen_->tableView()->numberOfRows(0), 2);
  EXPECT_EQ(downloader().operationWithName(kPartialName), nullptr);
  EXPECT_TRUE(std::filesystem::exists(firstSegment));
  std::map<std::string, int> rows;
  for (int row = 0; row < 2; ++row) {
    ASSERT_NE(rowAt(row), nullptr);
    rows[rowAt(row)->nameLabel()->text()] = row;
    EXPECT_EQ(caption(row), "已完成");
    EXPECT_EQ(rowAt(row)->controlBtn()->tag(), Cell::kTagFinished);
  }
  ASSERT_EQ(rows.count(kHlsName), 1u);
  ASSERT_EQ(rows.count(kFileName), 1u);
  // The damaged archive stays aside; the rebuilt table is the new one.
  EXPECT_EQ(kit::testing::keptCopiesOf(archive).size(), 1u);
  auto table = BDWDownloadAccount::decodeTable(archive);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->size(), 2u);

  const int row = rows[kHlsName];
  tapRow(row);
  ASSERT_NE(player(), nullptr);
  const std::string url = *taskAt(size_t(row))->locaPlayUrlStrWithError(nullptr);
  EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(files_.listeningPort()) + "/" +
                     BDWDownloadFileTools::encodePathSegment(kHlsName) + "/movie.m3u8");
  ASSERT_TRUE(playing());
  EXPECT_EQ(PlayerManager::shareManager()->recordUrls(), std::vector<std::string>{url});
}

// A finished HLS download whose table still said it was running when the process was killed
// (without the end of the app that saves it): the next launch lists it finished, with what its
// folder holds as its size, and it plays offline.
TEST_F(CachePlayTest, AFinishedDownloadTheTableMissedIsFinishedAndPlaysAtTheNextLaunch) {
  startFileServer();
  const std::string key = *finishedDownload(kHlsName, std::string("/") + kPlaylist)->key();
  origin_.stop();
  VAZOdurovurez::resetShareDownloader();
  const std::string archive = BDWDownloadAccount::archivePath();
  auto root = kit::unarchiveFile(archive);
  ASSERT_TRUE(root);
  auto info = root->decodeValue(VAZOdurovurez::kDownloadingInfoKey);
  ASSERT_TRUE(info && info->type() == kit::Value::Type::Dictionary);
  kit::Value::Dictionary table = info->asDictionary();
  ASSERT_EQ(table.count(key), 1u);
  auto task = kit::Coder::fromValue(table.at(key));
  ASSERT_TRUE(task);
  task->encodeInt(BDWDownloadOperation::kStateKey, kBDWDownloadStateExecuting);
  task->encodeDouble(BDWDownloadOperation::kCompletionPercentKey, 0.3);
  task->encodeDouble(BDWDownloadOperation::kFileSizeKey, 0);
  table[key] = task->toValue();
  kit::Coder rewritten(VAZOdurovurez::kClassName);
  rewritten.encodeValue(VAZOdurovurez::kDownloadingInfoKey, kit::Value(std::move(table)));
  ASSERT_TRUE(kit::writePlist(rewritten.toValue(), archive));

  open();
  ASSERT_EQ(screen_->tableView()->numberOfRows(0), 1);
  EXPECT_EQ(caption(0), "已完成");
  EXPECT_EQ(rowAt(0)->controlBtn()->tag(), Cell::kTagFinished);
  EXPECT_GT(taskAt(0)->fileSize(), 0);
  EXPECT_NE(rowAt(0)->sizeLabel()->text(), Cell::kZeroSizeText);
  EXPECT_NE(rowAt(0)->sizeLabel()->text(), "0.00M/0.00M");
  tapRow(0);
  ASSERT_NE(player(), nullptr);
  ASSERT_TRUE(playing());
  EXPECT_EQ(PlayerManager::shareManager()->recordUrls(),
            std::vector<std::string>{*taskAt(0)->locaPlayUrlStrWithError(nullptr)});
}

TEST_F(CachePlayTest, ThePlayButtonAsksTheDetailForTheProjectionType) {
  struct Case {
    const char* name;
    std::shared_ptr<RQDownloadModel> record;
    std::optional<sandbox::Reply> answer;  // none: the sample data
    std::optional<int32_t> typeAfter;      // none: no record
    bool asks;
  };
  // One video each: the facade keeps answers, so a video asked before would not be asked again.
  auto record = [](const char* videoId, int32_t type) {
    return RQDownloadModel::downloadModelWithDownload_url(std::nullopt, std::nullopt, 0,
                                                          std::nullopt, videoId, kCateId, type);
  };
  const Case cases[] = {
      {"the answer's type", record(kVideoId, 0), std::nullopt, kDetailVideoType, true},
      {"a failed answer keeps the stored type", record("31", 3), sandbox::Reply::envelope(31), 3,
       true},
      {"an answer without a type keeps it", record("32", 4),
       sandbox::Reply::envelope(1, nlohmann::json::array({{{"video_id", kVideoId}}})), 4, true},
      {"no record: played flat", nullptr, std::nullopt, std::nullopt, false},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) {
    finishedDownload(c.name, std::string("/") + kClip, c.record);
    names.push_back(c.name);
  }
  open();
  for (size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.name);
    sandbox_->clearRequests();
    if (c.answer) sandbox_->script("video/detail", {*c.answer});
    tapControl(int(row));
    ASSERT_TRUE(waitUntil([&] { return player() != nullptr; }));
    driver().advance(1);
    EXPECT_EQ(requestsOf("video/detail").size(), c.asks ? 1u : 0u);
    auto stored = taskAt(row)->customParaData();
    if (c.typeAfter)
      EXPECT_EQ(stored ? stored->video_type() : -1, *c.typeAfter);
    else
      EXPECT_EQ(stored, nullptr);
    player()->uninit();
    navigation_->dismissViewController(false);
    driver().advance(1);
    ASSERT_EQ(player(), nullptr);
    EXPECT_TRUE(screen_->tableView()->isUserInteractionEnabled());
  }
}

TEST_F(CachePlayTest, ARemovedFolderIsReportedAndTheListTakesTouchesAgain) {
  Task task = finishedDownload(kFileName, std::string("/") + kClip);
  std::filesystem::remove_all(task->localFullPath());
  open();
  tapRow(0);
  EXPECT_TRUE(toastShows("文件已损坏，请重新下载"));
  EXPECT_EQ(player(), nullptr);
  EXPECT_TRUE(screen_->tableView()->isUserInteractionEnabled());
  ASSERT_TRUE(waitUntil([&] { return !requestsOf("info/error_log").empty(); }));
  auto reports = requestsOf("info/error_log");
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_TRUE(reports[0].params);
  const nlohmann::json& params = *reports[0].params;
  EXPECT_EQ(params["type"], "0");
  EXPECT_EQ(params["url"], "");
  auto data = nlohmann::json::parse(params["data"].get<std::string>());
  EXPECT_EQ(data["VideoInfo"]["FileName"], kFileName);
  EXPECT_EQ(data["VideoInfo"]["FilePath"], BDWDownloadFileTools::saveFilePath());
  EXPECT_EQ(data["UserInfo"]["UserID"], "");
  EXPECT_NE(data["ErrorDes"]["ErrorDes"].get<std::string>().find("Code=-1"), std::string::npos);
  EXPECT_TRUE(data["DeviceInfo"].is_object());
  EXPECT_TRUE(data["AppInfo"].is_string());
  EXPECT_EQ(downloader().downloadingArray().size(), 1u);  // it stays, to be deleted
}

TEST_F(CachePlayTest, WithoutAHeadsetTheChooserComesFirstThenThePlayer) {
  finishedDownload(kFileName, std::string("/") + kClip);
  chooseHeadset(false);
  open();
  tapRow(0);
  driver().advance(1);
  auto* chooser = topAs<PXMMyDeviceViewController>(*navigation_);
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(chooser->dismissWhenSave());
  EXPECT_EQ(player(), nullptr);

  // A pick, saved: the chooser goes, then the player comes.
  kit::UserDefaults::standard().setString(PXMMyDeviceViewController::kChoseDeviceIndexKey, "3_6");
  ASSERT_NE(PXMMyDeviceViewController::choseDeviceModel(), nullptr);
  chooser->saveChoice();
  driver().advance(PXMMyDeviceViewController::kPopDelay);
  EXPECT_EQ(top(), screen_.get());
  driver().advance(PXMMyDeviceViewController::kCallBackDelay);
  driver().pump();
  EXPECT_NE(player(), nullptr);
}

// --- How it looks ---------------------------------------------------------------------------

TEST_F(CacheListTest, SnapshotOfRowsInAllFourStates) {
  // Finished, then one running (its origin stalls half way), one waiting behind it, one paused.
  finishedDownload("张家界云海 360°", std::string("/") + kClip);
  const std::string clip = readFile(mediaPath(kClip));
  origin_.setHandler("GET", "/stall.mp4", [clip](const RecordedRequest& r) {
    ScriptedReply reply = fileReply(clip, r);
    reply.action = ScriptedReply::Action::Stall;
    reply.partialBody = clip.size() * 2 / 5;
    return reply;
  });
  Task running = downloader().startDownloadWithUrlStr(
      origin_.url("/stall.mp4"), "深海潜水：与鲸鲨同游", double(clip.size()), defaultRecord(),
      std::nullopt, nullptr, nullptr);
  startDownload("敦煌莫高窟 数字洞窟", std::string("/") + kPlaylist);
  pausedDownload("西湖 航拍 4K");
  open();
  ASSERT_TRUE(waitUntil([&] {
    driver().pump();
    return caption(1) == "缓存中" && rowAt(1)->sizeLabel()->text() == "0.04M/0.10M";
  }));
  EXPECT_GT(running->completionPercent(), 0.39);
  EXPECT_EQ(caption(0), "已完成");
  EXPECT_EQ(caption(1), "缓存中");
  EXPECT_EQ(caption(2), "等待中");
  EXPECT_EQ(caption(3), "已暂停");
  kit::testing::writeScreenSnapshot(*window_, "cache_list_four_states");
}

}  // namespace
}  // namespace cache_screen_test
