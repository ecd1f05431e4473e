// The system settings: the cache size and its clearing (what goes, what stays, who hears of
// it), the Wi-Fi switch, and the logout with the server's answer.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <future>
#include <memory>
#include <string>

#include "account/PXMSystemSettingController.h"
#include "api/transport/RQCache.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/core/AppFolders.h"
#include "kit/core/Bundle.h"
#include "kit/core/FileManager.h"
#include "kit/core/UserDefaults.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/core/Dispatch.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/GlobalWorkerLimit.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/web/WebView.h"
#include "tests/account/UserCentreSupport.h"
#include "tests/support/WebPageDriver.h"
#include "topics/PXMGlassDBManager.h"

namespace {

using namespace account_test;

class SystemSettingTest : public UserCentreTest {
 protected:
  // The settings page pushed from the user centre's row.
  PXMSystemSettingController* openSettings() {
    if (!showUserCentre()) return nullptr;
    // The centre's pictures land in the image cache, which the page sizes; let them arrive
    // first so that the size on screen and a size read now agree.
    EXPECT_TRUE(
        driver().runUntil([] { return kit::RemoteImageLoader::shared().pendingCount() == 0; }, 10));
    EXPECT_TRUE(kit::testing::httpBarrier());
    EXPECT_TRUE(driver().tapText("系统设置"));
    settleTransition();
    auto* page = topAs<PXMSystemSettingController>(*nav_);
    // The row shows the size once what web pages stored is measured.
    if (page) { EXPECT_TRUE(waitFor([&] { return page->sizeMeasured(); })); }
    driver().pump();
    return page;
  }
  static std::string expectedSize() {
    const uint64_t bytes = kit::FileManager::recursiveSize(RQPathTool::rootCachePath()) +
                           kit::RemoteImageLoader::shared().diskSize() +
                           RQCache::shareCache().diskTotalCost() + kit::WebView::websiteDataSize();
    char text[32];
    std::snprintf(text, sizeof text, "%.2fM", double(bytes) / 1024 / 1024);
    return text;
  }
  static void writeFile(const std::string& path, size_t bytes) {
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(path, std::string(bytes, 'x')));
  }
  // Waits for the clearing's end: its message in the page, read when the clean notification
  // goes out, right after it is put up.
  // Called before the clearing starts: it may end while the starting tap is still pumping.
  void watchClean(PXMSystemSettingController* page) {
    toastHost_ = page->view().get();
    toastAtClean_.clear();
  }
  bool waitForCleared() { return waitForClean() == "清除缓存成功"; }
  // The page's message as the clearing ended; empty when it did not end.
  std::string waitForClean() {
    waitFor([&] { return !toastAtClean_.empty(); });
    toastHost_ = nullptr;
    return toastAtClean_;
  }
  int cleanNotifications() const { return cleans_; }

  void SetUp() override {
    UserCentreTest::SetUp();
    cleanObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
        nullptr, kPXMCleanCacheNotifacation, nullptr,
        [this](const kit::Notification&) {
          ++cleans_;
          if (!toastHost_) return;
          auto overlay = kit::ProgressOverlay::overlayForView(*toastHost_);
          toastAtClean_ = overlay ? overlay->label().text() : "";
        });
  }
  void TearDown() override {
    kit::NotificationCenter::defaultCenter().removeObserver(cleanObserver_);
    UserCentreTest::TearDown();
  }

 private:
  int cleans_ = 0;
  kit::View* toastHost_ = nullptr;
  std::string toastAtClean_;
  kit::NotificationCenter::Id cleanObserver_ = 0;
};

// The size sums the root cache folder, the image cache's disk, the response cache and what web
// pages stored (none here); the
// rows and captions come from the bundle's list; the logout button shows to a logged-in user.
TEST_F(SystemSettingTest, TheSizeSumsTheThreeCachesAndTheRowsShow) {
  ASSERT_TRUE(logIn());
  writeFile(RQPathTool::dataBasePath() + "/probe.bin", 1536 * 1024);
  RQCache::shareCache().setValue("probe", kit::Value(std::string(4096, 'y')));
  PXMSystemSettingController* page = openSettings();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->getFileCache(), expectedSize());
  EXPECT_GE(std::stod(page->getFileCache()), 1.5);
  EXPECT_EQ(page->rightLabel()->text(), page->getFileCache());
  EXPECT_TRUE(driver().containsText("清除缓存"));
  EXPECT_TRUE(driver().containsText("清除"));
  EXPECT_TRUE(driver().containsText("仅在Wi-Fi下缓存视频"));
  EXPECT_TRUE(driver().containsText("清除缓存不会删除已下载的视频和您的账号信息"));
  EXPECT_TRUE(driver().isVisible(page->quitButton()));
  EXPECT_TRUE(driver().isVisible(page->downloadButton()));
  kit::testing::writeScreenSnapshot(*window_, "system-settings");
}

