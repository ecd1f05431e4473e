#pragma once

#include <memory>

#include "kit/ui/View.h"

namespace kit {

class Image;

// A view drawn with OpenGL ES (the platform's view over a CAEAGLLayer): it renders into a
// framebuffer of its own, (bounds × contentScale) pixels with an RGBA colour renderbuffer and
// no depth buffer, made when the view is laid out at a new size. `display` draws a frame
// through `drawGL` and presents it: the pixels are read back and the view draws them as an
// opaque picture in `draw`, so the host composites it under the views above it like any other
// content. Main thread only; the process's GLContext must be available.
class GLView : public View {
 public:
  explicit GLView(const Rect& frame = {});
  ~GLView() override;

  // Pixels per point of the framebuffer; the main screen's scale unless set.
  double contentScale() const { return contentScale_; }
  void setContentScale(double scale);

  // The framebuffer and its colour renderbuffer (0 while there are none) and its size in
  // pixels (0 × 0 likewise).
  unsigned framebuffer() const { return framebuffer_; }
  unsigned colorRenderbuffer() const { return colorRenderbuffer_; }
  int backingWidth() const { return backingWidth_; }
  int backingHeight() const { return backingHeight_; }

  // Destroys the framebuffer and, with `create`, makes it again for the current bounds.
  void resetBuffers(bool create);
  // Makes a framebuffer of (bounds × contentScale) pixels; false when the bounds are empty, no
  // context exists or GL refuses it (then none is kept).
  bool createFrameBuffer();
  void destroyFrameBuffer();

  // One frame: nothing without a framebuffer (false). Otherwise makes the context current,
  // binds the framebuffer, sets the viewport to the whole of it, calls drawGL, binds the
  // framebuffer again and presents it.
  bool display();
  // What the last present showed (null before the first one), at contentScale.
  const std::shared_ptr<Image>& presentedImage() const { return presented_; }
  // Reads the framebuffer's pixels now (null without a framebuffer).
  std::shared_ptr<Image> snapshot();

  void layoutSubviews() override;
  void draw(GraphicsContext& context, const Rect& rect) override;

 protected:
  // Draws one frame into the bound framebuffer. The base draws nothing.
  virtual void drawGL() {}
  // Reads the framebuffer back as the picture the view shows and asks the host to redraw.
  void present();

 private:
  double contentScale_;
  unsigned framebuffer_ = 0;
  unsigned colorRenderbuffer_ = 0;
  int backingWidth_ = 0;
  int backingHeight_ = 0;
  std::shared_ptr<Image> presented_;
};

}  // namespace kit
