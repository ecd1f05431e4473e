// The player's views together, as the screen stacks them over a video, in the pictures a
// person looks at: the bars with times and a long Chinese name, the level and pause overlays,
// the split waiting card and the error view.

#include <gtest/gtest.h>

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

// Playing, the bars shown while the user turns the volume up and has paused before: the level
// card in the middle and the pause symbol over it.
TEST_F(PlayerViewsPictureTest, BarsWithVolumeLevelAndPauseSymbol) {
  // The overlays lie in the clear gesture surface over the video, under the bars.
  auto surface = std::make_shared<kit::View>(stage_->bounds());
  stage_->addSubview(surface);
  addBars(false);
  PXMBrightnessView::showInView(surface.get(), PXMBrightnessView::kVolume, 0.5);
  PXMPlayerPauseView::showInView(surface.get());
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
