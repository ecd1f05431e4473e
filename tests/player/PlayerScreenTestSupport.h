#pragma once

// Fixtures of the player screen's tests: a key window with a root screen that presents the
// player, a manual clock, a fresh home, the real engine (EGL, the media layer with the dummy
// audio driver), the sandbox on loopback serving its demo clips and taking error reports, a
// fixed chosen headset, and a record of the opener's callbacks.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/PXMNetworkTools.h"
#include "api/transport/RMUUid.h"
#include "api/transport/RQCache.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/CoBaseUtils.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Settings.h"
#include "kit/core/UserDefaults.h"
#include "kit/gl/GLContext.h"
#include "kit/media/AudioSession.h"
#include "kit/media/MediaPlayer.h"
#include "kit/media/MediaPlayerItem.h"
#include "kit/media/SystemVolume.h"
#include "kit/net/Reachability.h"
#include "kit/services/SecureStore.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/MediaClips.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/Device.h"
#include "kit/ui/Screen.h"
#include "player/BDWVideoPalyBootomView.h"
#include "player/BDWVideoPlayTopView.h"
#include "player/PXM3DPlayerManager.h"
#include "player/PXMChosenHeadset.h"
#include "player/PXMUserGuide.h"
#include "player/PXMVideoPlayViewController.h"
#include "player/PXMWaitingView.h"
#include "player/RQContinuePlayManager.h"
#include "tests/support/ScreenTest.h"
#include "tools/api-sandbox/ApiSandbox.h"
#include "vr/player/GLES2VideoController.h"
#include "vr/player/PlayerManager.h"

namespace player_screen_test {

inline const std::vector<double> kGlass = {0.034, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The sandbox's demo clips (4 s each), by play layout.
inline constexpr const char* kFlatClip = "westlake.mp4";
inline constexpr const char* k360Clip = "zhangjiajie-360.mp4";
inline constexpr const char* k3DClip = "whale-shark-3d.mp4";

// What the opener's callbacks received.
struct Opener {
  struct End {
    std::optional<std::string> url, name;
    int64_t seconds;
    std::optional<std::string> nextUrl, nextName;
  };
  std::vector<End> ends;
  int dismisses = 0;
};

// The page under the player: it presents the player and dismisses it from the callback.
class OpenerScreen : public kit::ViewController {};

class PlayerScreenTest : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (HasFatalFailure()) return;
    if (!kit::testing::MediaClips::toolAvailable()) GTEST_SKIP() << "the ffmpeg tool is missing";
    if (!std::filesystem::exists(std::string(VRV_SANDBOX_MEDIA_DIR) + "/" + kFlatClip))
      GTEST_SKIP() << "the sandbox's demo clips were not made";
    kit::GLContext* context = kit::GLContext::shared();
    ASSERT_NE(context, nullptr) << kit::GLContext::creationError();
    ASSERT_TRUE(context->makeCurrent());
    ASSERT_TRUE(kit::AudioSession::setAudioDriver("dummy"));

    sandbox::Options options;
    options.dataDir = root_ / "data";
    options.staticDir = root_ / "static";
    options.mediaDir = VRV_SANDBOX_MEDIA_DIR;
    server_ = startSandbox(options);
    if (HasFatalFailure()) return;
    server_->setReply("info/error_log", sandbox::Reply::envelope(1));

    headset_ = std::make_shared<PXMFixedHeadset>(kGlass);
    PXMChosenHeadset::setShared(headset_);
    // The guide has been seen, and this is not the first launch of the version.
    kit::UserDefaults::standard().setBool(PXMUserGuide::kShowedKey, true);
    CoBaseUtils::isFirstLaunching();

    opener_ = std::make_shared<OpenerScreen>();
    show(opener_);
  }

  void TearDown() override {
    stopPlayer();
    closeScreens();
    screen_.reset();
    opener_.reset();
    ScreenTest::TearDown();
  }

  std::string media(const std::string& clip) const {
    return server_->baseURL() + "static/media/" + clip;
  }

  // Opens the player over the opener as a page does, and lets the presentation settle.
  PXMVideoPlayViewController& open(const std::vector<std::string>& names,
                                   const std::vector<std::string>& urls, int playModel = 4,
                                   bool online = true) {
    screen_ = PXMVideoPlayViewController::videoPlayerWithVideoNames(names, urls);
    screen_->setPlayModel(playModel, online);
    auto opener = opener_;
    auto record = calls_;
    screen_->setVideoPlayEndBlock([record](const std::optional<std::string>& url,
                                           const std::optional<std::string>& name, int64_t seconds,
                                           const std::optional<std::string>& nextUrl,
                                           const std::optional<std::string>& nextName) {
      record->ends.push_back({url, name, seconds, nextUrl, nextName});
    });
    // The opener holds the player it presents: the callback holds the opener weakly, as a
    // page does.
    std::weak_ptr<OpenerScreen> weakOpener = opener;
    screen_->setDismissCallBackBlock([record, weakOpener] {
      ++record->dismisses;
      if (auto opener = weakOpener.lock()) opener->dismissViewController(false);
    });
    opener_->presentViewController(screen_, false);
    driver().pump();
    return *screen_;
  }

