#pragma once

#include <cstdint>
#include <memory>

#include "kit/ui/ExternalContent.h"
#include "kit/ui/View.h"

namespace kit {

class Image;

// A view drawn with OpenGL ES (the platform's view over a CAEAGLLayer): it renders into a
// framebuffer of its own, (bounds × contentScale) pixels with an RGBA colour renderbuffer and
// no depth buffer, made when the view is laid out at a new size. `display` draws a frame
// through `drawGL` and presents it. The host reads a presented frame straight from the
// framebuffer into the screen under the views above (ExternalContent); drawn through the tree
// (snapshots, or where the host cannot composite it) the view reads it back once per frame and
// draws it as an opaque picture. Main thread only; the process's GLContext must be available.
class GLView : public View, public ExternalContent {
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
  // What the last present showed (null before the first one), at contentScale; read back from
  // the framebuffer on the first call after a present.
  const std::shared_ptr<Image>& presentedImage() const;
  // Reads the framebuffer's pixels now (null without a framebuffer).
  std::shared_ptr<Image> snapshot();

  void layoutSubviews() override;
  void draw(GraphicsContext& context, const Rect& rect) override;

  ExternalContent* externalContent() override { return this; }
  View* contentView() override { return this; }
  int contentPixelWidth() const override { return presentedSerial_ ? backingWidth_ : 0; }
  int contentPixelHeight() const override { return presentedSerial_ ? backingHeight_ : 0; }
  uint64_t contentSerial() const override { return presentedSerial_; }
  bool readContent(int x, int y, int w, int h, uint8_t* dst, int stride) override;

 protected:
  // Draws one frame into the bound framebuffer. The base draws nothing.
  virtual void drawGL() {}
  // Makes what the framebuffer holds the view's picture: a new content serial for the host.
  void present();

 private:
  double contentScale_;
  unsigned framebuffer_ = 0;
  unsigned colorRenderbuffer_ = 0;
  int backingWidth_ = 0;
  int backingHeight_ = 0;
  uint64_t presentedSerial_ = 0;  // 0: nothing presented since the framebuffer was made
  mutable uint64_t imageSerial_ = 0;  // the serial presented_ was read at
  mutable std::shared_ptr<Image> presented_;
};

}  // namespace kit
