#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BarTestSupport.h"
#include "kit/render/Image.h"
#include "kit/render/Text.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"
#include "player/BDWVideoPalyBootomView.h"
#include "player/BDWVideoPlayTopView.h"
#include "player/BDWVideoSlider.h"

namespace {

using kit::Color;
using kit::Rect;

class PlayerBarsSnapshotTest : public bars_test::LandscapeTest {};

// Both bars over a picture as the player shows them, for a person to look at: the name cut
// by the back button, the times in hours, the thumb, the buffered part and the switch.
TEST_F(PlayerBarsSnapshotTest, BothBarsOverAPicture) {
  const std::string name = "【独家】在云海之上的雪山之巅俯瞰整座城市的日出与晚霞全景视频第二集";
  auto stage = std::make_shared<kit::View>(Rect{0, 0, 667, 375});
  stage->setBackgroundColor(Color::rgb(40, 70, 110));
  auto picture = std::make_shared<kit::ImageView>(Rect{0, 0, 667, 375});
  picture->setImage(kit::Image::named("landHolder16_9"));
  stage->addSubview(picture);
  window_->addSubview(stage);

  auto top = BDWVideoPlayTopView::videoPlayTopView();
  top->setBackgroundColor(Color::patternImage(kit::Image::named("player_loading_bgx")));
  top->setVideoName(name);
  top->setFrame({0, 20, 667, 44});
  stage->addSubview(top);

  auto bottom = BDWVideoPalyBootomView::videoPlayBootomView();
  bottom->setBackgroundColor(Color::patternImage(kit::Image::named("player_loading_bgx")));
  bottom->setFrame({0, 315, 667, 60});
  stage->addSubview(bottom);
  bottom->setTotalSeconds(5400);
  bottom->setCurrentSeconds(1234);
  bottom->setReusideSeconds(5400 - 1234);
  bottom->setLoadedSeconds(2500);
  bottom->setReady(true);
  bottom->setEnableNormalSwitchBtnWithSelected(true);
  bottom->playModelBtn()->setTitle("360左右", kit::ControlState::Normal);
  window_->layoutIfNeeded();

  EXPECT_EQ(bottom->currentTimeLabel()->text(), "00:20:34");
  EXPECT_EQ(bottom->residueTimeLabel()->text(), "01:09:26");
  EXPECT_TRUE(kit::missingGlyphs(name, top->backButton()->titleLabel()->font()).empty());
  // The name is cut to what its 200-point button leaves beside the arrow.
  kit::Label* title = top->backButton()->titleLabel();
  EXPECT_LT(title->frame().width(), 200);
  EXPECT_LT(title->frame().width(), kit::measureText(name, title->font()).width);
  EXPECT_GT(bottom->progressSlider()->bufferView()->frame().width(), 0);

  auto shot = kit::testing::renderSnapshot(*stage);
  ASSERT_NE(shot, nullptr);
  // The status strip is painted like the bar, not left as the picture.
  EXPECT_EQ(top->statusView()->backgroundColor(), top->backgroundColor());
  kit::testing::writeSnapshot(*stage, "PlayerBars_667");
}

}  // namespace
