// What the player screen draws, model by model: each demo clip opened online with its video
// type, the split waiting card, the error view and a panorama turned by a look drag. Each
// picture is checked where a fault would show (an eye left empty, a turn that does not move
// the view) and written as a PNG when VRV_SNAPSHOT_DIR is set, so that a person can lay them
// out side by side and look at them.

#include <cmath>

#include "kit/core/LookInput.h"
#include "kit/motion/DesktopMotionSource.h"
#include "kit/motion/MotionManager.h"
#include "kit/render/Image.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/Snapshot.h"
#include "player/PXMPlayerErrorView.h"
#include "tests/player/PlayerScreenTestSupport.h"

namespace {

using namespace player_screen_test;
using kit::testing::pixelAt;
using kit::testing::renderSnapshot;
using kit::testing::writeSnapshot;

// The share of points on a 4-point grid inside `area` that are clearly brighter than black.
double litShare(const kit::Image& image, const kit::Rect& area) {
  int lit = 0, all = 0;
  for (double y = area.origin.y + 2; y < area.origin.y + area.size.height; y += 4) {
    for (double x = area.origin.x + 2; x < area.origin.x + area.size.width; x += 4) {
      const kit::Color c = pixelAt(image, {x, y});
      lit += c.r + c.g + c.b > 0.15;
      ++all;
    }
  }
  return all ? double(lit) / all : 0;
}

// The mean difference of the colour channels of two renderings inside `area`, 0 to 1.
double difference(const kit::Image& a, const kit::Image& b, const kit::Rect& area) {
  double sum = 0;
  int n = 0;
  for (double y = area.origin.y + 2; y < area.origin.y + area.size.height; y += 4) {
    for (double x = area.origin.x + 2; x < area.origin.x + area.size.width; x += 4) {
      const kit::Color p = pixelAt(a, {x, y}), q = pixelAt(b, {x, y});
      sum += (std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b)) / 3;
      ++n;
    }
  }
  return n ? sum / n : 0;
}

// The landscape screen's eyes: the two halves, without the bars' strips at top and bottom.
const kit::Rect kLeftEye{{0, 70}, {333, 235}};
const kit::Rect kRightEye{{334, 70}, {333, 235}};
const kit::Rect kMiddle{{120, 70}, {427, 235}};

class PlayerContactSheetTest : public PlayerScreenTest {
 protected:
  void TearDown() override {
    kit::MotionManager::setDefaultSourceFactory(nullptr);
    kit::LookInput::shared().reset();
    PlayerScreenTest::TearDown();
  }

  // Lets the engine draw `frames` more frames on the manual clock.
  bool drawFrames(uint64_t frames) {
    if (!engine()) return false;
    const uint64_t target = engine()->framesDrawn() + frames;
    // A bound for a stuck player only: software GL on a loaded machine draws a few frames a second.
    return playUntil([&] { return engine() && engine()->framesDrawn() >= target; }, 60);
  }
  // Pauses the playing clip as the user's play button does, once its waiting card has gone (the
  // screen ignores a pause while the card shows), so that a 4-second clip cannot end while a slow
  // machine draws: a later ready report resumes anything but the user's pause.
  bool pauseOnceShown(PXMVideoPlayViewController& screen) {
    for (int i = 0; i < 20 && screen.waitingView()->isShowing(); ++i) advance(0.1);
    screen.bootomView()->playButtonClickBlock()(false);
    kit::MediaPlayer::waitForReports();
    return engine() && !engine()->isPlaying() && screen.userPaused();
  }
  std::shared_ptr<kit::Image> picture(const std::string& name) {
    writeSnapshot(*screen_->view(), name, 1);
    return renderSnapshot(*screen_->view(), 1);
  }
  void close() {
    screen_->back();
    kit::RunLoop::main().drain();
  }
};