// Until what web pages stored is measured, the cache row shows a spinner and no figure (one
// without what web pages stored is not what "清除" clears, however long the measure takes);
// the figure comes with the measure, and the spinner goes.
TEST_F(SystemSettingTest, TheSizeShowsNoFigureUntilItIsMeasured) {
  writeFile(RQPathTool::dataBasePath() + "/probe.bin", 1536 * 1024);  // a figure to show
  ASSERT_TRUE(showUserCentre());
  ASSERT_TRUE(
      driver().runUntil([] { return kit::RemoteImageLoader::shared().pendingCount() == 0; }, 10));
  ASSERT_TRUE(kit::testing::httpBarrier());
  // The measure waits for a worker of the global queue, whose only one is held.
  const kit::testing::GlobalWorkerLimit oneWorker(1);
  struct Gate {
    std::promise<void> open;
    ~Gate() { release(); }
    void release() {
      if (!opened) open.set_value();
      opened = true;
    }
    bool opened = false;
  } gate;
  kit::dispatchGlobal([held = gate.open.get_future().share()] { held.wait(); });

  ASSERT_TRUE(driver().tapText("系统设置"));
  settleTransition();
  PXMSystemSettingController* page = topAs<PXMSystemSettingController>(*nav_);
  ASSERT_NE(page, nullptr);
  driver().advance(1);
  EXPECT_FALSE(page->sizeMeasured());
  EXPECT_EQ(page->rightLabel()->text(), "");
  EXPECT_TRUE(page->sizeSpinner()->isAnimating());
  EXPECT_TRUE(driver().isVisible(page->sizeSpinner()));
  EXPECT_TRUE(driver().containsText("清除缓存"));

  gate.release();
  ASSERT_TRUE(waitFor([&] { return page->sizeMeasured(); }));
  driver().pump();
  EXPECT_EQ(page->rightLabel()->text(), expectedSize());
  EXPECT_GE(std::stod(page->rightLabel()->text()), 1.5);
  EXPECT_FALSE(page->sizeSpinner()->isAnimating());
  EXPECT_FALSE(driver().isVisible(page->sizeSpinner()));
}

// Left alone once shown, the page draws nothing and wakes nothing.
TEST_F(SystemSettingTest, ThePageAtRestDrawsNothing) {
  ASSERT_TRUE(logIn());
  ASSERT_NE(openSettings(), nullptr);
  settleLoads(1);
  driver().clearOfTicks(5);  // the status bar's clock stays as it is, the caches' trims do not come
  const kit::testing::UIDriver::Idle idle = driver().idle(5);
  EXPECT_EQ(idle.frames, 0);
  EXPECT_EQ(idle.timers, 0u);
}

TEST_F(SystemSettingTest, LoggedOutThereIsNoLogoutButton) {
  PXMSystemSettingController* page = openSettings();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->quitButton()->superview(), nullptr);
  EXPECT_FALSE(driver().containsText("退出登录"));
}

