#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

// One decoded bi-planar 4:2:0 frame ('420v', NV12): a luma plane of width × height bytes and
// an interleaved CbCr plane of (width / 2) × (height / 2) byte pairs, halves rounded down.
// The planes are borrowed: they must stay valid while the frame is uploaded.
struct Nv12Frame {
  int width = 0;
  int height = 0;
  const uint8_t* luma = nullptr;
  int lumaStride = 0;  // bytes per luma row, at least width
  const uint8_t* chroma = nullptr;
  int chromaStride = 0;  // bytes per chroma row, at least 2 × (width / 2)

  int chromaWidth() const { return width / 2; }
  int chromaHeight() const { return height / 2; }
  bool isValid() const;
};

// The two textures the renderer draws a frame from: plane 0 as a one-channel GL_RED_EXT
// texture, plane 1 as a two-channel GL_RG_EXT texture, both GL_TEXTURE_2D. The textures are
// kept and refilled while frames keep their size. Main thread, context current.
class Nv12Textures {
 public:
  Nv12Textures() = default;
  ~Nv12Textures() { release(); }
  Nv12Textures(const Nv12Textures&) = delete;
  Nv12Textures& operator=(const Nv12Textures&) = delete;

  // Uploads the frame's planes. False, with no textures left, when the frame is not valid or
  // GL refuses a plane: such a frame must not be drawn.
  bool upload(const Nv12Frame& frame);
  void release();

  GLenum target() const { return GL_TEXTURE_2D; }
  GLuint luma() const { return luma_; }
  GLuint chroma() const { return chroma_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  GLuint luma_ = 0;
  GLuint chroma_ = 0;
  int width_ = 0;
  int height_ = 0;
};
