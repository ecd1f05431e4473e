// The player's views together, as the screen stacks them over a video, in the pictures a
// person looks at: the bars with times and a long Chinese name, the level and pause overlays,
// the split waiting card and the error view.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "BarTestSupport.h"
#include "kit/render/Color.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/render/Text.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "player/BDWVideoPalyBootomView.h"
#include "player/BDWVideoPlayTopView.h"
#include "player/PXMBrightnessView.h"
#include "player/PXMLoadingCircleView.h"
#include "player/PXMPlayerErrorView.h"
#include "player/PXMPlayerPauseView.h"
#include "player/PXMWaitingView.h"

namespace {

using kit::Color;
using kit::Rect;

const std::string kName = "【独家】张家界天门山云海日出全景：在玻璃栈道上俯瞰群峰";
const std::string kTip = "已定位到上次播放位置";

// A still frame of a landscape video: sky, a sun and a ridge, so that what lies over it shows.
std::shared_ptr<kit::Image> stillFrame() {
  auto context = kit::GraphicsContext::bitmap({667, 375}, 2, true);
  context->drawLinearGradient({Color::rgb(38, 84, 150), Color::rgb(238, 170, 110)}, {}, {0, 0}, {0, 260});
  context->fillPath(kit::Path::ellipse({440, 120, 70, 70}), Color::rgb(255, 236, 190));
  kit::Path ridge;
  ridge.moveTo({0, 375});
  ridge.lineTo({0, 250});
  ridge.lineTo({120, 190});
  ridge.lineTo({230, 240});
  ridge.lineTo({360, 170});
  ridge.lineTo({520, 250});
  ridge.lineTo({667, 205});
  ridge.lineTo({667, 375});
  ridge.close();
  context->fillPath(ridge, Color::rgb(34, 52, 46));
  return context->makeImage();
}

class PlayerViewsPictureTest : public bars_test::LandscapeTest {
 protected:
  void SetUp() override {
    LandscapeTest::SetUp();
    stage_ = std::make_shared<kit::View>(Rect{0, 0, 667, 375});
    stage_->setBackgroundColor(Color::black());
    auto frame = std::make_shared<kit::ImageView>(Rect{0, 0, 667, 375});
    frame->setImage(stillFrame());
    stage_->addSubview(frame);
    window_->addSubview(stage_);
  }
  void TearDown() override {
    PXMBrightnessView::resetForTesting();
    PXMPlayerPauseView::resetForTesting();
    stage_.reset();
    LandscapeTest::TearDown();
  }

  // The two bars as the screen lays them out, top under the 20-point status strip.
  void addBars(bool ready) {
    auto top = BDWVideoPlayTopView::videoPlayTopView();
    top->setBackgroundColor(Color::patternImage(kit::Image::named("player_loading_bgx")));
    top->setVideoName(kName);
    top->setFrame({0, 20, 667, 44});
    stage_->addSubview(top);
    EXPECT_TRUE(kit::missingGlyphs(kName, top->backButton()->titleLabel()->font()).empty());

    auto bottom = BDWVideoPalyBootomView::videoPlayBootomView();
    bottom->setBackgroundColor(Color::patternImage(kit::Image::named("player_loading_bgx")));
    bottom->setFrame({0, 315, 667, 60});
    stage_->addSubview(bottom);
    bottom->setTotalSeconds(4003);
    bottom->setCurrentSeconds(1234);
    bottom->setReusideSeconds(4003 - 1234);
    bottom->setLoadedSeconds(1900);
    bottom->setReady(ready);
    bottom->setEnableNormalSwitchBtnWithSelected(true);
    bottom->playModelBtn()->setTitle("360", kit::ControlState::Normal);
    EXPECT_EQ(bottom->currentTimeLabel()->text(), "00:20:34");
    EXPECT_EQ(bottom->residueTimeLabel()->text(), "00:46:09");
  }

  void write(const std::string& name) {
    window_->layoutIfNeeded();
    ASSERT_NE(kit::testing::renderSnapshot(*stage_, 2), nullptr);
    kit::testing::writeSnapshot(*stage_, name);
  }

  std::shared_ptr<kit::View> stage_;
};

// The bounds (points) of the pixels inside `region` (points) where two pictures of the same
// size differ; empty when none does.
Rect changedBounds(const kit::Image& before, const kit::Image& after, Rect region) {
  const double s = after.scale();
  int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
  const int top = std::max(0, int(region.minY() * s)), left = std::max(0, int(region.minX() * s));
  const int bottom = std::min(after.pixelHeight(), int(region.maxY() * s));
  const int right = std::min(after.pixelWidth(), int(region.maxX() * s));
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const Color a = before.pixel(x, y), b = after.pixel(x, y);
      if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= 0.06) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return {};
  return {x0 / s, y0 / s, (x1 - x0 + 1) / s, (y1 - y0 + 1) / s};
}