// Clearing takes the caches, the cookies' store, the temporary files and every stored
// preference; the account, the downloads and the bundled glasses database stay. The user's
// mirror is fetched again, the tab roots hear of it, and the size is measured again.
TEST_F(SystemSettingTest, ClearingEmptiesTheCachesAndKeepsTheAccountAndDownloads) {
  ASSERT_TRUE(logIn());
  ASSERT_TRUE(waitForRequests("member/all-collections"));
  const size_t mirrorFetches = requestsOf("member/all-collections").size();
  writeHeadImage(kit::Color::rgb(0, 0, 200));
  // The downloaded glasses database, which the headset list falls back from once it is gone.
  auto bundled = PXMGlassDBManager::defaultDatabasePath();
  ASSERT_TRUE(bundled);
  ASSERT_TRUE(kit::FileManager::copyItem(*bundled, RQPathTool::glassDataPath()));
  PXMGlassDBManager::resetForTesting();
  ASSERT_EQ(PXMGlassDBManager::glassManager()->databasePath(), RQPathTool::glassDataPath());
  writeFile(kit::AppFolders::tmp() + "/part.tmp", 100);
  writeFile(RQPathTool::rootCachePath() + "/cached.bin", 1 << 20);
  const std::string download = RQPathTool::videoDownloadPath() + "/12/movie.mp4";
  kit::FileManager::createDirectory(RQPathTool::videoDownloadPath() + "/12");
  writeFile(download, 2048);
  kit::UserDefaults::standard().setBool(kPXMIsWifiDefaultsKey, true);  // Wi-Fi only: off
  RQCache::shareCache().setValue("probe", kit::Value(std::string("cached")));

  PXMSystemSettingController* page = openSettings();
  ASSERT_NE(page, nullptr);
  ASSERT_GE(std::stod(page->rightLabel()->text()), 1.0);
  watchClean(page);
  ASSERT_TRUE(driver().tap(page->clearButton()));
  ASSERT_TRUE(waitForCleared());
  EXPECT_TRUE(kit::testing::httpBarrier());
  driver().pump();

  // Measured again once cleared. The answers of the reloads that the clearing sets off may
  // already be back in the caches (a few kilobytes), so the row reads "0.00M" or a little more.
  EXPECT_LT(std::stod(page->rightLabel()->text()), 0.1) << page->rightLabel()->text();
  EXPECT_FALSE(kit::FileManager::fileExists(RQPathTool::rootCachePath() + "/cached.bin"));
  EXPECT_EQ(cleanNotifications(), 1);
  EXPECT_FALSE(kit::FileManager::fileExists(RQPathTool::headImagePath()));
  EXPECT_FALSE(kit::FileManager::fileExists(RQPathTool::glassDataPath()));
  EXPECT_TRUE(kit::FileManager::contentsOfDirectory(kit::AppFolders::tmp()).empty());
  EXPECT_FALSE(RQCache::shareCache().valueForKey("probe"));
  EXPECT_FALSE(kit::UserDefaults::standard().objectForKey(kPXMIsWifiDefaultsKey));
  EXPECT_TRUE(PXMUserAccountViewModel::shareUserAccount().isWifi());
  EXPECT_TRUE(isLoggedIn());
  EXPECT_TRUE(PXMUserAccount::loadArchived());
  EXPECT_TRUE(kit::FileManager::fileExists(download));
  EXPECT_TRUE(waitFor([&] { return requestsOf("member/all-collections").size() > mirrorFetches; }));
  EXPECT_FALSE(PXMGlassDBManager::glassManager()->getAllGlassInfo().empty());
}

// A folder of another file system among the caches (a mount) keeps what it holds, and so do
// the folders that hold it: the clearing removes the rest and says what it removed and how
// many items it could not, where "清除缓存成功" would have the user believe the caches empty.
TEST_F(SystemSettingTest, ClearingSaysWhatItCouldNotRemove) {
  const std::string mount = RQPathTool::rootCachePath() + "/mounted";
  ASSERT_TRUE(kit::FileManager::createDirectory(mount));
  writeFile(mount + "/theirs.bin", 4096);
  writeFile(RQPathTool::rootCachePath() + "/cached.bin", 3 << 20);
  struct stat st {};
  ASSERT_EQ(::stat(mount.c_str(), &st), 0);
  kit::FileManager::setOtherFileSystemForTesting([inode = st.st_ino](uint64_t, uint64_t at) { return at == inode; });
  struct Reset {
    ~Reset() { kit::FileManager::setOtherFileSystemForTesting({}); }
  } reset;
  PXMSystemSettingController* page = openSettings();
  ASSERT_NE(page, nullptr);
  watchClean(page);
  ASSERT_TRUE(driver().tap(page->clearButton()));
  const std::string said = waitForClean();
  EXPECT_EQ(said.rfind("清除缓存未完成：已清除", 0), 0u) << said;
  EXPECT_NE(said.find("，2项未能清除"), std::string::npos) << said;  // the mount, the root holding it
  EXPECT_GE(std::stod(said.substr(said.find("已清除") + std::string("已清除").size())), 3.0) << said;
  EXPECT_TRUE(kit::FileManager::fileExists(mount + "/theirs.bin"));
  EXPECT_FALSE(kit::FileManager::fileExists(RQPathTool::rootCachePath() + "/cached.bin"));
  EXPECT_EQ(cleanNotifications(), 1);
}

