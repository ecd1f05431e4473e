#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

// A texture with a framebuffer drawing into it: the renderer copies frames into them for the
// panorama passes and the lens warp renders each eye into one. RGB, no depth buffer, linear
// filtering, clamped at the edges. Main thread, context current.
class RenderTarget {
 public:
  RenderTarget() = default;
  ~RenderTarget() { release(); }
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  // Makes the texture and framebuffer at width × height (framebuffer 0 is bound afterwards).
  void create(uint32_t width, uint32_t height);
  // Binds the framebuffer, sets the viewport to the whole target and clears its colour to
  // transparent black.
  void bind();
  // Flushes and binds framebuffer 0. A caller drawing to a view afterwards binds that view's
  // framebuffer again itself.
  void unbind();
  // Deletes the texture and framebuffer when they exist; harmless when they do not.
  void release();

  GLuint texture() const { return texture_; }
  GLuint framebuffer() const { return framebuffer_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  GLuint framebuffer_ = 0;
  GLuint texture_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};
