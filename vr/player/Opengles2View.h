#pragma once

#include <memory>

#include "kit/core/DisplayLink.h"
#include "kit/gl/GLContext.h"
#include "kit/gl/GLView.h"

// The one operation of the GL view's delegate: draw the coming frame.
class Opengles2ViewViewDelegate {
 public:
  virtual ~Opengles2ViewViewDelegate() = default;
  virtual void drawFrame() = 0;
};

// The engine's OpenGL ES 2.0 surface: a GL view with a display link that draws a frame
// through its delegate on every screen refresh, paused while the application is not active.
// Main thread only.
class Opengles2View : public kit::GLView {
 public:
  // Runs initOpenglesContext.
  explicit Opengles2View(const kit::Rect& frame = {});
  ~Opengles2View() override;

  void pauseDisPlay();
  void resumeDisPlay();
  void setCurrentContext();
  // The process's GL context made current, then the display link; false (with a line on
  // standard output) when there is no context.
  bool initOpenglesContext();
  void createDisplayLink();
  void deleteDisplayLink();
  // Drops the display link, the framebuffer and the context.
  void cleanOpengles();
  // When the coming frame will show: the link's timestamp plus its duration (the clock's now
  // without a link).
  double currentHostTime() const;
  // One refresh: nothing without a framebuffer; else the delegate draws into it and it is
  // presented.
  bool display() { return GLView::display(); }

  Opengles2ViewViewDelegate* delegate() const { return delegate_; }
  void setDelegate(Opengles2ViewViewDelegate* delegate) { delegate_ = delegate; }
  kit::GLContext* context() const { return context_; }
  const std::shared_ptr<kit::DisplayLink>& displayLink() const { return displayLink_; }

 protected:
  void drawGL() override;

 private:
  Opengles2ViewViewDelegate* delegate_ = nullptr;  // the controller owning this view
  kit::GLContext* context_ = nullptr;
  std::shared_ptr<kit::DisplayLink> displayLink_;
};
