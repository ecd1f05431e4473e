/*
 * Gives a view its own GL framebuffer and carries the drawn pixels out of it as top-down opaque
 * ARGB. Layout makes the framebuffer at the rounded pixel size, display() draws into it and stamps
 * the frame with a new serial, and the pixels are then read back in one of two ways: readContent()
 * copies a rectangle into the caller's memory, while presentedImage() builds an image and caches
 * it under that serial. A serial of 0 means nothing has been presented since the framebuffer was
 * made. The GL paths first make the shared context current, and the readers put back the
 * framebuffer binding they found.
 */
#include "kit/gl/GLView.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/core/Log.h"
#include "kit/gl/GLContext.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/render/RenderInternal.h"
#include "kit/ui/Screen.h"

namespace kit {

namespace {

static_assert(std::endian::native == std::endian::little, "pixels are converted as little-endian words");

// Converts w × h pixels of GL's bottom-up RGBA rows to top-down opaque native-endian ARGB32.
void convertRows(const uint8_t* rgba, int w, int h, uint8_t* dst, int stride) {
  for (int y = 0; y < h; ++y) {
    // Output row 0 takes GL's last row: with h = 3, y = 0 reads source row 2 and y = 2 reads row
    // 0.
    const uint8_t* src = rgba + size_t(h - 1 - y) * w * 4;
    auto* out = reinterpret_cast<uint32_t*>(dst + size_t(y) * stride);
    int x = 0;
#if defined(__GNUC__)
    // Four pixels at a time: R and B swapped, alpha made opaque.
    typedef uint32_t Words __attribute__((vector_size(16)));
    // Stops while four whole pixels remain, so nothing is read past the row; for w = 10 this
    // covers pixels 0 to 7 and the loop below does 8 and 9.
    for (; x + 4 <= w; x += 4) {
      Words p;
      std::memcpy(&p, src + size_t(x) * 4, 16);
      p = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
      std::memcpy(out + x, &p, 16);
    }
#endif
    for (; x < w; ++x) {
      uint32_t p;
      std::memcpy(&p, src + size_t(x) * 4, 4);  // 0xAABBGGRR
      // The bytes 11 22 33 44 (R G B A, in hex) load as 0x44332211 and come out as 0xFF112233:
      // green stays in place and the source alpha is dropped.
      out[x] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }
  }
}

// Reads the w × h pixels at (x, y) (GL's bottom-up coordinates) of the bound framebuffer.
bool readRows(int x, int y, int w, int h, uint8_t* dst, int stride) {
  if (w <= 0 || h <= 0) return false;
  static std::vector<uint8_t> rgba;  // main thread only; reused from frame to frame
  rgba.resize(size_t(w) * h * 4);
  // Pack alignment is context state that drawing code may have changed. At 4, rows of four-byte
  // pixels get no padding, which convertRows relies on when it steps by w * 4.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  convertRows(rgba.data(), w, h, dst, stride);
  return true;
}

// Reads the bound framebuffer's w × h pixels into an opaque image at `scale`.
std::shared_ptr<Image> readPixels(int w, int h, double scale) {
  if (w <= 0 || h <= 0) return nullptr;
  cairo_surface_t* surface = render_detail::createSurface(w, h);
  if (!surface) return nullptr;
  // Cairo wants a flush before its pixels are touched directly and a dirty mark after, so that it
  // doesn't go on using stale state.
  cairo_surface_flush(surface);
  readRows(0, 0, w, h, cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface));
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
  // Written as a negation so that NaN is refused along with zero and negative scales. The
  // framebuffer itself changes only at the next layout, which compares pixel sizes.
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
  // Rounded exactly as in layoutSubviews(): 33.3 points at scale 2 give 67 pixels in both. If the
  // two differed, each layout would see a new size and throw the picture away.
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
  // The members are set only once the framebuffer is complete, so after any failure they keep the
  // zeros destroyFrameBuffer() left.
  framebuffer_ = fb;
  colorRenderbuffer_ = rb;
  backingWidth_ = w;
  backingHeight_ = h;
  // With serial 0 the content size is reported as 0 × 0 and draw() paints black until the next
  // present. imageSerial_ can stay as it is, because serials are not reused.
  presentedSerial_ = 0;
  presented_.reset();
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
  // Zeroed in every case, so a repeated call does no GL work and the next layout sees that a
  // framebuffer is needed.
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
  // drawGL() may have bound targets of its own, so the view's are bound again before the frame is
  // presented.
  glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  present();
  return true;
}

void GLView::present() {
  // Serials go on counting over new framebuffers, so the host never takes a new one for old.
  static uint64_t nextSerial = 0;
  // The counter is shared by all GL views and is incremented first, so the first serial is 1 and 0
  // keeps its meaning of nothing presented.
  presentedSerial_ = ++nextSerial;
}

const std::shared_ptr<Image>& GLView::presentedImage() const {
  // Reads back at most once per present. When the context or framebuffer is unavailable,
  // imageSerial_ stays behind, so the earlier picture is returned and a later call tries again.
  if (presentedSerial_ && imageSerial_ != presentedSerial_) {
    GLContext* context = GLContext::shared();
    if (framebuffer_ && context && context->makeCurrent()) {
      GLint previous = 0;
      glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
      presented_ = readPixels(backingWidth_, backingHeight_, contentScale_);
      glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
      imageSerial_ = presentedSerial_;
    }
  }
  return presented_;
}

bool GLView::readContent(int x, int y, int w, int h, uint8_t* dst, int stride) {
  // The rectangle must lie wholly inside the framebuffer, as nothing is clipped: x = 98 with w = 4
  // is refused at a width of 100. Empty sizes are turned down by readRows().
  if (!framebuffer_ || !presentedSerial_ || x < 0 || y < 0 || x + w > backingWidth_ || y + h > backingHeight_)
    return false;
  GLContext* context = GLContext::shared();
  if (!context || !context->makeCurrent()) return false;
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  // The caller counts y from the top, GL from the bottom: in a height of 100, y = 10 with h = 20
  // starts at GL row 70.
  bool ok = readRows(x, backingHeight_ - y - h, w, h, dst, stride);
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
  return ok;
}

std::shared_ptr<Image> GLView::snapshot() {
  if (!framebuffer_) return nullptr;
  GLContext* context = GLContext::shared();
  if (!context || !context->makeCurrent()) return nullptr;
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  // Takes whatever the framebuffer holds now, presented or not, and leaves the cached picture and
  // its serial alone.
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
  // The check for a missing framebuffer makes a layout try again after an earlier creation failed,
  // even at an unchanged size.
  if (w != backingWidth_ || h != backingHeight_ || !framebuffer_) resetBuffers(true);
}

void GLView::draw(GraphicsContext& context, const Rect&) {
  if (const auto& image = presentedImage())
    context.drawImage(*image, bounds());
  else
    context.fillRect(bounds(), Color::black());
}

}  // namespace kit
