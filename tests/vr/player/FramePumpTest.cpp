// The frame pump end to end, headless: the engine controller plays a queue through the back
// end, pulls frames on every display refresh, draws them through the renderer into its GL view
// and reports its status; the stall watchdog, the periodic correction and the controller's
// guards around its renderer.

#include <gtest/gtest.h>

#include <chrono>

#include <fstream>
#include <sstream>

#include "PlayerTestSupport.h"
#include "kit/gl/GLContext.h"
#include "kit/media/MediaPlayer.h"
#include "kit/media/VideoOutput.h"
#include "kit/render/Image.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "vr/player/GLES2VideoController.h"
#include "vr/render/Player.h"
#include "vr/render/PlayerRender.h"

namespace vrplayertest {
namespace {

using kit::MediaTime;

const std::vector<double> kNeutralGlass = {0.02775, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

class RecordingNativeDelegate : public NativePlayerDelegate {
 public:
  explicit RecordingNativeDelegate(std::shared_ptr<EventLog> log) : log_(std::move(log)) {}
  void nativePlayerWillPlayNextVideo(GLES2VideoController&) override {
    log_->add("will play next");
  }
  void nativePlayerPlayCurrentVideo(GLES2VideoController&,
                                    const std::optional<kit::Error>& error) override {
    log_->add(error ? "played with error " + std::to_string(error->code) : "played");
  }

 private:
  std::shared_ptr<EventLog> log_;
};

class FramePumpTest : public MediaClockTest {
 protected:
  void SetUp() override {
    MediaClockTest::SetUp();
    if (IsSkipped()) return;
    kit::GLContext* context = kit::GLContext::shared();
    ASSERT_NE(context, nullptr) << kit::GLContext::creationError();
    ASSERT_TRUE(context->makeCurrent());
  }
  void TearDown() override {
    if (controller_) {
      controller_->uninit();
      controller_.reset();
    }
    MediaClockTest::TearDown();
  }

  // A controller for the queue, drawing flat into a 160x120-pixel view.
  void start(const std::vector<std::string>& urls, const std::vector<MediaTime>& positions) {
    controller_ =
        GLES2VideoController::initWithUrlStrings(urls, positions, HeadTracking::fixed(0, 0, 0, 1));
    initialStatus_ = controller_->playerStatus();
    controller_->setDelegate(delegate_);
    controller_->addObserver(
        GLES2VideoController::kPlayerStatusKey,
        [log = log_](const void*, const std::string&, const kit::PropertyChange& change) {
          log->add("status " + std::to_string(std::any_cast<uint32_t>(change.newValue)));
        });
    controller_->setWindowSize(160, 120);
    controller_->setPlayModel(PlayerRender::kFlat);
    controller_->setDistortionFlag(false);
    controller_->setGlassInfo(kNeutralGlass, 0.11f, 0.062f, 0.062f, -1.0f);
    auto view = controller_->view();
    auto* gl = controller_->eglView();
    ASSERT_NE(gl, nullptr);
    gl->setContentScale(1);
    view->setFrame({0, 0, 160, 120});
    view->layoutIfNeeded();
    ASSERT_NE(gl->framebuffer(), 0u);
  }

  // One display refresh. The media threads are given time first whenever the back end waits
  // (an item loading after a switch), so that the refresh sees what a display would.
  char refresh() {
    kit::MediaPlayer::waitForReports();
    auto player = PlayerManager::shareManager()->playerInstance();
    if (player) {
      waitFor(
          [&] {
            return player->timeControlStatus() !=
                   kit::MediaPlayer::TimeControlStatus::WaitingToPlayAtSpecifiedRate;
          },
          5);
    }
    advance(1.0 / 60);
    return centre();
  }
  // The centre of what the view shows: 'R'ed, 'G'reen, 'B'lue, blac'K', or '?'.
  char centre() const {
    const auto& image = controller_->eglView()->presentedImage();
    if (!image) return '-';
    const kit::Color c = image->pixel(80, 60);
    auto is = [&](double r, double g, double b) {
      return std::abs(c.r - r) < 0.15 && std::abs(c.g - g) < 0.15 && std::abs(c.b - b) < 0.15;
    };
    if (is(1, 0, 0)) return 'R';
    if (is(0, 1, 0)) return 'G';
    if (is(0, 0, 1)) return 'B';
    if (is(0, 0, 0)) return 'K';
    return '?';
  }
  size_t watchdogLines() const {
    size_t n = 0;
    for (const auto& line : engineLog_->snapshot())
      n += line.find("currentHostTime - lastHostTime") != std::string::npos;
    return n;
  }
  // Statuses with repeats of the same value folded (every store is reported).
  std::vector<int> foldedStatuses() const {
    std::vector<int> out;
    for (int s : statuses(log_->snapshot()))
      if (out.empty() || out.back() != s) out.push_back(s);
    return out;
  }

  std::shared_ptr<GLES2VideoController> controller_;
  uint32_t initialStatus_ = 0;
  std::shared_ptr<EventLog> log_ = std::make_shared<EventLog>();
  std::shared_ptr<RecordingNativeDelegate> delegate_ =
      std::make_shared<RecordingNativeDelegate>(log_);
};

TEST_F(FramePumpTest, TwoClipsPlayThroughWithOneBlackRefreshBetween) {
  start({Clips::shared().solid("red", 255, 0, 0), Clips::shared().solid("blue", 0, 0, 255)},
        {MediaTime::zero(), MediaTime::zero()});
  EXPECT_EQ(initialStatus_, GLES2VideoController::kStatusPreparing);
  ASSERT_TRUE(controller_->hasTextureCache());
  std::string shown;
  for (int i = 0; i < 200 && controller_->playerStatus() != GLES2VideoController::kStatusFinished;
       ++i)
    shown += refresh();
  ASSERT_EQ(controller_->playerStatus(), GLES2VideoController::kStatusFinished) << shown;
  // The status is stored before its observers hear of it, on the report queue.
  kit::MediaPlayer::waitForReports();

  // Runs of the same picture: black before the first frame, red, one black refresh, blue.
  std::string runs;
  for (size_t i = 0; i < shown.size(); ++i)
    if (i == 0 || shown[i] != shown[i - 1]) runs += shown[i];
  EXPECT_TRUE(runs == "RKB" || runs == "KRKB") << shown;
  const size_t blackAt = shown.find("RK") + 1;
  EXPECT_EQ(shown.substr(blackAt, 2), "KB") << "exactly one black refresh: " << shown;
  EXPECT_EQ(controller_->switchRefreshes(), 1u);
  EXPECT_GE(std::count(shown.begin(), shown.end(), 'R'), 50) << "about a second of red";

  EXPECT_EQ(foldedStatuses(), (std::vector<int>{4, 1, 4, 32}));
  const auto events = log_->snapshot();
  EXPECT_EQ(std::count(events.begin(), events.end(), "will play next"), 1);
  EXPECT_EQ(events.back(), "status 32");
  EXPECT_NE(std::find(events.begin(), events.end(), "played"), events.end());
}

TEST_F(FramePumpTest, TheWatchdogFiresOncePerTwoSecondsOfStallAndNeverBeforeAFrame) {
  start({Clips::shared().numbered()}, {MediaTime::zero()});
  for (int i = 0; i < 30; ++i) refresh();
  ASSERT_GT(controller_->framesDrawn(), 10u);
  controller_->pause();
  EXPECT_EQ(controller_->playerStatus(), GLES2VideoController::kStatusPaused);
  for (int i = 0; i < 150; ++i) refresh();  // 2.5 s without a new frame
  EXPECT_EQ(watchdogLines(), 1u);
  for (int i = 0; i < 120; ++i) refresh();  // 4.5 s
  EXPECT_EQ(watchdogLines(), 2u) << "again after another two seconds";
  for (const auto& line : engineLog_->snapshot()) {
    if (line.find("currentHostTime") != std::string::npos) {
      EXPECT_EQ(line.rfind("displayCallback [Line ", 0), 0u) << line;
    }
  }

  // A stream that never gives a frame: nothing to watch over.
  controller_->uninit();
  controller_.reset();
  engineLog_->clear();
  kit::testing::ScriptedHttpServer server;
  server.setDefault("GET", "/never.mp4", kit::testing::ScriptedReply::stall());
  start({server.url("never.mp4")}, {MediaTime::zero()});
  for (int i = 0; i < 300; ++i) advance(1.0 / 60);
  EXPECT_EQ(controller_->framesDrawn(), 0u);
  EXPECT_EQ(watchdogLines(), 0u);
}

TEST_F(FramePumpTest, ThePeriodicCorrectionFollowsTheMediaTime) {
  start({Clips::shared().numbered()}, {MediaTime::zero()});
  ASSERT_TRUE(
      waitFor([&] { return controller_->playerStatus() == GLES2VideoController::kStatusPlaying; }));
  int ticks = 0, correctedAt = 0;
  controller_->addPeriodicTimeObserverForInterval(MediaTime::make(1, 30), [&](MediaTime) {
    ++ticks;
    if (!correctedAt && controller_->playerStatus() == GLES2VideoController::kStatusPlaying)
      correctedAt = ticks;
  });
  // The whole clip is read ahead first, and its reports delivered: after that the item reports
  // no change of its buffer, which would set the status from the report queue (as the player of
  // a loaded machine can).
  auto item = PlayerManager::shareManager()->playerInstance()->currentItem();
  ASSERT_TRUE(item);
  ASSERT_TRUE(waitFor([&] {
    const auto ranges = item->loadedTimeRanges();
    return item->isPlaybackLikelyToKeepUp() && !ranges.empty() &&
           ranges.back().end().seconds() >= item->duration().seconds() - 0.1;
  }));
  kit::MediaPlayer::waitForReports();  // the reports of that state are in too
  // Paused by the screen while the media player goes on without a report.
  controller_->pause();
  PlayerManager::shareManager()->playerInstance()->play();
  EXPECT_EQ(controller_->playerStatus(), GLES2VideoController::kStatusPaused);
  for (int i = 0; i < 40 && !correctedAt; ++i) refresh();
  EXPECT_EQ(correctedAt, 7) << "corrected on the seventh tick";

  // Without media time moving (paused player) there is nothing to correct with.
  controller_->pause();
  const int before = ticks;
  for (int i = 0; i < 60; ++i) refresh();
  EXPECT_EQ(ticks, before);
  EXPECT_EQ(controller_->playerStatus(), GLES2VideoController::kStatusPaused);
}

TEST_F(FramePumpTest, ARunDryStreamStaysBuffering) {
  std::ifstream in(Clips::shared()
                       .make("numbered-3s-faststart",
                             [] {
                               kit::testing::ClipSpec spec;
                               spec.seconds = 3;
                               spec.faststart = true;
                               return spec;
                             }())
                       .substr(7),
                   std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  kit::testing::ScriptedHttpServer server;
  auto reply = kit::testing::ScriptedReply::text(200, bytes.str(), "video/mp4");
  reply.action = kit::testing::ScriptedReply::Action::Stall;
  reply.partialBody = bytes.str().size() * 2 / 3;  // about two seconds, then nothing
  server.setDefault("GET", "/half.mp4", reply);
  start({server.url("half.mp4")}, {MediaTime::zero()});
  controller_->addPeriodicTimeObserverForInterval(MediaTime::make(1, 30), [](MediaTime) {});
  ASSERT_TRUE(
      waitFor([&] { return controller_->playerStatus() == GLES2VideoController::kStatusPlaying; }));
  // The stream runs dry once the audio clock has played the bytes sent, about two seconds of
  // real time however quick the refreshes are: refresh until then (the deadline only guards a
  // hang).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (controller_->playerStatus() != GLES2VideoController::kStatusBuffering &&
         std::chrono::steady_clock::now() < deadline) {
    advance(1.0 / 60);
    kit::MediaPlayer::waitForReports();
  }
  ASSERT_EQ(controller_->playerStatus(), GLES2VideoController::kStatusBuffering)
      << ::testing::PrintToString(log_->snapshot()) << " at "
      << controller_->playerCurrentTime().seconds();
  EXPECT_TRUE(controller_->isPlaying());
  // Each refresh waits for the media layer's reports, as above: the refreshes are cheap and
  // could otherwise run ahead of the player noticing that it ran dry.
  for (int i = 0; i < 120; ++i) {
    advance(1.0 / 60);
    kit::MediaPlayer::waitForReports();
  }
  EXPECT_EQ(controller_->playerStatus(), GLES2VideoController::kStatusBuffering)
      << "the stalled media time gives no ticks to cover it up";
}

TEST_F(FramePumpTest, RendererSettersAreGuarded) {
  start({Clips::shared().numbered()}, {MediaTime::zero()});
  auto* render = controller_->render()->render();
  ASSERT_TRUE(render->flags() & PlayerRender::kGlassGiven);
  controller_->setWindowSize(320, 240);  // asks for the glass again
  ASSERT_FALSE(render->flags() & PlayerRender::kGlassGiven);
  for (size_t count : {11u, 13u}) {
    controller_->setGlassInfo(std::vector<double>(count, 1.0), 0.11f, 0.062f, 0.062f, -1.0f);
    EXPECT_FALSE(render->flags() & PlayerRender::kGlassGiven) << count << " numbers change nothing";
  }
  controller_->setGlassInfo(kNeutralGlass, 0.11f, 0.062f, 0.062f, -1.0f);
  EXPECT_TRUE(render->flags() & PlayerRender::kGlassGiven);
  controller_->setZoomPara(2.0f);
  EXPECT_EQ(render->zoom(), 2.0f);

  controller_->closeWithError(false);
  EXPECT_EQ(controller_->playerStatus(), GLES2VideoController::kStatusFinished);
  EXPECT_EQ(controller_->render(), nullptr);
  EXPECT_EQ(PlayerManager::shareManager()->playerInstance(), nullptr);
  controller_->setPlayModel(3);  // nothing left to set: no effect, no crash
  controller_->setGlassInfo(kNeutralGlass, 0.11f, 0.062f, 0.062f, -1.0f);
  controller_->pause();
  EXPECT_EQ(controller_->playerStatus(), GLES2VideoController::kStatusPaused)
      << "pause reports 8 even when stopped";
}

TEST_F(FramePumpTest, ClosingWithAnErrorReportsTwo) {
  start({Clips::shared().numbered()}, {MediaTime::zero()});
  controller_->closeWithError(true);
  EXPECT_EQ(controller_->playerStatus(), GLES2VideoController::kStatusError);
  EXPECT_EQ(controller_->eglView(), nullptr);
}

TEST_F(FramePumpTest, StartingWithoutURLsOrAudioSessionIsAnError) {
  start({}, {});
  kit::RunLoop::main().drain();
  EXPECT_EQ(controller_->playerStatus(), GLES2VideoController::kStatusError)
      << "an empty queue does not wait forever";
  EXPECT_TRUE(log_->contains("played with error -1000"));
  controller_->uninit();
  controller_.reset();

  kit::AudioSession::sharedInstance().setFailuresForTesting(
      kit::Error{"NSOSStatusErrorDomain", 1, "no", {}}, std::nullopt);
  start({Clips::shared().numbered()}, {MediaTime::zero()});
  EXPECT_EQ(controller_->playerStatus(), GLES2VideoController::kStatusError);
  EXPECT_EQ(PlayerManager::shareManager()->playerInstance(), nullptr) << "nothing queued";
}

// The media threads can fail an item before the owner has set its delegate (a missing file
// fails at once while the player screen sets the engine up): the failure is told to the
// delegate when it is set, once.
TEST_F(FramePumpTest, AFailureBeforeTheDelegateIsSetIsToldToIt) {
  controller_ = GLES2VideoController::initWithUrlStrings({}, {}, HeadTracking::fixed(0, 0, 0, 1));
  ASSERT_TRUE(kit::RunLoop::main().runUntil(
      [&] { return controller_->playerStatus() == GLES2VideoController::kStatusError; }, 10));
  EXPECT_EQ(log_->count("played with error -1000"), 0u);
  controller_->setDelegate(delegate_);
  EXPECT_EQ(log_->count("played with error -1000"), 1u);
  controller_->setDelegate(delegate_);
  EXPECT_EQ(log_->count("played with error -1000"), 1u);
  controller_->uninit();
  controller_.reset();
}

TEST_F(FramePumpTest, WithoutATextureCacheAFrameIsRefused) {
  // The view is never loaded: no GL set-up, no texture cache.
  auto controller = GLES2VideoController::initWithUrlStrings(
      {Clips::shared().numbered()}, {MediaTime::zero()}, HeadTracking::fixed(0, 0, 0, 1));
  auto output = PlayerManager::shareManager()->currentVideoOutput();
  ASSERT_TRUE(waitFor([&] { return output->hasNewPixelBufferForItemTime(MediaTime::zero()); }));
  double last = 0;
  EXPECT_EQ(GLES2VideoController::displayCallback(kit::clock().now(), &last, controller.get()),
            GLES2VideoController::kNoVideoTextureCache);
  EXPECT_EQ(last, kit::clock().now()) << "the frame was taken";
  const auto lines = engineLog_->snapshot();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("displayCallback [Line ", 0) == 0 &&
           line.find("No video texture cache") != std::string::npos;
  }));
  controller->uninit();
}

}  // namespace
}  // namespace vrplayertest
