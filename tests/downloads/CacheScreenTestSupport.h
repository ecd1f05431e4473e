#pragma once

// Fixture of the download list's tests: a key window with a manual clock and a fresh home
// (FeatureScreenTest) whose navigation stack holds a plain root screen, the network on Wi-Fi (the
// tasks' rule and the HTTP client's monitor), the API sandbox answering from its data files and
// serving its demo clips, an origin server that serves the same clips slowly, the real download
// queue, and a chosen headset ("3_6" of the bundle's glasses database) unless a test clears it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DownloadTestSupport.h"
#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/BDWNetworkReachability.h"
#include "api/transport/PXMNetworkTools.h"
#include "api/transport/RMUUid.h"
#include "api/transport/RQCache.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/feedback/LoadingClass.h"
#include "session/PXMUserAccountViewModel.h"
#include "downloads/PXMCacheTableViewCell.h"
#include "downloads/PXMCacheViewController.h"
#include "kit/core/Settings.h"
#include "kit/core/UserDefaults.h"
#include "kit/net/Reachability.h"
#include "kit/services/SecureStore.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "player/PXMChosenHeadset.h"
#include "records/RQDownloadModel.h"
#include "tests/support/FeatureScreenTest.h"
#include "tools/api-sandbox/ApiSandbox.h"
#include "topics/PXMGlassDBManager.h"
#include "topics/PXMMyDeviceViewController.h"

namespace cache_screen_test {

using downloads_test::fileReply;
using downloads_test::readFile;
using kit::testing::RecordedRequest;
using kit::testing::ScriptedHttpServer;
using kit::testing::ScriptedReply;
using Task = BDWDownloadOperation::Ptr;

// The sandbox's clip and its HLS cut, and the video of the sample data whose detail gives the
// clip as "download_url" and the playlist as "video_url".
inline constexpr const char* kClip = "zhangjiajie-360.mp4";
inline constexpr const char* kPlaylist = "zhangjiajie-360/index.m3u8";
inline constexpr const char* kCateId = "1";
inline constexpr const char* kVideoId = "21";
inline constexpr int32_t kDetailVideoType = 6;
// The origin's pace after the first two fifths of a file, which come at once: slower than any
// test runs (the rest of the clip, about 60 kB, takes twenty minutes), yet above the
// downloader's low-speed limit, so that a download from it runs until the test pauses it,
// however fast or slow the machine.
inline constexpr double kOriginBytesPerSecond = 50;

inline std::string mediaPath(const std::string& name) {
  return std::string(VRV_SANDBOX_MEDIA_DIR) + "/" + name;
}

class CacheScreenTest : public test_support::FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    if (HasFatalFailure()) return;
    if (!std::filesystem::exists(mediaPath(kPlaylist)))
      GTEST_SKIP() << "the sandbox's demo clips were not made";
    kit::net::Reachability::setOverride(kit::net::NetworkStatus::ReachableViaWiFi);
    BDWNetworkReachability::shareReachability()->startNotifier();
    kit::net::NetworkMonitor::shared().start();
    kit::testing::mainQueueBarrier();
    BDWDownloadFileTools::setLocalServerPort(BDWDownloadFileTools::kLocalServerPort);

    sandbox::Options options;
    options.dataDir = VRV_SANDBOX_DATA_DIR;
    options.staticDir = VRV_SANDBOX_STATIC_DIR;
    options.mediaDir = VRV_SANDBOX_MEDIA_DIR;
    sandbox_ = startSandbox(options);
    if (HasFatalFailure()) return;
    sandbox_->setReply("info/error_log", sandbox::Reply::envelope(1));
    sandbox_->setReply("conf/glass-db", sandbox::Reply::envelope(1, nlohmann::json::array()));
    chooseHeadset(true);
    PXMMyDeviceViewController::installChosenHeadset();