  GLES2VideoController* engine() const {
    return screen_ ? screen_->videoPlayController() : nullptr;
  }
  uint32_t status() const { return engine() ? engine()->playerStatus() : 0; }

  // Turns the main loop in real time (the clock stands) until `done`, letting the media
  // threads report between turns.
  static bool waitFor(const std::function<bool()>& done, double timeout = 15.0) {
    return kit::RunLoop::main().runUntil(
        [&] {
          kit::MediaPlayer::waitForReports();
          return done();
        },
        timeout);
  }
  // Plays on in display-refresh steps of the clock until `done`. The clips' sound is the
  // media clock and the audio device takes it in real time, so the steps go on for at most
  // `timeout` real seconds, the media threads reporting between them.
  bool playUntil(const std::function<bool()>& done, double timeout) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (std::chrono::steady_clock::now() < deadline) {
      kit::MediaPlayer::waitForReports();
      kit::RunLoop::main().drain();
      if (done()) return true;
      clock_->advance(1.0 / 60);
      kit::RunLoop::main().drain();
    }
    kit::MediaPlayer::waitForReports();
    kit::RunLoop::main().drain();
    return done();
  }
  // Moves the clock (animations, timers) without waiting for media.
  void advance(double seconds) { driver().advance(seconds); }

  // Opens a clip and waits until it plays, with its waiting card gone.
  PXMVideoPlayViewController& openPlaying(const std::vector<std::string>& names,
                                          const std::vector<std::string>& urls, int playModel = 4,
                                          bool online = true) {
    auto& screen = open(names, urls, playModel, online);
    EXPECT_TRUE(waitFor([&] {
      return status() == GLES2VideoController::kStatusPlaying && screen.bootomView()->isReady();
    })) << "status "
        << status();
    return screen;
  }

  // Waits until the current item has loaded all of its media and every report of that loading
  // has been handled on the main queue. From then on, a silent clip changes only as the test's
  // clock moves: no report of the loading (likely to keep up again, which makes the screen ready
  // and puts its bars away a second later) comes late on a busy machine.
  bool waitUntilLoaded() {
    const bool loaded = waitFor([] {
      auto player = PlayerManager::shareManager()->playerInstance();
      auto item = player ? player->currentItem() : nullptr;
      const auto ranges = item ? item->loadedTimeRanges() : std::vector<kit::MediaTimeRange>{};
      return !ranges.empty() && item->duration().isNumeric() &&
             ranges.back().end().seconds() >= item->duration().seconds() - 0.001;
    });
    kit::MediaPlayer::waitForReports();
    kit::RunLoop::main().drain();
    return loaded;
  }

  // A clip made by the ffmpeg tool for this test (see ClipSpec), by path.
  std::string makeClip(const std::string& name, const kit::testing::ClipSpec& spec) {
    std::filesystem::create_directories(root_ / "clips");
    kit::testing::MediaClips clips(root_ / "clips");
    std::string path = clips.make(name, spec);
    EXPECT_FALSE(path.empty()) << clips.lastError();
    return path;
  }
  // A small silent clip of `seconds` (its media time follows the test's clock).
  std::string silentClip(const std::string& name, double seconds, int fps = 30) {
    kit::testing::ClipSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.seconds = seconds;
    spec.fps = fps;
    spec.gop = fps * 4;
    spec.faststart = true;
    return makeClip(name, spec);
  }

  // The clip at `path` as a video/mp4 reply that breaks off (drops or stalls, by `action`) after
  // `numerator` / `denominator` of its bytes.
  static kit::testing::ScriptedReply brokenOffClip(const std::string& path,
                                                   kit::testing::ScriptedReply::Action action,
                                                   size_t numerator, size_t denominator) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto reply = kit::testing::ScriptedReply::text(200, bytes.str(), "video/mp4");
    reply.action = action;
    reply.partialBody = reply.body.size() * numerator / denominator;
    return reply;
  }

  kit::testing::TempDir root_;
  sandbox::ApiSandbox* server_ = nullptr;
  std::shared_ptr<PXMFixedHeadset> headset_;
  std::shared_ptr<OpenerScreen> opener_;
  std::shared_ptr<PXMVideoPlayViewController> screen_;
  std::shared_ptr<Opener> calls_ = std::make_shared<Opener>();
};

}  // namespace player_screen_test