// What web pages stored (local storage, IndexedDB, Cache Storage) is in the size, and goes with
// the clearing: a page then reads none of it back.
TEST_F(SystemSettingTest, WhatWebPagesStoredIsCountedAndCleared) {
  constexpr double kStoredMB = 1.5;
  kit::testing::ScriptedHttpServer site;
  site.serveFile("/store.html",
                 "<script>(async function(){try{localStorage.setItem('k','l'.repeat(100*1024));"
                 "await new Promise(function(done,failed){var r=indexedDB.open('db',1);"
                 "r.onupgradeneeded=function(){r.result.createObjectStore('s')};r.onerror=failed;"
                 "r.onsuccess=function(){var t=r.result.transaction('s','readwrite');"
                 "t.objectStore('s').put('i'.repeat(700*1024),'k');"
                 "t.oncomplete=function(){r.result.close();done()};t.onerror=failed}});"
                 "var c=await caches.open('c');await c.put('/x',new Response('c'.repeat(700*1024)));"
                 "window.stored='yes'}catch(e){window.stored='error: '+e}})()</script>",
                 false, "text/html");
  site.serveFile("/read.html",
                 "<script>(async function(){var idb=await new Promise(function(done){"
                 "var r=indexedDB.open('db',1),fresh=false;"
                 "r.onupgradeneeded=function(){fresh=true;r.result.createObjectStore('s')};"
                 "r.onerror=function(){done('error')};r.onsuccess=function(){r.result.close();done(fresh?'none':'kept')}});"
                 "window.read=(localStorage.getItem('k')?'kept':'none')+' '+idb+' '+"
                 "((await caches.keys()).length?'kept':'none')})()</script>",
                 false, "text/html");
  auto web = std::make_shared<kit::WebView>(kit::Rect{0, 0, 320, 200});
  test_support::WebPageDriver page(*web, 60, &driver());
  const auto answer = [&](const char* variable) {
    std::string text;
    EXPECT_TRUE(driver().runUntil([&] { return !(text = page.eval(std::string(variable) + "||''")).empty(); }, 60))
        << variable;
    return text;
  };
  web->loadRequest(site.url("store.html"));
  ASSERT_EQ(answer("window.stored"), "yes");
  // The web engine's watch measures what is stored within a second.
  ASSERT_TRUE(driver().runUntil(
      [] { return double(kit::WebView::websiteDataSize()) / 1024 / 1024 >= kStoredMB; }, 10));

  PXMSystemSettingController* settings = openSettings();
  ASSERT_NE(settings, nullptr);
  EXPECT_GE(std::stod(settings->rightLabel()->text()), kStoredMB);
  watchClean(settings);
  ASSERT_TRUE(driver().tap(settings->clearButton()));
  ASSERT_TRUE(waitForCleared());
  EXPECT_LT(double(kit::WebView::websiteDataSize()) / 1024 / 1024, 0.5);
  EXPECT_LT(std::stod(settings->rightLabel()->text()), 0.5) << settings->rightLabel()->text();
  web->loadRequest(site.url("read.html"));
  EXPECT_EQ(answer("window.read"), "none none none");
}

// "清除缓存成功" shows in the page's view for one second, every time, though the tab roots reload
// as they hear of the clearing and end their loading meanwhile.
TEST_F(SystemSettingTest, TheClearedMessageShowsForOneSecondEveryTime) {
  PXMSystemSettingController* page = openSettings();
  ASSERT_NE(page, nullptr);
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    watchClean(page);
    ASSERT_TRUE(driver().tap(page->clearButton()));
    ASSERT_TRUE(waitForCleared());
    // The tab roots' reloads are answered and end (the clock stands still meanwhile).
    ASSERT_TRUE(kit::testing::httpBarrier());
    driver().pump();
    EXPECT_EQ(toastOn(*page->view()), "清除缓存成功");
    driver().advance(0.9);
    EXPECT_EQ(toastOn(*page->view()), "清除缓存成功");
    driver().advance(0.6);
    EXPECT_EQ(toastOn(*page->view()), "");
  }
}

