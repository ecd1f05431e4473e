// The player screen over the real engine: what each engine status shows, the end of a queue,
// leaving, the single tear-down, and the error report sent for a broken video.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "PlayerScreenTestSupport.h"
#include "session/PXMUserAccount.h"
#include "kit/core/MainThread.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/ui/Application.h"
#include "player/BDWVideoPalyBootomView.h"
#include "player/PXMLoadingCircleView.h"
#include "player/PXMPlayerErrorView.h"
#include "player/PXMWaitingView.h"
#include "vr/player/EngineLog.h"

namespace player_screen_test {
namespace {

using nlohmann::json;

TEST_F(PlayerScreenTest, AVideoThatCannotBePlayedShowsTheErrorViewAndIsReported) {
  RQCache::shareCache().setValue("list-offset", kit::Value(int64_t(120)));
  int cleanCachePosts = 0;
  kit::NotificationCenter::defaultCenter().addObserver(
      nullptr, PXMVideoPlayViewController::kCleanCacheNotification, nullptr,
      [&](const kit::Notification&) { ++cleanCachePosts; });

  auto& screen = open({"不存在的视频"}, {media("missing.mp4")});
  ASSERT_TRUE(waitFor([&] { return status() == GLES2VideoController::kStatusError; }));
  ASSERT_TRUE(waitFor([&] { return !screen.errorView()->isHidden(); }));
  advance(0.3);
  EXPECT_FALSE(screen.tipViewHide());
  EXPECT_EQ(screen.topViewTopConstraint()->constant(), 20);
  EXPECT_EQ(screen.bootomViewBootomConstraint()->constant(), 0);
  EXPECT_FALSE(screen.bootomView()->isUserInteractionEnabled());
  EXPECT_FALSE(screen.bootomView()->isReady());
  EXPECT_FALSE(screen.waitingView()->isShowing());
  EXPECT_EQ(cleanCachePosts, 1);
  EXPECT_FALSE(RQCache::shareCache().containsObjectForKey("list-offset"));

  // The report reaches the server with the current item, the error and empty user fields.
  ASSERT_TRUE(waitFor([&] { return !requestsOf("info/error_log").empty(); }));
  const json params = requestsOf("info/error_log").front().params.value_or(json());
  EXPECT_EQ(params["type"], "0");
  EXPECT_EQ(params["url"], "");
  EXPECT_EQ(params["parameters"], "");
  EXPECT_EQ(params["result"], "");
  const json report = json::parse(params["data"].get<std::string>());
  EXPECT_EQ(report["UserInfo"], (json{{"UserName", ""}, {"UserID", ""}, {"UserPhone", ""}}));
  EXPECT_EQ(report["VideoInfo"]["VideoName"], "不存在的视频");
  EXPECT_EQ(report["VideoInfo"]["VideoUrl"], media("missing.mp4"));
  EXPECT_EQ(report["VideoInfo"]["CurrentSeconds"], "秒：0.0 \t格式化时间：00:00:00");
  EXPECT_EQ(report["VideoInfo"]["TotalSeconds"], "秒：0.0   \t格式化时间：00:00:00");
  EXPECT_EQ(report["AppInfo"], CoBaseUtils::appInfo());
  EXPECT_TRUE(report["DeviceInfo"].is_object() && !report["DeviceInfo"].empty());
  EXPECT_NE(report["ErrorDes"]["ErrorDes"].get<std::string>().find("Error Domain="),
            std::string::npos);

  // Its confirm button leaves the player.
  screen.errorView()->confirmButtonClick(nullptr);
  EXPECT_EQ(calls_->dismisses, 1);
  EXPECT_EQ(engine(), nullptr);
}

// The media threads can be ahead of the screen: the engine may report its first status while
// the screen is still setting it up, before the screen listens to it. The screen still plays a
// video that got ready then, and shows the error view for one that failed then.
TEST_F(PlayerScreenTest, AStatusReachedBeforeTheScreenListensIsNotMissed) {
  struct Case {
    const char* name;
    std::string url;
    uint32_t status;
  };
  const Case cases[] = {
      {"ready", silentClip("two-seconds", 2), GLES2VideoController::kStatusPlaying},
      {"failed", root_ / "missing.mp4", GLES2VideoController::kStatusError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The screen gives the new engine its window size before it listens to it: the main
    // thread is held there until the engine has reached the case's status.
    bool reached = false;
    pxm_engine_set_log_sink([&](const std::string& line) {
      if (!kit::isMainThread() || line.rfind("setWindowSize", 0) != 0) return;
      GLES2VideoController* engine = screen_ ? screen_->videoPlayController() : nullptr;
      if (!engine) return;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
      while (engine->playerStatus() != c.status && std::chrono::steady_clock::now() < deadline) {
        kit::MediaPlayer::waitForReports();
        std::this_thread::yield();
      }
      reached = engine->playerStatus() == c.status;
    });
    auto& screen = open({"抢先"}, {c.url});
    pxm_engine_set_log_sink(nullptr);
    ASSERT_TRUE(reached) << "status " << status();
    if (c.status == GLES2VideoController::kStatusPlaying) {
      EXPECT_TRUE(waitFor([&] {
        return screen.bootomView()->isReady() && !screen.waitingView()->isShowing();
      }));
      EXPECT_TRUE(screen.errorView()->isHidden());
    } else {
      EXPECT_TRUE(waitFor([&] { return !screen.errorView()->isHidden(); }));
      EXPECT_FALSE(screen.bootomView()->isReady());
    }
    screen.back();
    kit::RunLoop::main().drain();
  }
}

TEST_F(PlayerScreenTest, AStreamBrokenWhilePlayingIsReportedWithTheUserAndTheTimes) {
  auto account = std::make_shared<PXMUserAccount>();
  account->setUser_id("10086");
  account->setUser_name("小明");
  account->setPhone("13800000000");
  PXMUserAccountViewModel::shareUserAccount().setAccount(account);

  kit::testing::ScriptedHttpServer stream;
  stream.setDefault("GET", "/broken.mp4",
                    brokenOffClip(silentClip("four-seconds", 4),
                                  kit::testing::ScriptedReply::Action::Drop, 1, 2));

  openPlaying({"断流"}, {stream.url("broken.mp4")});
  ASSERT_TRUE(playUntil([&] { return !requestsOf("info/error_log").empty(); }, 20))
      << "status " << status();
  const json params = requestsOf("info/error_log").front().params.value_or(json());
  const json report = json::parse(params["data"].get<std::string>());
  EXPECT_EQ(report["UserInfo"],
            (json{{"UserName", "小明"}, {"UserID", "10086"}, {"UserPhone", "13800000000"}}));
  EXPECT_EQ(report["VideoInfo"]["VideoName"], "断流");
  EXPECT_EQ(report["VideoInfo"]["TotalSeconds"], "秒：4.0   \t格式化时间：00:00:04");
  const std::string current = report["VideoInfo"]["CurrentSeconds"];
  EXPECT_EQ(current.rfind("秒：", 0), 0u) << current;
  EXPECT_NE(current.find(" \t格式化时间：00:00:0"), std::string::npos) << current;
  stream.stop();
}

TEST_F(PlayerScreenTest, AStallingStreamShowsTheLoadingCircle) {
  // Buffering shows as soon as the bytes sent have been played; with sound, the sound device
  // is the clock and runs out a little before the loaded end.
  kit::testing::ClipSpec withSound;
  withSound.width = 64;
  withSound.height = 48;
  withSound.seconds = 3;
  withSound.gop = 120;
  withSound.faststart = true;
  withSound.audio = true;
  struct Case {
    const char* name;
    std::string clip;
  } cases[] = {
      {"with sound", makeClip("three-seconds-sound", withSound)},
      {"silent", silentClip("three-seconds", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::testing::ScriptedHttpServer stream;
    stream.setDefault("GET", "/half.mp4",
                      brokenOffClip(c.clip, kit::testing::ScriptedReply::Action::Stall, 2, 3));

    auto& screen = openPlaying({"半截视频"}, {stream.url("half.mp4")});
    EXPECT_FALSE(screen.loadingCircleView()->isAnimation());
    ASSERT_TRUE(playUntil([&] { return status() == GLES2VideoController::kStatusBuffering; }, 15));
    kit::RunLoop::main().drain();
    EXPECT_TRUE(screen.loadingCircleView()->isAnimation());
    EXPECT_EQ(screen.loadingCircleView()->alpha(), 1);
    screen.back();
    kit::RunLoop::main().drain();
    stream.stop();
  }
}

TEST_F(PlayerScreenTest, AQueuePlaysThroughWithItsCallbacksThenClosesItself) {
  auto& screen = openPlaying({"西湖", "张家界"}, {media(kFlatClip), media(k360Clip)});
  EXPECT_EQ(screen.topView()->videoName(), "西湖");
  ASSERT_TRUE(playUntil([&] { return !calls_->ends.empty(); }, 15));
  ASSERT_EQ(calls_->ends.size(), 1u);
  const auto& next = calls_->ends[0];
  EXPECT_EQ(next.name, "西湖");
  EXPECT_EQ(next.url, media(kFlatClip));
  EXPECT_EQ(next.nextName, "张家界");
  EXPECT_EQ(next.nextUrl, media(k360Clip));
  EXPECT_EQ(next.seconds, 4);
  // The second item is being prepared under its own name.
  ASSERT_TRUE(playUntil([&] { return screen.topView()->videoName() == "张家界"; }, 5));

  ASSERT_TRUE(playUntil([&] { return calls_->ends.size() == 2; }, 15));
  const auto& last = calls_->ends[1];
  EXPECT_EQ(last.name, "张家界");
  EXPECT_EQ(last.seconds, 4);
  EXPECT_EQ(last.nextName, std::nullopt);
  EXPECT_EQ(last.nextUrl, std::nullopt);
  // Torn down and dismissed by itself, without the opener's dismiss callback.
  EXPECT_EQ(engine(), nullptr);
  advance(0.5);
  EXPECT_EQ(opener_->presentedViewController(), nullptr);
  EXPECT_EQ(calls_->dismisses, 0);
  // Both videos were watched to the end: they start from the beginning next time.
  EXPECT_EQ(PXM3DPlayerManager::playTimeRecordForVideoNamed("西湖").duration, 4);
  EXPECT_EQ(PXM3DPlayerManager::playTimeRecordForVideoNamed("西湖").current, 0);
  EXPECT_EQ(PXM3DPlayerManager::playTimeRecordForVideoNamed("张家界").duration, 4);
}

TEST_F(PlayerScreenTest, BackEndsTheItemTearsDownOnceAndAsksTheOpenerToClose) {
  auto& app = kit::Application::shared();
  // Silent, so that its media time is the test's clock: a clip with sound follows the audio
  // device in real time, and a slow machine would have played on past the position read below.
  const std::string clip = silentClip("four-seconds", 4);
  auto& screen = openPlaying({"西湖"}, {clip});
  EXPECT_TRUE(app.isIdleTimerDisabled());
  EXPECT_TRUE(app.isReceivingRemoteControlEvents());
  ASSERT_TRUE(playUntil([&] { return screen.videoCurrentTime().seconds() >= 1.5; }, 10));

  screen.back();
  ASSERT_EQ(calls_->ends.size(), 1u);
  EXPECT_EQ(calls_->ends[0].name, "西湖");
  EXPECT_EQ(calls_->ends[0].url, clip);
  EXPECT_EQ(calls_->ends[0].seconds, 1);
  EXPECT_EQ(calls_->ends[0].nextName, std::nullopt);
  EXPECT_EQ(calls_->dismisses, 1);
  EXPECT_EQ(engine(), nullptr);
  EXPECT_TRUE(screen.videoNames().empty());
  EXPECT_FALSE(app.isIdleTimerDisabled());
  EXPECT_FALSE(app.isReceivingRemoteControlEvents());
  // Stopped less than 5 s before the end: it starts from the beginning next time.
  EXPECT_EQ(PXM3DPlayerManager::playTimeRecordForVideoNamed("西湖").current, 0);
  EXPECT_EQ(PXM3DPlayerManager::playTimeRecordForVideoNamed("西湖").duration, 4);

  // A second tear-down (the disappearance that follows, another back) changes nothing.
  app.setIdleTimerDisabled(true);
  screen.uninit();
  screen.viewWillDisappear(false);
  EXPECT_TRUE(app.isIdleTimerDisabled());
  EXPECT_EQ(calls_->ends.size(), 1u);
  EXPECT_EQ(calls_->dismisses, 1);
}

}  // namespace
}  // namespace player_screen_test
