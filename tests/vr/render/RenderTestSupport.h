#pragma once

// GL fixtures of the engine's tests: the context, an off-screen canvas to draw into and read
// back, and NV12 frames made from RGB pictures.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <vector>

#include "kit/gl/GLContext.h"
#include "vr/render/Nv12Textures.h"

namespace vrtest {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
inline int maxDifference(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}
inline ::testing::AssertionResult near(const Rgb& actual, const Rgb& expected, int tolerance) {
  if (maxDifference(actual, expected) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << actual << " is not within " << tolerance << " of " << expected;
}

// The process's GL context, current on this thread.
class GlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::GLContext* context = kit::GLContext::shared();
    ASSERT_NE(context, nullptr) << kit::GLContext::creationError();
    ASSERT_TRUE(context->makeCurrent());
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
};

// An off-screen RGBA framebuffer. Pixels are addressed like an image: (0, 0) is the top-left.
class TestCanvas {
 public:
  TestCanvas(int width, int height) : width_(width), height_(height) {
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    bind();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  ~TestCanvas() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &renderbuffer_);
  }
  TestCanvas(const TestCanvas&) = delete;
  TestCanvas& operator=(const TestCanvas&) = delete;

  void bind() {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
  }
  // Reads the canvas now (the framebuffer is bound for it and stays bound).
  void read() {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    pixels_.resize(size_t(width_) * height_ * 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  }
  // A pixel of the last read, (0, 0) at the top-left.
  Rgb at(int x, int y) const {
    const uint8_t* p = pixels_.data() + (size_t(height_ - 1 - y) * width_ + x) * 4;
    return {p[0], p[1], p[2]};
  }
  int alphaAt(int x, int y) const {
    return pixels_[(size_t(height_ - 1 - y) * width_ + x) * 4 + 3];
  }
  // At a fraction of the width and height.
  Rgb atFraction(double fx, double fy) const {
    return at(std::clamp(int(fx * width_), 0, width_ - 1),
              std::clamp(int(fy * height_), 0, height_ - 1));
  }

  GLuint framebuffer() const { return framebuffer_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_;
  GLuint framebuffer_ = 0;
  GLuint renderbuffer_ = 0;
  std::vector<uint8_t> pixels_;
};

// BT.709 video range: RGB 0..255 to (Y, Cb, Cr).
inline void rgbToYuv709(const Rgb& c, double& y, double& cb, double& cr) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  y = 16 + 219 * luma;
  cb = 128 + 224 * (b - luma) / 1.8556;
  cr = 128 + 224 * (r - luma) / 1.5748;
}

// An NV12 frame in memory. Rows may be padded (stride > width) to check uploads.
struct Nv12Image {
  int width = 0, height = 0, lumaStride = 0, chromaStride = 0;
  std::vector<uint8_t> luma, chroma;

  Nv12Frame frame() const {
    return {width, height, luma.data(), lumaStride, chroma.data(), chromaStride};
  }

  // From a picture given pixel by pixel; the chroma of each 2×2 block is the mean of its four
  // pixels'.
  static Nv12Image fromRgb(int width, int height, const std::function<Rgb(int x, int y)>& pixel,
                           int padding = 0) {
    Nv12Image image;
    image.width = width;
    image.height = height;
    image.lumaStride = width + padding;
    image.chromaStride = 2 * (width / 2) + padding;
    image.luma.assign(size_t(image.lumaStride) * height, 0);
    image.chroma.assign(size_t(image.chromaStride) * std::max(1, height / 2), 0);
    auto byte = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    std::vector<double> cbs(size_t(width) * height), crs(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        double l, cb, cr;
        rgbToYuv709(pixel(x, y), l, cb, cr);
        image.luma[size_t(y) * image.lumaStride + x] = byte(l);
        cbs[size_t(y) * width + x] = cb;
        crs[size_t(y) * width + x] = cr;
      }
    for (int y = 0; y < height / 2; ++y)
      for (int x = 0; x < width / 2; ++x) {
        double cb = 0, cr = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            cb += cbs[size_t(2 * y + dy) * width + 2 * x + dx];
            cr += crs[size_t(2 * y + dy) * width + 2 * x + dx];
          }
        image.chroma[size_t(y) * image.chromaStride + 2 * x] = byte(cb / 4);
        image.chroma[size_t(y) * image.chromaStride + 2 * x + 1] = byte(cr / 4);
      }
    return image;
  }
};

// The four-colour test frame: red top-left, green top-right, blue bottom-left, white
// bottom-right (each a quadrant of the frame).
inline const Rgb kTopLeft{255, 0, 0};
inline const Rgb kTopRight{0, 255, 0};
inline const Rgb kBottomLeft{0, 0, 255};
inline const Rgb kBottomRight{255, 255, 255};
inline const Rgb kBlack{0, 0, 0};

inline Nv12Image fourColourFrame(int width, int height) {
  return Nv12Image::fromRgb(width, height, [=](int x, int y) {
    const bool left = x < width / 2, top = y < height / 2;
    return top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight);
  });
}

// A picture in which every pixel differs from its neighbours (so that a texel taken from the
// wrong place shows), with smooth bands underneath so that it is not noise alone.
inline Nv12Image detailedFrame(int width, int height) {
  return Nv12Image::fromRgb(width, height, [=](int x, int y) {
    const unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u;
    return Rgb{int((x * 255) / width ^ (h & 63)), int((y * 255) / height ^ ((h >> 6) & 63)),
               int(h >> 12 & 255)};
  });
}

// A head orientation (x, y, z, w) turned by `yaw` about the vertical, then tilted up by
// `pitch` and rolled by `roll` (degrees). With none the head looks down −z, where the 360
// sphere shows u = 0.25; a yaw of 90 looks at the panorama's seam (u = 0 and 1).
struct Orientation {
  float yaw, pitch, roll;
};
inline std::array<float, 4> headQuaternion(const Orientation& o) {
  auto axis = [](double degrees, int which) {
    const double half = degrees * M_PI / 360.0;
    std::array<double, 4> q{0, 0, 0, std::cos(half)};
    q[size_t(which)] = std::sin(half);
    return q;
  };
  auto times = [](const std::array<double, 4>& a, const std::array<double, 4>& b) {
    return std::array<double, 4>{a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
                                 a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
                                 a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
                                 a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
  };
  const auto q = times(times(axis(o.yaw, 1), axis(o.pitch, 0)), axis(o.roll, 2));
  return {float(q[0]), float(q[1]), float(q[2]), float(q[3])};
}
// Looking ahead, about, at the seam, up and down to the poles and askew.
inline const Orientation kLookAround[] = {
    {0, 0, 0},     {90, 0, 0},    {180, 0, 0},   {-90, 0, 0},  {-135, 10, 0},
    {30, 45, 0},   {200, -45, 0}, {60, 80, 0},   {0, 90, 0},   {120, -90, 0},
    {80, -85, 20}, {10, 60, 30},  {95, 20, -40}, {270, 89, 0}, {-20, -30, 170},
};

// Which of the four colours (or black) `c` is, by the nearest; -1 when none is close.
inline int quadrantOf(const Rgb& c) {
  const Rgb colours[5] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight, kBlack};
  for (int i = 0; i < 5; ++i)
    if (maxDifference(c, colours[i]) <= 40) return i;
  return -1;
}

}  // namespace vrtest