// "0.00M": a tap on the row does nothing, while "清除" still clears.
TEST_F(SystemSettingTest, AnEmptyCacheRowDoesNothingButTheButtonStillClears) {
  PXMSystemSettingController* page = openSettings();
  ASSERT_NE(page, nullptr);
  watchClean(page);
  page->deleteCache();
  ASSERT_TRUE(waitForCleared());
  // The tab roots reload on the clean notification and bring pictures and answers back into
  // the caches: once they are in, empty those two again without a notification.
  ASSERT_TRUE(
      driver().runUntil([] { return kit::RemoteImageLoader::shared().pendingCount() == 0; }, 10));
  ASSERT_TRUE(kit::testing::httpBarrier());
  bool imagesGone = false, answersGone = false;
  kit::RemoteImageLoader::shared().clearDisk([&] { imagesGone = true; });
  RQCache::shareCache().removeAllObjects(nullptr, [&](bool) { answersGone = true; });
  ASSERT_TRUE(waitFor([&] { return imagesGone && answersGone; }));
  page->tableView()->reloadData();
  ASSERT_EQ(page->getFileCache(), "0.00M");
  driver().advance(1.5);
  EXPECT_EQ(toastOn(*page->view()), "");
  const int before = cleanNotifications();
  page->didSelectRow(page->tableView(), kit::IndexPath::forRow(0, 0));
  driver().advance(0.5);
  EXPECT_EQ(cleanNotifications(), before);
  watchClean(page);
  ASSERT_TRUE(driver().tap(page->clearButton()));
  ASSERT_TRUE(waitForCleared());
  EXPECT_EQ(cleanNotifications(), before + 1);
}

// The switch stores the negated choice under "iswifi" and applies it to the downloader.
TEST_F(SystemSettingTest, TheWifiSwitchStoresTheChoiceAndTellsTheDownloader) {
  PXMSystemSettingController* page = openSettings();
  ASSERT_NE(page, nullptr);
  kit::Button* wifi = page->downloadButton();
  EXPECT_TRUE(wifi->isSelected());  // nothing stored: Wi-Fi only
  for (const bool onlyWifi : {false, true}) {
    SCOPED_TRACE(onlyWifi);
    ASSERT_TRUE(driver().tap(wifi));
    EXPECT_EQ(wifi->isSelected(), onlyWifi);
    EXPECT_EQ(kit::UserDefaults::standard().boolForKey(kPXMIsWifiDefaultsKey), !onlyWifi);
    EXPECT_EQ(VAZOdurovurez::shareDownloader().onlyUseWifi(), onlyWifi);
  }
}

// The logout is asked first: on success "退出登录成功", back to the root, the header invites a
// login and the avatar copy is gone; refused, the server's message shows and the user stays.
TEST_F(SystemSettingTest, LogoutLeavesOnlyWhenTheServerAccepted) {
  struct Case {
    const char* phone;
    const char* password;
    bool accepted;
    const char* message;
  };
  const Case cases[] = {
      {kOtherPhone, kOtherPassword, false, "用户信息错误"},
      {kDemoPhone, kDemoPassword, true, "退出登录成功"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phone);
    ASSERT_TRUE(logIn(c.phone, c.password));
    writeHeadImage(kit::Color::rgb(200, 0, 0));
    PXMSystemSettingController* page = openSettings();
    ASSERT_NE(page, nullptr);
    const size_t before = requestsOf("member/logout").size();
    ASSERT_TRUE(driver().tap(page->quitButton()));
    ASSERT_TRUE(waitForRequests("member/logout", before + 1));
    EXPECT_EQ(toast(), c.message);
    driver().advance(1.1);
    settleTransition();
    EXPECT_EQ(isLoggedIn(), !c.accepted);
    EXPECT_EQ(kit::FileManager::fileExists(RQPathTool::headImagePath()), !c.accepted);
    if (c.accepted) {
      EXPECT_EQ(nav_->viewControllers().size(), 1u);
      EXPECT_EQ(centre_->nickNameButton()->titleForState(kit::ControlState::Normal), "立即登录");
    } else {
      EXPECT_EQ(top(), page);
      EXPECT_TRUE(page->quitButton()->isEnabled());
    }
    closeScreens();
  }
}

}  // namespace