    // The origin: the clip and every file of its HLS cut, with byte ranges, at a trickle after
    // their first part and (under "/fast") at full speed.
    serve("/" + std::string(kClip), mediaPath(kClip));
    for (auto& entry : std::filesystem::directory_iterator(mediaPath("zhangjiajie-360")))
      serve("/zhangjiajie-360/" + entry.path().filename().string(), entry.path().string());
    // Under "/held": the HLS cut whose second segment stalls half way until the server stops.
    origin_.setHandler("GET", "/held/" + std::string(kPlaylist),
                       [bytes = readFile(mediaPath(kPlaylist))](const RecordedRequest& r) {
                         return fileReply(bytes, r);
                       });
    origin_.setHandler("GET", "/held/zhangjiajie-360/segment0.ts",
                       [bytes = readFile(mediaPath("zhangjiajie-360/segment0.ts"))](
                           const RecordedRequest& r) { return fileReply(bytes, r); });
    origin_.setHandler(
        "GET", "/held/zhangjiajie-360/segment1.ts",
        [bytes = readFile(mediaPath("zhangjiajie-360/segment1.ts"))](const RecordedRequest& r) {
          ScriptedReply reply = fileReply(bytes, r);
          if (r.method == "GET") {
            reply.action = ScriptedReply::Action::Stall;
            reply.partialBody = reply.body.size() / 2;
          }
          return reply;
        });
    UINavigationBar_Extension::load();

    root_screen_ = std::make_shared<kit::ViewController>();
    navigation_ = std::make_shared<kit::NavigationController>(root_screen_);
    show(navigation_);
  }

  void TearDown() override {
    closeScreens();
    screen_.reset();
    navigation_.reset();
    root_screen_.reset();
    origin_.stop();
    FeatureScreenTest::TearDown();
  }

  void chooseHeadset(bool chosen) {
    PXMMyDeviceViewController::resetForTesting();
    kit::UserDefaults::standard().setString(PXMMyDeviceViewController::kChoseDeviceIndexKey,
                                            chosen ? "3_6" : "0_0");
  }

  void serve(const std::string& path, const std::string& file) {
    const std::string bytes = readFile(file);
    origin_.setHandler("GET", path, [bytes](const RecordedRequest& r) {
      ScriptedReply reply = fileReply(bytes, r);
      reply.bytesPerSecond = kOriginBytesPerSecond;
      reply.partialBody = reply.body.size() * 2 / 5;
      return reply;
    });
    origin_.setHandler("GET", "/fast" + path,
                       [bytes](const RecordedRequest& r) { return fileReply(bytes, r); });
  }

  static VAZOdurovurez& downloader() { return VAZOdurovurez::shareDownloader(); }

  // A download as a video page starts it: from the origin, with the video's record.
  Task startDownload(const std::string& name, const std::string& originPath,
                     std::shared_ptr<RQDownloadModel> record = defaultRecord()) {
    return downloader().startDownloadWithUrlStr(origin_.url(originPath), name, 0, std::move(record),
                                                std::nullopt, nullptr, nullptr);
  }
  static std::shared_ptr<RQDownloadModel> defaultRecord() {
    return RQDownloadModel::downloadModelWithDownload_url(std::nullopt, std::nullopt, 0,
                                                          std::nullopt, kVideoId, kCateId, 0);
  }
  // A task that has finished downloading from the origin (at full speed).
  Task finishedDownload(const std::string& name, const std::string& originPath,
                        std::shared_ptr<RQDownloadModel> record = defaultRecord()) {
    Task task = startDownload(name, "/fast" + originPath, std::move(record));
    EXPECT_TRUE(waitUntil([&] { return task->isCompletion(); }, 30)) << name;
    return task;
  }

  // Opens the list as the menu does: pushed over the root screen.
  PXMCacheViewController& open() {
    screen_ = PXMCacheViewController::cacheVC();
    screen_->setHidesBottomBarWhenPushed(true);
    navigation_->pushViewController(screen_, false);
    driver().pump();
    return *screen_;
  }

  // presented() and top() look at this fixture's stack.
  kit::NavigationController* shownStack() const override { return navigation_.get(); }

  // The row of the task at `row` (it is on screen: the list is short).
  PXMCacheTableViewCell* rowAt(int row) {
    return dynamic_cast<PXMCacheTableViewCell*>(
        screen_->tableView()->cellForRow(kit::IndexPath{0, row}).get());
  }

  // Turns the main loop until `done` (real seconds at most): downloads and answers arrive.
  bool waitUntil(const std::function<bool()>& done, double timeout = 20) {
    return kit::RunLoop::main().runUntil(done, timeout);
  }

  // The sandbox's address of a demo clip.
  std::string sandboxMedia(const std::string& name) const {
    return sandbox_->baseURL() + "static/media/" + name;
  }

  sandbox::ApiSandbox* sandbox_ = nullptr;
  ScriptedHttpServer origin_;
  std::shared_ptr<kit::ViewController> root_screen_;
  std::shared_ptr<kit::NavigationController> navigation_;
  std::shared_ptr<PXMCacheViewController> screen_;
};

}  // namespace cache_screen_test