// Every video type opens in its play model and fills what that model shows: both eyes for the
// split models, the middle of the screen for the flat one.
TEST_F(PlayerContactSheetTest, EveryVideoTypeFillsTheEyesOfItsPlayModel) {
  struct Case {
    int videoType;
    const char* clip;
  } cases[] = {
      {0, kFlatClip},
      {1, kFlatClip},
      {2, "whale-shark-3d.mp4"},
      {4, "whale-shark-3d-tb.mp4"},
      {6, "zhangjiajie-360.mp4"},
      {7, "zhangjiajie-360-lr.mp4"},
      {8, "zhangjiajie-360-tb.mp4"},
      {9, "dunhuang-180.mp4"},
      {10, "dunhuang-180-lr.mp4"},
      {11, "dunhuang-180-tb.mp4"},
  };
  for (const auto& c : cases) {
    const int model = int(PXM3DPlayerManager::playModelWithVideoType(c.videoType));
    SCOPED_TRACE(std::string("video type ") + std::to_string(c.videoType) + ", model " +
                 std::to_string(model));
    auto& screen = openPlaying({c.clip}, {media(c.clip)}, model, true);
    ASSERT_EQ(status(), GLES2VideoController::kStatusPlaying);
    // Panoramas take a few frames before the first picture lands on the sphere.
    ASSERT_TRUE(pauseOnceShown(screen));
    ASSERT_TRUE(drawFrames(30));
    auto image = picture("contact-type-" + std::to_string(c.videoType));
    if (model == 4) {
      EXPECT_GT(litShare(*image, kMiddle), 0.5) << "the flat picture fills the middle";
    } else {
      EXPECT_GT(litShare(*image, kLeftEye), 0.3) << "left eye";
      EXPECT_GT(litShare(*image, kRightEye), 0.3) << "right eye";
    }
    close();
  }
}

// While a split online video waits for its stream, each eye shows the waiting card; a video
// that cannot be played shows the error view.
TEST_F(PlayerContactSheetTest, TheWaitingCardShowsInBothEyesAndTheErrorViewOverTheScreen) {
  kit::testing::ScriptedHttpServer stream;
  stream.setDefault("GET", "/never.mp4", kit::testing::ScriptedReply::stall());
  auto& waiting = open({"张家界 全景"}, {stream.url("never.mp4")}, 3, true);
  ASSERT_TRUE(waiting.waitingView()->isShowing());
  ASSERT_TRUE(waiting.distorition());
  advance(0.5);
  auto card = picture("contact-waiting-card");
  EXPECT_GT(litShare(*card, kLeftEye), 0.2) << "left card";
  EXPECT_GT(litShare(*card, kRightEye), 0.2) << "right card";
  close();
  stream.stop();

  auto& broken = open({"不存在的视频"}, {media("missing.mp4")});
  ASSERT_TRUE(waitFor([&] { return !broken.errorView()->isHidden(); }));
  advance(0.3);
  auto error = picture("contact-error-view");
  EXPECT_GT(litShare(*error, kMiddle), 0.2) << "the error view is drawn";
  close();
}

// A paused panorama stands still until the head turns: a look drag moves the view.
TEST_F(PlayerContactSheetTest, ALookDragTurnsAPausedPanorama) {
  kit::MotionManager::setDefaultSourceFactory(
      [] { return std::make_shared<kit::DesktopMotionSource>(); });
  auto& screen = openPlaying({"张家界"}, {media(k360Clip)}, 3, true);
  ASSERT_TRUE(pauseOnceShown(screen));
  ASSERT_TRUE(drawFrames(30));
  auto before = picture("contact-360-before-look");
  ASSERT_TRUE(drawFrames(10));
  auto still = renderSnapshot(*screen_->view(), 1);
  EXPECT_LT(difference(*before, *still, kLeftEye), 0.01) << "nothing moves while paused";

  kit::LookInput::shared().drag(160, 0);
  for (int i = 0; i < 30; ++i) {
    advance(1.0 / 60);
    kit::MotionManager::deliverAllDue();
  }
  ASSERT_TRUE(drawFrames(10));
  auto after = picture("contact-360-after-look");
  EXPECT_GT(difference(*before, *after, kLeftEye), 0.03) << "the view turned";
  EXPECT_GT(difference(*before, *after, kRightEye), 0.03);
  close();
}

}  // namespace
