// The GL context and GL views: a framebuffer per view at its pixel size, frames drawn through
// drawGL, read back the right way up and composited into the view tree.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "kit/gl/GLContext.h"
#include "kit/gl/GLView.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"

namespace kit {
namespace {

// Draws a red top half and a blue bottom half (GL's y runs upwards).
class TwoToneView : public GLView {
 public:
  using GLView::GLView;
  int draws = 0;

 protected:
  void drawGL() override {
    ++draws;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, viewport[3] / 2, viewport[2], viewport[3] - viewport[3] / 2);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, viewport[2], viewport[3] / 2);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
};

class GLViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GLContext* context = GLContext::shared();
    ASSERT_NE(context, nullptr) << GLContext::creationError();
    ASSERT_TRUE(context->makeCurrent());
  }
};

TEST_F(GLViewTest, ContextIsOpenGLES2WithTheFrameExtensions) {
  GLContext* context = GLContext::shared();
  EXPECT_TRUE(context->isCurrent());
  EXPECT_EQ(GLContext::shared(), context);
  EXPECT_NE(context->version().find("OpenGL ES"), std::string::npos) << context->version();
  // One- and two-channel textures for the planes of a video frame.
  EXPECT_TRUE(context->hasExtension("GL_EXT_texture_rg"));
  EXPECT_FALSE(context->hasExtension("GL_EXT_texture"));  // whole names only
  EXPECT_FALSE(context->hasExtension(""));
}

TEST_F(GLViewTest, FramebufferFollowsThePixelSize) {
  auto view = std::make_shared<TwoToneView>(Rect{0, 0, 40, 30});
  view->setContentScale(2);
  EXPECT_EQ(view->framebuffer(), 0u);
  EXPECT_FALSE(view->display()) << "no framebuffer before layout";
  EXPECT_EQ(view->draws, 0);

  view->layoutIfNeeded();
  ASSERT_NE(view->framebuffer(), 0u);
  EXPECT_EQ(view->backingWidth(), 80);
  EXPECT_EQ(view->backingHeight(), 60);
  EXPECT_TRUE(view->display());
  const unsigned first = view->framebuffer();

  view->setNeedsLayout();
  view->layoutIfNeeded();
  EXPECT_EQ(view->framebuffer(), first) << "same size: the picture is kept";
  EXPECT_NE(view->snapshot()->pixel(5, 5).r, 0.0);

  view->setFrame({0, 0, 50, 30});
  view->layoutIfNeeded();
  EXPECT_EQ(view->backingWidth(), 100);

  view->setFrame({0, 0, 0, 30});
  view->layoutIfNeeded();
  EXPECT_EQ(view->framebuffer(), 0u) << "an empty view has no framebuffer";
  EXPECT_FALSE(view->display());
}

TEST_F(GLViewTest, PresentedPicturesAreTheRightWayUpInTheViewTree) {
  auto parent = std::make_shared<View>(Rect{0, 0, 60, 60});
  auto view = std::make_shared<TwoToneView>(Rect{10, 10, 40, 40});
  view->setContentScale(1);
  parent->addSubview(view);
  auto cover = std::make_shared<View>(Rect{0, 0, 60, 20});  // a view above the GL view
  cover->setBackgroundColor(Color::whiteColor());
  parent->addSubview(cover);
  parent->layoutIfNeeded();
  ASSERT_TRUE(view->display());
  EXPECT_EQ(view->draws, 1);

  auto presented = view->presentedImage();
  ASSERT_NE(presented, nullptr);
  EXPECT_EQ(presented->pixel(20, 5).r, 1.0) << "red on top";
  EXPECT_EQ(presented->pixel(20, 35).b, 1.0) << "blue below";
  EXPECT_EQ(presented->pixel(20, 35).a, 1.0) << "opaque";

  auto context = GraphicsContext::bitmap({60, 60}, 1, true);
  parent->drawHierarchy(*context);
  auto screen = context->makeImage();
  EXPECT_EQ(screen->pixel(30, 15).g, 1.0) << "the view above covers the GL view";
  EXPECT_EQ(screen->pixel(30, 25).r, 1.0);
  EXPECT_EQ(screen->pixel(30, 25).g, 0.0);
  EXPECT_EQ(screen->pixel(30, 45).b, 1.0);
  EXPECT_EQ(screen->pixel(5, 45).b, 1.0) << "outside the GL view: the white bitmap";
  EXPECT_EQ(screen->pixel(5, 45).r, 1.0);
}

TEST_F(GLViewTest, SnapshotReadsTheFramebufferAndKeepsTheBinding) {
  auto view = std::make_shared<TwoToneView>(Rect{0, 0, 16, 16});
  view->setContentScale(1);
  view->layoutIfNeeded();
  auto black = view->snapshot();
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(black->pixel(8, 8).r + black->pixel(8, 8).g + black->pixel(8, 8).b, 0.0)
      << "a new framebuffer is black";
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  view->display();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  auto drawn = view->snapshot();
  EXPECT_EQ(drawn->pixel(8, 2).r, 1.0);
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
}

}  // namespace
}  // namespace kit
