#include "vr/render/Nv12Textures.h"

#include <GLES2/gl2ext.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/core/Log.h"
#include "vr/render/GlUtils.h"

#ifndef GL_UNPACK_ROW_LENGTH_EXT
#define GL_UNPACK_ROW_LENGTH_EXT 0x0CF2
#endif

namespace {

bool hasUnpackSubimage() {
  static const bool has = [] {
    const GLubyte* list = glGetString(GL_EXTENSIONS);
    if (!list) return false;
    std::string padded = " " + std::string(reinterpret_cast<const char*>(list)) + " ";
    return padded.find(" GL_EXT_unpack_subimage ") != std::string::npos;
  }();
  return has;
}

// Uploads one plane of w × h pixels of `bytesPerPixel` from rows `stride` bytes apart into
// `texture` (made with that size when `allocate`).
void uploadPlane(GLuint texture, GLenum format, int w, int h, int bytesPerPixel,
                 const uint8_t* data, int stride, bool allocate) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const int rowBytes = w * bytesPerPixel;
  std::vector<uint8_t> packed;
  const uint8_t* pixels = data;
  bool rowLength = false;
  if (stride != rowBytes) {
    if (hasUnpackSubimage() && stride % bytesPerPixel == 0) {
      glPixelStorei(GL_UNPACK_ROW_LENGTH_EXT, stride / bytesPerPixel);
      rowLength = true;
    } else {
      packed.resize(size_t(rowBytes) * h);
      for (int y = 0; y < h; ++y)
        std::memcpy(packed.data() + size_t(y) * rowBytes, data + size_t(y) * stride, rowBytes);
      pixels = packed.data();
    }
  }
  if (allocate) {
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, GL_UNSIGNED_BYTE, pixels);
  }
  if (rowLength) glPixelStorei(GL_UNPACK_ROW_LENGTH_EXT, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

}  // namespace

bool Nv12Frame::isValid() const {
  return width >= 2 && height >= 2 && luma && chroma && lumaStride >= width &&
         chromaStride >= 2 * chromaWidth();
}

bool Nv12Textures::upload(const Nv12Frame& frame) {
  if (!frame.isValid()) {
    release();
    return false;
  }
  drainGlErrors();
  const bool allocate = !luma_ || frame.width != width_ || frame.height != height_;
  if (allocate) {
    release();
    glGenTextures(1, &luma_);
    glGenTextures(1, &chroma_);
    width_ = frame.width;
    height_ = frame.height;
  }
  uploadPlane(luma_, GL_RED_EXT, frame.width, frame.height, 1, frame.luma, frame.lumaStride,
              allocate);
  uploadPlane(chroma_, GL_RG_EXT, frame.chromaWidth(), frame.chromaHeight(), 2, frame.chroma,
              frame.chromaStride, allocate);
  glBindTexture(GL_TEXTURE_2D, 0);
  GLenum error = glGetError();
  if (error != GL_NO_ERROR || !luma_ || !chroma_) {
    kit::log(kit::LogLevel::Error, "could not make the textures of a %dx%d frame (GL error 0x%x)",
             frame.width, frame.height, error);
    drainGlErrors();
    release();
    return false;
  }
  return true;
}

void Nv12Textures::release() {
  if (luma_) glDeleteTextures(1, &luma_);
  if (chroma_) glDeleteTextures(1, &chroma_);
  luma_ = chroma_ = 0;
  width_ = height_ = 0;
}
