#pragma once

#include <GLES2/gl2.h>

// The program that draws a quad textured from a video frame's luma (one channel, unit 0) and
// chroma (two channels, unit 1) planes, converting BT.709 video-range YCbCr to RGB. A quad is
// one array buffer of 4 vertices (x, y, z, u, v as floats, stride 20 bytes) drawn as two
// triangles; the texture coordinate is (offset[0] × u + offset[1], offset[2] × v + offset[3]),
// so one quad can show the whole frame or a half of it. Main thread, context current.
class YuvProgram {
 public:
  YuvProgram() = default;
  ~YuvProgram();
  YuvProgram(const YuvProgram&) = delete;
  YuvProgram& operator=(const YuvProgram&) = delete;

  // Compiles and links the program and sets its samplers and colour matrix. False (with GL's
  // error queue drained) when a shader, the link or a variable lookup fails.
  bool init();
  // Loads a 4×4 column-order matrix into uMVPMatrix; null changes nothing.
  void setMVP(const float* matrix);
  // Clears the bound framebuffer's colour (to transparent black) and depth.
  void clear();
  // Draws the quad in `buffer` with texture offsets (scale u, offset u, scale v, offset v).
  // `lumaFilter` GL_NEAREST reads one luma texel a pixel instead of four: the same picture
  // where every pixel lands on a luma texel's centre (the whole frame into a target of its size).
  void drawQuad(GLuint buffer, const float offsets[4], GLenum lumaTarget, GLuint luma,
                GLenum chromaTarget, GLuint chroma, GLenum lumaFilter = GL_LINEAR);
  // Waits for GL to finish and deletes the program and its shaders.
  void release();

  GLuint program() const { return program_; }

  // The colour matrix (column order): R = 1.164 Y + 1.793 Cr, G = 1.164 Y − 0.213 Cb − 0.533 Cr,
  // B = 1.164 Y + 2.112 Cb, with Y = luma − 16/255 and Cb, Cr = chroma − 0.5.
  static const float kColorConversion709[9];

 private:
  GLuint program_ = 0;
  GLuint vertexShader_ = 0;
  GLuint fragmentShader_ = 0;
  GLint mvpLocation_ = 0;
  GLint textureOffsetLocation_ = 0;
  GLint positionLocation_ = 0;
  GLint textureCoordLocation_ = 0;
};
