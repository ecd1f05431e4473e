// The player screen and the world around it, over the real engine: the network going away,
// the app leaving and coming back, the headset's lens numbers arriving late or never, and how
// pages open the screen by name.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "PlayerScreenTestSupport.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/controls/BDWTipMenuViewCellConfig.h"
#include "app/controls/BDWTipMenuViewConfig.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "player/PXMPlayerErrorView.h"
#include "vr/player/EngineLog.h"
#include "vr/render/Player.h"
#include "vr/render/PlayerRender.h"

namespace player_screen_test {
namespace {

// Injects events from outside the player screen (reachability, application notifications, the
// chosen headset) and reads the outcome from the screen, the engine and the renderer. Much of this
// reaches the screen asynchronously, so the tests drain the main run loop or wait on a condition
// before they check. Tests about playback open the screen through the base fixture; the last two
// build it directly, by factory or by registry, and inspect its state without presenting it.
class PlayerEventsTest : public PlayerScreenTest {
 protected:
  void TearDown() override {
    // The sink is global to the engine; left in place, it would go on collecting lines from later
    // tests.
    pxm_engine_set_log_sink(nullptr);
    PlayerScreenTest::TearDown();
  }
  std::string silent() { return silentClip("thirty", 30, 10); }
  // Needs a running engine: engine() is null before playback starts and again once the screen has
  // closed.
  PlayerRender* render() const { return engine()->render()->render(); }
};

TEST_F(PlayerEventsTest, LosingTheNetworkEndsOnlineVideosAndLetsLocalOnesPlayOn) {
  kit::net::Reachability::setOverride(kit::net::NetworkStatus::ReachableViaWiFi);
  kit::net::NetworkMonitor::shared().start();
  kit::RunLoop::main().drain();
  struct Row {
    bool online;
    bool closed;
  };
  for (const Row row : {Row{false, false}, Row{true, true}}) {
    SCOPED_TRACE(row.online);
    // The previous row ended with the network gone, so it is restored before the next screen
    // opens.
    kit::net::Reachability::setOverride(kit::net::NetworkStatus::ReachableViaWiFi);
    kit::RunLoop::main().drain();
    auto& screen = openPlaying({"西湖"}, {silent()}, 4, row.online);
    // Mobile data changes nothing.
    kit::net::Reachability::setOverride(kit::net::NetworkStatus::ReachableViaWWAN);
    kit::RunLoop::main().drain();
    EXPECT_TRUE(engine()->isPlaying());
    kit::net::Reachability::setOverride(kit::net::NetworkStatus::NotReachable);
    kit::RunLoop::main().drain();
    // The first drain hands the change to the screen. Reports from the media threads can follow,
    // so they are awaited and the main loop is drained again before the state is read.
    kit::MediaPlayer::waitForReports();
    kit::RunLoop::main().drain();
    // Comparing with row.closed tests both directions: the online row must show the error, the
    // local row must not.
    EXPECT_EQ(status() == GLES2VideoController::kStatusError, row.closed);
    EXPECT_EQ(!screen.errorView()->isHidden(), row.closed);
    if (!row.closed) {
      const double at = engine()->playerCurrentTime().seconds();
      // A position that moves on by more than a second proves playback, where isPlaying() alone
      // would only prove a state.
      ASSERT_TRUE(playUntil([&] { return engine()->playerCurrentTime().seconds() > at + 1; }, 10));
    }
    screen.back();
  }
}

TEST_F(PlayerEventsTest, LeavingTheAppPausesAndComingBackResumesUnlessTheUserPaused) {
  auto& app = kit::Application::shared();
  auto& center = kit::NotificationCenter::defaultCenter();
  auto& screen = openPlaying({"西湖"}, {silent()});
  // With the whole clip loaded, a stop seen later cannot come from running out of data.
  ASSERT_TRUE(waitUntilLoaded());
  ASSERT_TRUE(playUntil([&] { return engine()->playerCurrentTime().seconds() > 2; }, 10));

  center.post(kit::kApplicationWillResignActiveNotification);
  kit::MediaPlayer::waitForReports();
  EXPECT_FALSE(engine()->isPlaying());
  // The pause must not be recorded as the user's, because a user's pause would outlast the return
  // to the app.
  EXPECT_FALSE(screen.userPaused());
  EXPECT_FALSE(app.isIdleTimerDisabled());
  EXPECT_FALSE(app.isReceivingRemoteControlEvents());
  center.post(kit::kApplicationDidBecomeActiveNotification);
  kit::MediaPlayer::waitForReports();
  EXPECT_TRUE(engine()->isPlaying());
  EXPECT_TRUE(app.isIdleTimerDisabled());
  EXPECT_TRUE(app.isReceivingRemoteControlEvents());

  // The audio route changes while playing: nothing to do.
  ASSERT_TRUE(waitFor([&] { return engine()->isPlaying() && screen.bootomView()->isReady(); }));
  kit::AudioSession::sharedInstance().routeChanged(kit::AudioSession::NewDeviceAvailable);
  kit::RunLoop::main().drain();
  EXPECT_TRUE(engine()->isPlaying());
  EXPECT_TRUE(screen.bootomView()->isReady());

  // A seek held on the remote stops when the app goes.
  ASSERT_TRUE(app.sendRemoteControlEvent(kit::EventSubtype::RemoteControlBeginSeekingForward));
  // Proves the timer was running, so that the null below means stopped and not never started.
  ASSERT_NE(screen.remoteTimer(), nullptr);
  center.post(kit::kApplicationWillResignActiveNotification);
  // Nothing is drained in between: the timer must be gone by the time post() returns.
  EXPECT_EQ(screen.remoteTimer(), nullptr);
}

TEST_F(PlayerEventsTest, TheLensNumbersReachTheEngineOnceAHeadsetIsChosen) {
  // The engine's log, as one text (it logs from the thread that calls it).
  auto log = std::make_shared<std::string>();
  // The sink holds shared ownership of the text and the mutex, so both stay valid for a late call
  // even if an ASSERT ends the test early.
  auto logMutex = std::make_shared<std::mutex>();
  pxm_engine_set_log_sink([log, logMutex](const std::string& line) {
    std::lock_guard lock(*logMutex);
    *log += line + "\n";
  });
  // Each search resumes one character after the last hit, so overlapping matches count too: "aa"
  // is found twice in "aaa".
  auto count = [&](const std::string& text) {
    std::lock_guard lock(*logMutex);
    size_t n = 0;
    for (size_t at = log->find(text); at != std::string::npos; at = log->find(text, at + 1)) ++n;
    return n;
  };
  headset_->choose(std::nullopt);
  // Stored before the screen is made, which reads it then. 1.5 lies within 0.3 to 4, so it is kept
  // and not replaced by 1.
  kit::UserDefaults::standard().setDouble(PXMVideoPlayViewController::kLastZoomParaKey, 1.5);
  auto& screen = openPlaying({"西湖"}, {silent()}, 0, false);
  // Without a headset the renderer waits: frames come but none is drawn.
  ASSERT_TRUE(playUntil([&] { return engine()->playerCurrentTime().seconds() > 1; }, 10));
  EXPECT_EQ(render()->flags() & PlayerRender::kGlassGiven, 0u);
  EXPECT_FALSE(screen.glassInfoGiven());
  EXPECT_EQ(PXMChosenHeadset::waiterCount(), 1);

  headset_->choose(kGlass);
  ASSERT_TRUE(waitFor([&] { return screen.glassInfoGiven(); }));
  EXPECT_EQ(PXMChosenHeadset::waiterCount(), 0);
  EXPECT_NE(render()->flags() & PlayerRender::kGlassGiven, 0u);
  EXPECT_EQ(render()->zoom(), 1.5f);
  // One set of lens numbers with the phone's geometry, then the zoom.
  EXPECT_EQ(count("0.104000 0.058600 0.063000 -1.900000"), 1u);
  // The text leaves out the value, so a second call with any other zoom would fail this too.
  EXPECT_EQ(count("setZoom === "), 1u);
  // Taken only after the last count(), which locks the same non-recursive mutex and would deadlock
  // under this lock.
  std::lock_guard lock(*logMutex);
  const size_t glass = log->find("setGlassInfo");
  const size_t geometry = log->find("0.104000 0.058600 0.063000 -1.900000");
  const size_t zoom = log->find("setZoom === 1.500000");
  // find() returns npos, the largest size_t, for missing text. A missing first entry fails this
  // check, but a missing later one would pass as "after", hence the separate npos checks.
  EXPECT_LT(glass, geometry);
  EXPECT_NE(geometry, std::string::npos) << *log;
  EXPECT_LT(geometry, zoom);
  EXPECT_NE(zoom, std::string::npos);
}

TEST_F(PlayerEventsTest, AScreenClosedBeforeAHeadsetIsChosenStopsWaiting) {
  // Closed by the user, or left open by an app that ends (whose exit waits for the shared
  // workers).
  for (bool appEnds : {false, true}) {
    headset_->choose(std::nullopt);
    auto& screen = open({"西湖"}, {silent()});
    // Closing before the wait has begun would test nothing, so the waiter must be registered
    // first.
    ASSERT_TRUE(waitFor([] { return PXMChosenHeadset::waiterCount() == 1; })) << appEnds;
    if (appEnds)
      kit::Application::shared().terminate();
    else
      screen.back();
    ASSERT_TRUE(waitFor([] { return PXMChosenHeadset::waiterCount() == 0; })) << appEnds;
    // A headset chosen afterwards reaches nothing.
    headset_->choose(kGlass);
    // Gives a delivery that was wrongly queued the chance to land before the check.
    kit::RunLoop::main().drain();
    EXPECT_FALSE(screen.glassInfoGiven()) << appEnds;
    // Ending the app leaves the screen open, so it is closed here.
    if (appEnds) screen.back();
  }
}

TEST_F(PlayerEventsTest, OnlineVideosGetTheirPlayModelButtonAndOrientation) {
  struct Row {
    int videoType;
    const char* title;
    bool enabled;
    // 8 is landscape right alone; 24 is 16 + 8 and allows a second orientation.
    unsigned mask;
    size_t rows;
    // Counted from 1, so 2 of two rows is dataSourceArray()[1]. It is set even when the menu has
    // no rows, so it must not be used as an index unchecked.
    int64_t selected;
  };
  const Row rows[] = {
      {0, "原片", false, 24, 0, 1}, {1, "分屏", false, 24, 0, 8},  {2, "3D左右", false, 24, 0, 2},
      {6, "360", true, 8, 2, 2},    {7, "360左右", true, 8, 2, 2}, {11, "180上下", true, 8, 2, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.videoType);
    auto screen = PXMVideoPlayViewController::videoPlayerWithVideoName("x", "y");
    // Video types and play models are numbered differently: type 6 is model 3 and type 7 is model
    // 5.
    screen->setPlayModel(PXM3DPlayerManager::playModelWithVideoType(row.videoType), true);
    auto* button = screen->bootomView()->playModelBtn();
    EXPECT_EQ(button->titleForState(kit::ControlState::Normal), row.title);
    // The tag carries the video type, not the play model.
    EXPECT_EQ(button->tag(), row.videoType);
    EXPECT_EQ(button->isEnabled(), row.enabled);
    EXPECT_EQ(screen->supportedInterfaceOrientations(), row.mask);
    EXPECT_TRUE(screen->shouldAutorotate());
    auto config = screen->modelButtonConfigWithType(row.videoType);
    // Fatal on a mismatch, because the checks below index the rows.
    ASSERT_EQ(config->dataSourceArray().size(), row.rows);
    EXPECT_EQ(config->selectedLine(), row.selected);
    if (row.rows == 2) {
      EXPECT_EQ(config->dataSourceArray()[0]->normalTitle(), "原片");
      EXPECT_EQ(config->dataSourceArray()[1]->normalTitle(), row.title);
    }
  }
  // The local menu: eight rows, the video's own row selected (row 1 for types without one).
  auto local = PXMVideoPlayViewController::videoPlayerWithVideoName("x", "y");
  // The model stays 0 through the loop while the selected row changes, so the selection follows
  // the type passed in.
  local->setPlayModel(0, false);
  for (auto [type, selected] : {std::pair{0, 1}, {1, 8}, {6, 4}, {9, 1}, {11, 1}, {12, 1}}) {
    auto config = local->modelButtonConfigWithType(type);
    EXPECT_EQ(config->dataSourceArray().size(), 8u);
    EXPECT_EQ(config->selectedLine(), selected) << type;
    EXPECT_EQ(config->showWidth(), 75);
  }
}

TEST_F(PlayerEventsTest, PagesOpenThePlayerByName) {
  PXMScreenRegistry registry;
  PXMVideoPlayViewController::registerScreens(registry);
  PXMScreenArgs args;
  args.values[PXMVideoPlayViewController::kArgVideoNames] = kit::Value::Array{kit::Value("西湖")};
  args.values[PXMVideoPlayViewController::kArgUrlStrs] =
      kit::Value::Array{kit::Value(media(k360Clip))};
  args.values[PXMVideoPlayViewController::kArgPlayModel] = kit::Value(int64_t(3));
  auto made = registry.make(PXMScreenNames::kVideoPlayer, args);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(registry.isKindOfClass(*made, PXMScreenNames::kVideoPlayer));
  // A borrowed pointer; made keeps ownership.
  auto* screen = dynamic_cast<PXMVideoPlayViewController*>(made.get());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->videoNames(), std::vector<std::string>{"西湖"});
  EXPECT_EQ(screen->playModel(), 3);
  EXPECT_TRUE(screen->video360());
  // No argument above sets this, so the check covers the value a page gets by leaving it out.
  EXPECT_FALSE(screen->flyScreen());
}

}  // namespace
}  // namespace player_screen_test
