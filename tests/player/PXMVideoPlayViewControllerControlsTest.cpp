// The player screen driven as a user does, over the real engine playing a silent clip (whose
// media time follows the test's clock): the bars, the slider, the slides and the pinch, the
// play button, the play-model menu and switch, the remote control and the keys.

#include <gtest/gtest.h>

#include "PlayerScreenTestSupport.h"
#include "app/controls/BDWTipMenuView.h"
#include "kit/core/Log.h"
#include "kit/media/MediaPlayerItem.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Window.h"
#include "player/BDWVideoSlider.h"
#include "player/PXMBrightnessView.h"
#include "player/PXMGestuerControlView.h"
#include "player/PXMLoadingCircleView.h"
#include "player/PXMPlayerPauseView.h"
#include "vr/render/Player.h"
#include "vr/render/PlayerRender.h"

namespace player_screen_test {
namespace {

using kit::Point;

class PlayerControlsTest : public PlayerScreenTest {
 protected:
  void TearDown() override {
    PXMBrightnessView::resetForTesting();
    PXMPlayerPauseView::resetForTesting();
    PlayerScreenTest::TearDown();
  }

  // A 30-second silent clip, opened online (flat) unless told otherwise, playing and loaded to
  // its end before the test's clock moves.
  PXMVideoPlayViewController& openClip(int playModel = 4, bool online = true,
                                       std::vector<std::string> names = {"西湖"}) {
    std::vector<std::string> urls;
    for (size_t i = 0; i < names.size(); ++i)
      urls.push_back(silentClip("thirty-" + std::to_string(i), 30, 10));
    auto& screen = openPlaying(names, urls, playModel, online);
    EXPECT_TRUE(waitUntilLoaded());
    return screen;
  }

