// The host compositing a GL view under the views above it: the same screen as drawing the
// tree with the GL frame read back as a picture, as the overlay or the GL frame changes, and no
// pixel changed outside what each frame says it changed.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/gl/GLContext.h"
#include "kit/gl/GLView.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/testing/DriverTest.h"
#include "kit/ui/Label.h"
#include "tests/kit/host/FrameRenders.h"

namespace kit {
namespace {

// A frame of four colours (one per quadrant) that change with each frame drawn.
class QuadrantView : public GLView {
 public:
  using GLView::GLView;
  int frame = 0;

 protected:
  void drawGL() override {
    GLint v[4] = {};
    glGetIntegerv(GL_VIEWPORT, v);
    glEnable(GL_SCISSOR_TEST);
    for (int q = 0; q < 4; ++q) {
      glScissor(q % 2 ? v[2] / 2 : 0, q / 2 ? v[3] / 2 : 0, v[2] / 2 + 1, v[3] / 2 + 1);
      glClearColor(float((q * 60 + frame * 40) % 256) / 255, float((q * 110 + 30) % 256) / 255,
                   float((255 - q * 50 - frame * 20) % 256) / 255, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
  }
};

// Largest difference of one channel between two frames.
int largestDifference(const ScreenFrame& a, const ScreenFrame& b) {
  int worst = 0;
  for (long i = 0; i < long(a.width()) * a.height(); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      worst = std::max(worst, std::abs(int((a.pixels()[i] >> shift) & 0xFF) - int((b.pixels()[i] >> shift) & 0xFF)));
  return worst;
}

class GLCompositeTest : public testing::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (!GLContext::shared()) GTEST_SKIP() << GLContext::creationError();
    gl = make<QuadrantView>(window_->bounds());
    window_->addSubview(gl);
    bar = make<View>(Rect{0, 0, 375, 64});
    bar->setBackgroundColor(Color(0, 0, 0, 0.5));
    time = make<Label>(Rect{16, 30, 120, 20});
    time->setText("00:01");
    time->setTextColor(Color::whiteColor());
    bar->addSubview(time);
    window_->addSubview(bar);
    hud = make<View>(Rect{100, 300, 175, 60});
    hud->setBackgroundColor(Color(0.1, 0.1, 0.1, 0.6));
    hud->layer().cornerRadius = 10;
    window_->addSubview(hud);
    window_->layoutIfNeeded();
    gl->display();
  }

  // The composited frame against the tree drawn whole with the GL frame as a picture. Blending
  // the overlay into a transparent surface first and then over the GL frame rounds differently
  // from drawing each view onto the GL picture in turn: a channel may be one off.
  void expectSameAsFullRedraw(const std::string& what, bool composited = true) {
    window_->layoutIfNeeded();
    EXPECT_TRUE(test::rendersOnlyWhatItSaysChanged(host, window_.get())) << what;
    EXPECT_EQ(host.isCompositing(), composited) << what;
    ScreenFrame full;
    full.setIncremental(false);
    full.render(window_.get(), 2);
    EXPECT_LE(largestDifference(host, full), 1) << what;
  }

  ScreenFrame host;
  std::shared_ptr<QuadrantView> gl;
  std::shared_ptr<View> bar, hud;
  std::shared_ptr<Label> time;
};

TEST_F(GLCompositeTest, CompositedFramesEqualTheTreeDrawnWhole) {
  expectSameAsFullRedraw("first frame");
  time->setText("00:02");
  expectSameAsFullRedraw("overlay label changed, same GL frame");
  gl->frame = 1;
  gl->display();
  expectSameAsFullRedraw("new GL frame under the same overlay");
  hud->setFrame({40, 500, 200, 80});
  gl->frame = 2;
  gl->display();
  expectSameAsFullRedraw("HUD moved and a new GL frame");
  bar->setHidden(true);
  expectSameAsFullRedraw("bar hidden");
}

TEST_F(GLCompositeTest, AGLViewThatCannotBePlacedIsDrawnThroughTheTree) {
  expectSameAsFullRedraw("placed");
  gl->setAlpha(0.5);
  expectSameAsFullRedraw("translucent", false);
  gl->setAlpha(1);
  gl->setTransform(AffineTransform::rotation(0.2));
  gl->frame = 3;
  gl->display();
  expectSameAsFullRedraw("rotated, new frame", false);
  gl->setTransform({});
  expectSameAsFullRedraw("placed again");
}

TEST_F(GLCompositeTest, NothingIsReadOrDrawnWithoutANewFrameOrAChange) {
  host.render(window_.get(), 2);
  const uint64_t draws = host.treeDraws();
  EXPECT_FALSE(host.needsRender(window_.get()));
  gl->display();
  EXPECT_TRUE(host.needsRender(window_.get()));
  host.render(window_.get(), 2);
  EXPECT_EQ(host.treeDraws(), draws);  // a new GL frame alone leaves the overlay as it was
}

}  // namespace
}  // namespace kit