// The runs of near-white pixels along a row of a picture between two x positions (points).
int whiteRuns(const kit::Image& image, double y, double left, double right) {
  int runs = 0;
  bool inRun = false;
  for (double x = left; x < right; x += 1 / image.scale()) {
    const Color c = kit::testing::pixelAt(image, {x, y});
    const bool white = std::min({c.r, c.g, c.b}) > 0.8;
    runs += white && !inRun;
    inRun = white;
  }
  return runs;
}

// Playing, the bars shown while the user turns the volume up and has paused before: the level
// card in the middle and the pause symbol over it. Each layer is drawn over the last, and
// what each changes must lie where it belongs.
TEST_F(PlayerViewsPictureTest, BarsWithVolumeLevelAndPauseSymbol) {
  // The overlays lie in the clear gesture surface over the video, under the bars.
  auto surface = std::make_shared<kit::View>(stage_->bounds());
  stage_->addSubview(surface);
  const kit::Point centre = stage_->bounds().center();
  auto video = kit::testing::renderSnapshot(*stage_, 2);

  addBars(false);
  auto bars = kit::testing::renderSnapshot(*stage_, 2);
  // The bars change the top strip with the status strip over it (the top bar fills that too)
  // and the bottom strip, full width, and leave the video between them as it is.
  const Rect all = stage_->bounds();
  for (Rect bar : {Rect{0, 0, 667, 64}, Rect{0, 315, 667, 60}}) {
    Rect changed = changedBounds(*video, *bars, bar.insetBy(0, -10));
    EXPECT_NEAR(changed.minY(), bar.minY(), 0.5) << bar.minY();
    EXPECT_NEAR(changed.maxY(), bar.maxY(), 0.5) << bar.minY();
    EXPECT_EQ(changed.width(), 667) << bar.minY();
  }
  EXPECT_TRUE(changedBounds(*video, *bars, {0, 74, 667, 231}).isEmpty());

  PXMBrightnessView::showInView(surface.get(), PXMBrightnessView::kVolume, 0.5);
  auto volume = kit::testing::renderSnapshot(*stage_, 2);
  // The level card: 141 points square in the middle of the video, half the level lit (8 of
  // its 16 segments along the row near its bottom).
  Rect changed = changedBounds(*bars, *volume, all);
  EXPECT_NEAR(changed.midX(), centre.x, 1);
  EXPECT_NEAR(changed.midY(), centre.y, 1);
  EXPECT_NEAR(changed.width(), 141, 2);
  EXPECT_NEAR(changed.height(), 141, 2);
  int lit = 0;
  for (double y = centre.y + 20; y < centre.y + 65; y += 0.5)
    lit = std::max(lit, whiteRuns(*volume, y, changed.minX(), changed.maxX()));
  EXPECT_EQ(lit, 8);

  PXMPlayerPauseView::showInView(surface.get());
  auto paused = kit::testing::renderSnapshot(*stage_, 2);
  // The pause symbol: 44 points square at the same centre (its shaded rim fades out, so the
  // change may stop short of the square's edge), two white bars side by side in its middle.
  changed = changedBounds(*volume, *paused, all);
  EXPECT_NEAR(changed.midX(), centre.x, 2);
  EXPECT_NEAR(changed.midY(), centre.y, 2);
  EXPECT_GE(changed.width(), 36);
  EXPECT_LE(changed.width(), 44.5);
  EXPECT_GE(changed.height(), 36);
  EXPECT_LE(changed.height(), 44.5);
  EXPECT_EQ(whiteRuns(*paused, centre.y, centre.x - 11, centre.x + 11), 2);

  write("player_views_playing");
}

// Opening in split screen with the lens distortion on: a card per eye at the lens centres,
// the buffering circles at the same places.
TEST_F(PlayerViewsPictureTest, SplitWaitingCard) {
  auto waiting = std::make_shared<PXMWaitingView>(std::make_shared<const std::string>(kName));
  waiting->setFrame(stage_->bounds());
  waiting->setPlayModel(0);
  waiting->setDistorition(true);
  waiting->adjustSubviewPlace();
  waiting->setTip(std::make_shared<const std::string>(kTip));
  stage_->addSubview(waiting);
  waiting->show();
  auto circle = std::make_shared<PXMLoadingCircleView>();
  circle->setFrame(stage_->bounds());
  circle->setPlayModel(0);
  circle->setDistorition(true);
  stage_->addSubview(circle);
  advance(1.1);  // the fade in
  window_->layoutIfNeeded();
  EXPECT_TRUE(kit::missingGlyphs(kTip, kit::Font::systemFont(12)).empty());
  write("player_views_waiting");
}

// A video that cannot be played: the error card over the frame, the bars shown with it.
TEST_F(PlayerViewsPictureTest, ErrorViewWithBars) {
  auto error = PXMPlayerErrorView::playerErrorView();
  error->setFrame(stage_->bounds());
  stage_->addSubview(error);
  addBars(false);
  EXPECT_TRUE(kit::missingGlyphs(PXMPlayerErrorView::kMessage, error->messageLabel()->font()).empty());
  write("player_views_error");
}

}  // namespace