  Point centre() const {
    auto bounds = window_->bounds();
    return {bounds.width() / 2, bounds.height() / 2};
  }
  // Where the bars are: (top bar's top, bottom bar's offset below the bottom, alpha).
  struct Bars {
    double top, bottom, alpha;
  };
  Bars bars() const {
    return {screen_->topViewTopConstraint()->constant(),
            screen_->bootomViewBootomConstraint()->constant(), screen_->topView()->alpha()};
  }
  PlayerRender* render() const { return engine()->render()->render(); }
  // Plays on until the media has moved past `seconds`.
  void playTo(double seconds) {
    ASSERT_TRUE(playUntil([&] { return engine()->playerCurrentTime().seconds() >= seconds; }, 20));
  }
  PXMBrightnessView* levelOverlay() const {
    for (const auto& layer : screen_->gestureControlView()->layer().sublayers())
      if (auto* overlay = dynamic_cast<PXMBrightnessView*>(layer.get())) return overlay;
    return nullptr;
  }
  PXMPlayerPauseView* pauseOverlay() const {
    for (const auto& layer : screen_->gestureControlView()->layer().sublayers())
      if (auto* overlay = dynamic_cast<PXMPlayerPauseView*>(layer.get())) return overlay;
    return nullptr;
  }
};

TEST_F(PlayerControlsTest, BarsComeOnATapAndGoFourSecondsAfterIt) {
  // The guide was seen: the bars are gone as soon as the player shows.
  auto& screen = openClip();
  advance(0.25);
  EXPECT_TRUE(screen.tipViewHide());
  EXPECT_EQ(bars().top, -64);
  EXPECT_EQ(bars().bottom, 60);
  EXPECT_EQ(bars().alpha, 0);
  EXPECT_TRUE(screen.prefersStatusBarHidden());

  // A tap shows them within 0.2 s, and they go 4 s after it.
  driver().tap(centre());
  EXPECT_FALSE(screen.tipViewHide());
  EXPECT_FALSE(screen.prefersStatusBarHidden());
  advance(0.25);
  EXPECT_EQ(bars().top, 20);
  EXPECT_EQ(bars().bottom, 0);
  EXPECT_EQ(bars().alpha, 1);
  kit::testing::writeScreenSnapshot(*window_, "player-screen-bars");
  advance(3.5);
  EXPECT_FALSE(screen.tipViewHide());
  advance(0.5);
  EXPECT_TRUE(screen.tipViewHide());
  EXPECT_EQ(bars().top, -64);
  // A tap on shown bars hides them at once.
  driver().tap(centre());
  advance(0.25);
  driver().tap(centre());
  advance(0.25);
  EXPECT_TRUE(screen.tipViewHide());
  EXPECT_EQ(bars().top, -64);
}

// The guide lies over the whole screen, held by its four edges, and goes with them: neither
// showing it nor closing it breaks a constraint.
TEST_F(PlayerControlsTest, TheGuideShowsAndClosesWithoutALayoutConflict) {
  std::vector<std::string> conflicts;
  kit::setLogSink([&](kit::LogLevel, const std::string& line) {
    if (line.find("Unable to satisfy constraints") != std::string::npos) conflicts.push_back(line);
  });
  kit::UserDefaults::standard().setBool(PXMUserGuide::kShowedKey, false);
  auto& screen = open({"西湖"}, {silentClip("thirty-0", 30, 10)});
  advance(0.25);
  EXPECT_EQ(screen.guideView()->frame(), screen.view()->bounds());
  const auto size = window_->bounds().size;
  for (int page = 0; page < 2; ++page) {
    driver().tap(Point{size.width * 0.8, size.height / 2});
    advance(0.5);
  }
  driver().tap(centre());
  EXPECT_EQ(screen.guideView()->superview(), nullptr);
  advance(0.5);
  kit::setLogSink(nullptr);
  EXPECT_TRUE(conflicts.empty()) << conflicts.front();
}

TEST_F(PlayerControlsTest, TheGuideHoldsTheStartAndTheBarsGoASecondAfterReady) {
  kit::UserDefaults::standard().setBool(PXMUserGuide::kShowedKey, false);
  auto& screen = open({"西湖"}, {silentClip("thirty-0", 30, 10)});
  // The guide lies over the video; nothing plays and nothing loads until it is closed.
  EXPECT_NE(screen.guideView()->superview(), nullptr);
  EXPECT_EQ(engine(), nullptr);
  EXPECT_TRUE(screen.waitingView()->isHidden());
  EXPECT_TRUE(screen.loadingCircleView()->isHidden());
  advance(0.25);
  EXPECT_FALSE(screen.tipViewHide());
  EXPECT_EQ(bars().top, 20);

  // Two taps on the right turn to the last page; one in the middle closes the guide.
  const auto size = window_->bounds().size;
  for (int page = 0; page < 2; ++page) {
    driver().tap(Point{size.width * 0.8, size.height / 2});
    advance(0.5);
  }
  driver().tap(centre());
  EXPECT_EQ(screen.guideView()->superview(), nullptr);
  ASSERT_NE(engine(), nullptr);
  EXPECT_FALSE(screen.waitingView()->isHidden());
  ASSERT_TRUE(waitFor([&] { return screen.bootomView()->isReady(); }));
  EXPECT_FALSE(screen.waitingView()->isShowing());
  advance(0.7);
  EXPECT_FALSE(screen.tipViewHide());
  advance(0.6);
  EXPECT_TRUE(screen.tipViewHide());
}

TEST_F(PlayerControlsTest, TheSliderPausesWhileTouchedSeeksToItsValueAndResumes) {
  auto& screen = openClip();
  driver().tap(centre());
  advance(0.3);
  auto* slider = screen.bootomView()->progressSlider();
  auto track = *driver().visibleRect(slider);
  const double thumbX = track.x() + track.width() * slider->value();
  const double y = track.y() + track.height() / 2;
  driver().touch(1, kit::TouchPhase::Began, {thumbX, y});
  kit::MediaPlayer::waitForReports();
  EXPECT_FALSE(engine()->isPlaying());
  EXPECT_FALSE(screen.bootomView()->isReady());
  driver().touch(1, kit::TouchPhase::Moved, {track.x() + track.width() * 0.25, y});
  driver().touch(1, kit::TouchPhase::Moved, {track.x() + track.width() * 0.5, y});
  driver().touch(1, kit::TouchPhase::Ended, {track.x() + track.width() * 0.5, y});
  ASSERT_TRUE(waitFor([&] { return engine()->isPlaying(); }));
  EXPECT_NEAR(engine()->playerCurrentTime().seconds(), 15, 1.0);
  EXPECT_FALSE(screen.userPaused());

  // The right end seeks one millisecond before the end: the item ends from there at once.
  const double clockBefore = clock_->now();
  slider = screen.bootomView()->progressSlider();
  driver().touch(1, kit::TouchPhase::Began, {track.x() + track.width() * slider->value(), y});
  driver().touch(1, kit::TouchPhase::Moved, {track.x() + track.width() + 40, y});
  driver().touch(1, kit::TouchPhase::Ended, {track.x() + track.width() + 40, y});
  // The clock stands until the item runs again, i.e. until the media threads have read and
  // decoded up to the new position: a busy machine must not count that work as playing time.
  ASSERT_TRUE(waitFor([&] {
    auto player = PlayerManager::shareManager()->playerInstance();
    if (!player || !player->currentItem()) return !calls_->ends.empty();
    return player->timeControlStatus() == kit::MediaPlayer::TimeControlStatus::Playing;
  }));
  ASSERT_TRUE(playUntil([&] { return !calls_->ends.empty(); }, 10));
  // A tick or two, far less than the fifteen seconds left from the middle.
  EXPECT_LT(clock_->now() - clockBefore, 0.5);
  EXPECT_EQ(calls_->ends[0].seconds, 30);
  advance(0.5);  // the player closes itself
  EXPECT_EQ(opener_->presentedViewController(), nullptr);
}

TEST_F(PlayerControlsTest, AHorizontalSlideSeeksByItsSpeed) {
  auto& screen = openClip();
  playTo(10);
  const double before = screen.bootomView()->currentSeconds();
  // A slide to the right: paused while it lasts, then the bar's time has moved forward by
  // T x 0.005 x each reported speed, and the engine went there in whole seconds.
  driver().touch(1, kit::TouchPhase::Began, {200, 180});
  for (int i = 1; i <= 6; ++i) {
    clock_->advance(0.02);
    driver().touch(1, kit::TouchPhase::Moved, {200.0 + 20 * i, 182});
  }
  kit::MediaPlayer::waitForReports();
  EXPECT_FALSE(engine()->isPlaying());
  EXPECT_FALSE(screen.tipViewHide());
  const double after = screen.bootomView()->currentSeconds();
  // 20 points per 0.02 s is 1000 points per second, a speed of 10: 1.5 s per report.
  EXPECT_GT(after, before + 1.5);
  EXPECT_NEAR(std::fmod(after - before, 1.5), 0, 1e-6);
  driver().touch(1, kit::TouchPhase::Ended, {320, 182});
  ASSERT_TRUE(waitFor([&] { return engine()->isPlaying(); }));
  EXPECT_NEAR(engine()->playerCurrentTime().seconds(), std::trunc(after), 0.2);
  // The bars go 4 s after the slide.
  advance(4.3);
  EXPECT_TRUE(screen.tipViewHide());
}

TEST_F(PlayerControlsTest, VerticalSlidesSetTheVolumeOnTheLeftAndTheBrightnessOnTheRight) {
  auto& screen = openClip(0, false);  // split screen, distortion off (a local video)
  kit::SystemVolume::shared().setVolume(0.5f);
  kit::Screen::main().setBrightness(0.5);
  advance(1.5);
  ASSERT_TRUE(screen.tipViewHide());

  // Upward on the left half: louder, the level shown over the surface, the bars back.
  driver().drag({100, 300}, {100, 100}, 0.3, 6);
  const float volume = kit::SystemVolume::shared().volume();
  EXPECT_GT(volume, 0.5f);
  ASSERT_NE(levelOverlay(), nullptr);
  EXPECT_FLOAT_EQ(float(levelOverlay()->progress()), volume);
  EXPECT_EQ(levelOverlay()->instanceCount, 2);  // one copy per eye
  EXPECT_FALSE(screen.tipViewHide());
  EXPECT_EQ(kit::Screen::main().brightness(), 0.5);

  // Downward on the right half: darker; the volume stays.
  driver().drag({500, 100}, {500, 300}, 0.3, 6);
  EXPECT_LT(kit::Screen::main().brightness(), 0.5);
  EXPECT_FLOAT_EQ(float(levelOverlay()->progress()), float(kit::Screen::main().brightness()));
  EXPECT_EQ(kit::SystemVolume::shared().volume(), volume);

  // The volume keys show the level as well; levels stay within 0..1.
  kit::SystemVolume::shared().pressVolumeButton(false);
  EXPECT_FLOAT_EQ(float(levelOverlay()->progress()), volume - 1.0f / 16);
  for (int i = 0; i < 4; ++i) driver().drag({100, 110}, {100, 290}, 0.1, 4);
  EXPECT_EQ(kit::SystemVolume::shared().volume(), 0.0f);
}

TEST_F(PlayerControlsTest, LevelsAreDrawnAtTheLensCentresWithDistortionUnlessTheCardShows) {
  // Online split screen: distortion on. The second copy sits one lens separation to the right
  // (kinds 5 and 6), or half the width over the waiting card (kinds 1 and 2).
  const double lensOffset = 667 / 0.104 * 0.063;
  kit::SystemVolume::shared().setVolume(0.5f);
  kit::testing::ScriptedHttpServer stream;
  stream.setDefault("GET", "/never.mp4", kit::testing::ScriptedReply::stall());
  auto& loading = open({"西湖"}, {stream.url("never.mp4")}, 0, true);
  ASSERT_TRUE(loading.waitingView()->isShowing());
  ASSERT_TRUE(loading.distorition());
  driver().drag({100, 280}, {100, 120}, 0.3, 6);
  ASSERT_NE(levelOverlay(), nullptr);
  EXPECT_NEAR(levelOverlay()->instanceTransform.tx, 333.5, 0.5) << "made by the slide: kind 2";
  // The system's own report of the change is drawn for the headset whatever the card.
  kit::SystemVolume::shared().pressVolumeButton(true);
  EXPECT_NEAR(levelOverlay()->instanceTransform.tx, lensOffset, 0.5) << "kind 6";
  loading.back();
  stream.stop();

  auto& screen = openPlaying({"西湖"}, {silentClip("thirty-0", 30, 10)}, 0, true);
  driver().drag({500, 120}, {500, 280}, 0.3, 6);
  EXPECT_NEAR(levelOverlay()->instanceTransform.tx, lensOffset, 0.5) << "kind 5";
  EXPECT_FLOAT_EQ(float(levelOverlay()->progress()), float(kit::Screen::main().brightness()));
  driver().drag({100, 280}, {100, 120}, 0.3, 6);
  EXPECT_NEAR(levelOverlay()->instanceTransform.tx, lensOffset, 0.5) << "kind 6";
  EXPECT_FLOAT_EQ(float(levelOverlay()->progress()), kit::SystemVolume::shared().volume());
  screen.back();
}

TEST_F(PlayerControlsTest, APinchStepsTheZoomOnEveryEighthReportAndTheResetButtonUndoesIt) {
  auto& screen = openClip(3);
  ASSERT_TRUE(waitFor([&] { return screen.glassInfoGiven(); }));
  EXPECT_EQ(render()->zoom(), 1.0f);
  // Two fingers spread apart, a few reports at a time.
  auto pinch = [&](int reports, double step) {
    Point a{300, 180}, b{360, 180};
    driver().touch(1, kit::TouchPhase::Began, a);
    driver().touch(2, kit::TouchPhase::Began, b);
    for (int i = 1; i <= reports; ++i) {
      clock_->advance(0.016);
      driver().touch(2, kit::TouchPhase::Moved, {b.x + step * i, b.y});
    }
    driver().touch(2, kit::TouchPhase::Ended, {b.x + step * reports, b.y});
    driver().touch(1, kit::TouchPhase::Ended, a);
    kit::RunLoop::main().drain();
  };
  pinch(4, 10);
  EXPECT_EQ(screen.zoomPara(), 1.0) << "fewer than eight reports change nothing";
  pinch(6, 10);
  EXPECT_LT(screen.zoomPara(), 1.0) << "the count carries over; spreading lowers the zoom";
  EXPECT_EQ(render()->zoom(), float(screen.zoomPara()));
  EXPECT_FLOAT_EQ(float(kit::UserDefaults::standard().doubleForKey(
                      PXMVideoPlayViewController::kLastZoomParaKey)),
                  float(screen.zoomPara()));
  for (int i = 0; i < 30; ++i) pinch(8, 40);
  EXPECT_EQ(screen.zoomPara(), 0.3);

  driver().tap(centre());
  advance(0.3);
  ASSERT_TRUE(driver().tap(screen.topView()->resetButton()));
  EXPECT_EQ(screen.zoomPara(), 1.0);
  EXPECT_EQ(render()->zoom(), 1.0f);
  EXPECT_EQ(
      kit::UserDefaults::standard().doubleForKey(PXMVideoPlayViewController::kLastZoomParaKey),
      1.0);
}

TEST_F(PlayerControlsTest, StoredZoomsOutsideTheRangeOpenAtOne) {
  const std::pair<double, double> rows[] = {
      {5.0, 1.0}, {0.2, 1.0}, {0.3, 0.3}, {4.0, 4.0}, {2.5, 2.5}};
  for (auto [stored, opened] : rows) {
    kit::UserDefaults::standard().setDouble(PXMVideoPlayViewController::kLastZoomParaKey, stored);
    auto screen = PXMVideoPlayViewController::videoPlayerWithVideoName("x", "y");
    EXPECT_FLOAT_EQ(float(screen->zoomPara()), float(opened)) << stored;
  }
}

TEST_F(PlayerControlsTest, ThePlayButtonPausesForTheUserAndTheUserPauseOutlastsResumes) {
  auto& screen = openClip();
  driver().tap(centre());
  advance(0.3);
  auto* play = screen.bootomView()->playButton();
  EXPECT_FALSE(play->isSelected()) << "playing shows the pause symbol";
  ASSERT_TRUE(driver().tap(play));
  kit::MediaPlayer::waitForReports();
  EXPECT_TRUE(screen.userPaused());
  EXPECT_FALSE(engine()->isPlaying());
  EXPECT_TRUE(play->isSelected());
  ASSERT_NE(pauseOverlay(), nullptr);
  const double pausedAt = engine()->playerCurrentTime().seconds();

  // What resumes by itself (the audio route, the app coming back, the end of a slide) keeps
  // the user's pause and its look.
  kit::AudioSession::sharedInstance().routeChanged(kit::AudioSession::OldDeviceUnavailable);
  kit::RunLoop::main().drain();
  kit::NotificationCenter::defaultCenter().post(kit::kApplicationDidBecomeActiveNotification);
  advance(1);
  EXPECT_FALSE(engine()->isPlaying());
  EXPECT_FALSE(screen.bootomView()->isReady());
  EXPECT_EQ(engine()->playerCurrentTime().seconds(), pausedAt);
  // Nor does a buffering report start the circle over a user pause.
  EXPECT_FALSE(screen.loadingCircleView()->isAnimation());

  // The controls may have been put away meanwhile (a late report on a busy machine): a tap on
  // the picture brings them back, as the user would do.
  if (!driver().isVisible(play)) {
    driver().tap(centre());
    advance(0.3);
  }
  ASSERT_TRUE(driver().tap(play));
  kit::MediaPlayer::waitForReports();
  EXPECT_FALSE(screen.userPaused());
  EXPECT_TRUE(engine()->isPlaying());
  EXPECT_TRUE(screen.bootomView()->isReady());
}

TEST_F(PlayerControlsTest, AUserPauseDuringBufferingOutlastsTheDataComingBack) {
  // Two thirds of a six-second clip (well past the first second that the player reads before
  // it starts), then the link stands still until the test opens the gate.
  auto gate = std::make_shared<kit::testing::ReplyGate>();
  auto reply =
      brokenOffClip(silentClip("held", 6), kit::testing::ScriptedReply::Action::Stall, 2, 3);
  reply.gate = gate;
  kit::testing::ScriptedHttpServer stream;
  stream.setDefault("GET", "/held.mp4", reply);

  auto& screen = openPlaying({"断流"}, {stream.url("held.mp4")});
  ASSERT_TRUE(playUntil([&] { return status() == GLES2VideoController::kStatusBuffering; }, 15));
  ASSERT_TRUE(screen.loadingCircleView()->isAnimation());
  driver().tap(centre());
  advance(0.3);
  auto* play = screen.bootomView()->playButton();
  ASSERT_TRUE(driver().tap(play));
  kit::MediaPlayer::waitForReports();
  kit::RunLoop::main().drain();
  EXPECT_TRUE(screen.userPaused());
  EXPECT_TRUE(play->isSelected());
  EXPECT_FALSE(screen.loadingCircleView()->isAnimation());
  const double pausedAt = engine()->playerCurrentTime().seconds();
  EXPECT_LT(pausedAt, 5.5);

  // The rest arrives; whatever the media reports then, the user's pause holds.
  gate->open();
  ASSERT_TRUE(waitFor([&] {
    auto player = PlayerManager::shareManager()->playerInstance();
    auto item = player ? player->currentItem() : nullptr;
    auto ranges = item ? item->loadedTimeRanges() : std::vector<kit::MediaTimeRange>{};
    return !ranges.empty() && ranges.back().end().seconds() >= 6 - 0.2;
  }));
  advance(2);
  kit::MediaPlayer::waitForReports();
  kit::RunLoop::main().drain();
  EXPECT_TRUE(screen.userPaused());
  EXPECT_FALSE(engine()->isPlaying());
  EXPECT_FALSE(screen.bootomView()->isReady());
  EXPECT_TRUE(play->isSelected());
  EXPECT_FALSE(screen.loadingCircleView()->isAnimation());
  EXPECT_NE(pauseOverlay(), nullptr);
  EXPECT_EQ(engine()->playerCurrentTime().seconds(), pausedAt);

  // The play button goes on from there, to the end.
  ASSERT_TRUE(driver().tap(play));
  kit::MediaPlayer::waitForReports();
  EXPECT_FALSE(screen.userPaused());
  EXPECT_TRUE(engine()->isPlaying());
  ASSERT_TRUE(playUntil([&] { return !calls_->ends.empty(); }, 15));
  EXPECT_EQ(calls_->ends[0].seconds, 6);
  stream.stop();
}

TEST_F(PlayerControlsTest, TheLocalMenuPicksAPlayModelAndTheSwitchTheDistortion) {
  auto& screen = openClip(1, false);  // the opener's model gives way to the remembered one
  EXPECT_EQ(screen.playModel(), 0);
  EXPECT_EQ(render()->playModel(), 0);
  EXPECT_FALSE(screen.distorition());
  auto* modelButton = screen.bootomView()->playModelBtn();
  EXPECT_EQ(modelButton->titleForState(kit::ControlState::Normal), "分屏");
  EXPECT_EQ(screen.supportedInterfaceOrientations(), 24u);

  auto pick = [&](const std::string& label) {
    if (screen.tipViewHide()) driver().tap(centre());
    advance(0.3);
    ASSERT_TRUE(driver().tap(modelButton));
    advance(0.3);
    EXPECT_TRUE(screen.tipViewShowing());
    ASSERT_TRUE(driver().tapText(label));
    advance(0.3);
    EXPECT_FALSE(screen.tipViewShowing());
  };
  pick("360");
  EXPECT_EQ(screen.playModel(), 3);
  EXPECT_EQ(render()->playModel(), 3);
  EXPECT_EQ(
      kit::UserDefaults::standard().integerForKey(PXMVideoPlayViewController::kLastPlayModelKey),
      3);
  EXPECT_EQ(modelButton->titleForState(kit::ControlState::Normal), "360");
  EXPECT_EQ(modelButton->tag(), 6);
  // Locked to landscape right, the device turned there.
  EXPECT_EQ(screen.supportedInterfaceOrientations(), 8u);
  EXPECT_TRUE(screen.shouldAutorotate());
  EXPECT_EQ(kit::Device::current().orientation(), kit::DeviceOrientation::LandscapeLeft);
  EXPECT_TRUE(screen.bootomView()->isSwitchEnable());

  // The switch: the 3D look turns the distortion on and is remembered.
  ASSERT_TRUE(driver().tap(screen.bootomView()->normalSwitchBtn()));
  EXPECT_TRUE(screen.distorition());
  EXPECT_TRUE(render()->distortionFlag());
  EXPECT_TRUE(
      kit::UserDefaults::standard().boolForKey(PXMVideoPlayViewController::kLastNormalSwitchKey));

  pick("原片");
  EXPECT_EQ(screen.playModel(), 4);
  EXPECT_FALSE(screen.bootomView()->isSwitchEnable());
  EXPECT_TRUE(screen.bootomView()->isSwitchNormal());
  EXPECT_FALSE(screen.distorition());
  EXPECT_FALSE(render()->distortionFlag());
  EXPECT_EQ(screen.supportedInterfaceOrientations(), 24u);

  // A panorama again: the switch comes back with the remembered position.
  pick("360左右");
  EXPECT_EQ(screen.playModel(), 5);
  EXPECT_TRUE(screen.bootomView()->isSwitchEnable());
  EXPECT_TRUE(screen.distorition());
  // The bars go a second after the menu closed.
  advance(1.3);
  EXPECT_TRUE(screen.tipViewHide());
}

TEST_F(PlayerControlsTest, RemoteButtonsAndKeysControlPlayback) {
  auto& screen = openClip(4, true, {"西湖", "断桥"});
  playTo(10);
  // Play/pause toggles as the user would.
  ASSERT_TRUE(driver().remoteControl(kit::EventSubtype::RemoteControlTogglePlayPause));
  kit::MediaPlayer::waitForReports();
  EXPECT_TRUE(screen.userPaused());
  EXPECT_FALSE(engine()->isPlaying());
  ASSERT_TRUE(driver().pressKey(kit::kKeySpace));
  kit::MediaPlayer::waitForReports();
  EXPECT_FALSE(screen.userPaused());
  EXPECT_TRUE(engine()->isPlaying());

  // Seeking backward while held for 0.35 s: steps at once and every 0.1 s, each 0.05 larger.
  const double total = screen.bootomView()->totalSeconds();
  ASSERT_TRUE(driver().remoteControl(kit::EventSubtype::RemoteControlBeginSeekingBackward));
  const double start = screen.bootomView()->currentSeconds() + total * 0.005 * 1.05;
  EXPECT_FALSE(engine()->isPlaying());
  ASSERT_NE(screen.remoteTimer(), nullptr);
  advance(0.35);
  ASSERT_TRUE(driver().remoteControl(kit::EventSubtype::RemoteControlEndSeekingBackward));
  EXPECT_EQ(screen.remoteTimer(), nullptr);
  EXPECT_NEAR(screen.bootomView()->currentSeconds(),
              start - total * 0.005 * (1.05 + 1.10 + 1.15 + 1.20), 1e-6);
  ASSERT_TRUE(waitFor([&] { return engine()->isPlaying(); }));
  EXPECT_NEAR(engine()->playerCurrentTime().seconds(),
              std::trunc(screen.bootomView()->currentSeconds()), 0.2);
  // Previous does nothing; next moves on to the second item.
  ASSERT_TRUE(driver().remoteControl(kit::EventSubtype::RemoteControlPreviousTrack));
  EXPECT_TRUE(calls_->ends.empty());
  ASSERT_TRUE(driver().remoteControl(kit::EventSubtype::RemoteControlNextTrack));
  ASSERT_TRUE(playUntil([&] { return screen.topView()->videoName() == "断桥"; }, 10));
  ASSERT_EQ(calls_->ends.size(), 1u);
  EXPECT_EQ(calls_->ends[0].nextName, "断桥");

  // Escape leaves.
  ASSERT_TRUE(driver().pressKey(kit::kKeyEscape));
  EXPECT_EQ(calls_->dismisses, 1);
  EXPECT_EQ(engine(), nullptr);
}

TEST_F(PlayerControlsTest, PresentingTurnsTheWindowToLandscapeAndDismissingBack) {
  EXPECT_EQ(window_->bounds().width(), 375);
  auto& screen = openClip();
  EXPECT_EQ(window_->bounds().width(), 667);
  EXPECT_EQ(window_->bounds().height(), 375);
  EXPECT_EQ(screen.view()->bounds().width(), 667);
  EXPECT_EQ(engine()->view()->frame().width(), 667);
  screen.back();
  driver().pump();
  EXPECT_EQ(window_->bounds().width(), 375);
  EXPECT_EQ(window_->bounds().height(), 667);
}

}  // namespace
}  // namespace player_screen_test
