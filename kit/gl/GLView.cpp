#include "kit/gl/GLView.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kit/core/Log.h"
#include "kit/gl/GLContext.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/render/RenderInternal.h"
#include "kit/ui/Screen.h"

namespace kit {

namespace {

// Reads the bound framebuffer's w × h pixels into an opaque image at `scale`. GL's rows run
// bottom-up and its bytes are RGBA; the image is top-down native-endian ARGB32.
std::shared_ptr<Image> readPixels(int w, int h, double scale) {
  if (w <= 0 || h <= 0) return nullptr;
  static std::vector<uint8_t> rgba;  // main thread only; reused from frame to frame
  rgba.resize(size_t(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  cairo_surface_t* surface = render_detail::createSurface(w, h);
  if (!surface) return nullptr;
  cairo_surface_flush(surface);
  uint8_t* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = rgba.data() + size_t(h - 1 - y) * w * 4;
    auto* dst = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < w; ++x, src += 4)
      dst[x] = 0xFF000000u | (uint32_t(src[0]) << 16) | (uint32_t(src[1]) << 8) | uint32_t(src[2]);
  }
  cairo_surface_mark_dirty(surface);
  return render_detail::imageFromSurface(surface, scale);
}

}  // namespace

GLView::GLView(const Rect& frame) : View(frame), contentScale_(Screen::main().scale()) {
  setOpaque(true);
}

GLView::~GLView() {
  destroyFrameBuffer();
}

void GLView::setContentScale(double scale) {
  if (!(scale > 0) || scale == contentScale_) return;
  contentScale_ = scale;
  setNeedsLayout();
}

void GLView::resetBuffers(bool create) {
  destroyFrameBuffer();
  if (create) createFrameBuffer();
}

bool GLView::createFrameBuffer() {
  destroyFrameBuffer();
  int w = int(std::lround(bounds().width() * contentScale_));
  int h = int(std::lround(bounds().height() * contentScale_));
  GLContext* context = GLContext::shared();
  if (w <= 0 || h <= 0 || !context || !context->makeCurrent()) return false;
  GLuint fb = 0, rb = 0;
  glGenFramebuffers(1, &fb);
  glGenRenderbuffers(1, &rb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, w, h);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    log(LogLevel::Error, "GL view framebuffer of %dx%d is incomplete (0x%x)", w, h, status);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &rb);
    glDeleteFramebuffers(1, &fb);
    return false;
  }
  // A new framebuffer starts black, as the opaque layer shows before the first frame.
  glViewport(0, 0, w, h);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  framebuffer_ = fb;
  colorRenderbuffer_ = rb;
  backingWidth_ = w;
  backingHeight_ = h;
  return true;
}

void GLView::destroyFrameBuffer() {
  if (framebuffer_ || colorRenderbuffer_) {
    GLContext* context = GLContext::shared();
    if (context && context->makeCurrent()) {
      GLuint fb = framebuffer_, rb = colorRenderbuffer_;
      if (fb) glDeleteFramebuffers(1, &fb);
      if (rb) glDeleteRenderbuffers(1, &rb);
    }
  }
  framebuffer_ = 0;
  colorRenderbuffer_ = 0;
  backingWidth_ = 0;
  backingHeight_ = 0;
}

bool GLView::display() {
  if (!framebuffer_ || !colorRenderbuffer_) return false;
  GLContext* context = GLContext::shared();
  if (!context || !context->makeCurrent()) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, backingWidth_, backingHeight_);
  drawGL();
  glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  present();
  return true;
}

void GLView::present() {
  presented_ = readPixels(backingWidth_, backingHeight_, contentScale_);
  setNeedsDisplay();
}

std::shared_ptr<Image> GLView::snapshot() {
  if (!framebuffer_) return nullptr;
  GLContext* context = GLContext::shared();
  if (!context || !context->makeCurrent()) return nullptr;
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  auto image = readPixels(backingWidth_, backingHeight_, contentScale_);
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
  return image;
}

void GLView::layoutSubviews() {
  View::layoutSubviews();
  // A framebuffer is made again only when the pixel size changes, so relayouts at the same
  // size keep the picture.
  int w = int(std::lround(bounds().width() * contentScale_));
  int h = int(std::lround(bounds().height() * contentScale_));
  if (w != backingWidth_ || h != backingHeight_ || !framebuffer_) resetBuffers(true);
}

void GLView::draw(GraphicsContext& context, const Rect&) {
  if (presented_)
    context.drawImage(*presented_, bounds());
  else
    context.fillRect(bounds(), Color::black());
}

}  // namespace kit
