// The video program converts NV12 frames to RGB as an independent BT.709 video-range
// conversion (libswscale) does; render targets and frame uploads behave as the renderer needs.

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <vector>

#include "tests/vr/render/RenderTestSupport.h"
#include "vr/render/Nv12Textures.h"
#include "vr/render/RenderTarget.h"
#include "vr/render/YuvProgram.h"

namespace vrtest {
namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kFull[4] = {1, 0, 1, 0};

// A quad over the whole viewport, the frame's top row at the top.
GLuint fullQuad() {
  const float vertices[20] = {-1, -1, 0, 0, 1, 1, -1, 0, 1, 1, 1, 1, 0, 1, 0, -1, 1, 0, 0, 0};
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return buffer;
}

// libswscale's NV12 to RGB24, BT.709 coefficients, video-range input, full-range output.
std::vector<uint8_t> referenceRgb(const Nv12Image& image) {
  SwsContext* sws = sws_getContext(
      image.width, image.height, AV_PIX_FMT_NV12, image.width, image.height, AV_PIX_FMT_RGB24,
      SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  EXPECT_NE(sws, nullptr);
  if (!sws) return {};
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(sws, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
  std::vector<uint8_t> rgb(size_t(image.width) * image.height * 3);
  const uint8_t* src[4] = {image.luma.data(), image.chroma.data(), nullptr, nullptr};
  const int srcStride[4] = {image.lumaStride, image.chromaStride, 0, 0};
  uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {image.width * 3, 0, 0, 0};
  sws_scale(sws, src, srcStride, 0, image.height, dst, dstStride);
  sws_freeContext(sws);
  return rgb;
}

class YuvProgramTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    ASSERT_TRUE(program_.init());
    program_.setMVP(kIdentity);
    quad_ = fullQuad();
  }
  void TearDown() override {
    glDeleteBuffers(1, &quad_);
    program_.release();
    textures_.release();
    GlTest::TearDown();
  }

  // Uploads the frame and draws it over the whole canvas.
  void drawFrame(const Nv12Image& image, TestCanvas& canvas, const float* offsets = kFull) {
    ASSERT_TRUE(textures_.upload(image.frame()));
    canvas.bind();
    program_.clear();
    program_.drawQuad(quad_, offsets, textures_.target(), textures_.luma(), textures_.target(),
                      textures_.chroma());
    canvas.read();
  }

  YuvProgram program_;
  Nv12Textures textures_;
  GLuint quad_ = 0;
};

// Colour bars at 100 % and 75 %, a grey ramp and the two ends of the video range.
const std::vector<Rgb> kBars = {
    {255, 255, 255}, {255, 255, 0}, {0, 255, 255},   {0, 255, 0},     {255, 0, 255}, {255, 0, 0},
    {0, 0, 255},     {0, 0, 0},     {191, 191, 191}, {191, 191, 0},   {0, 191, 191}, {0, 191, 0},
    {191, 0, 191},   {191, 0, 0},   {0, 0, 191},     {128, 128, 128}, {64, 64, 64},  {32, 160, 96},
};
constexpr int kBarWidth = 16;

TEST_F(YuvProgramTest, ColourBarsMatchTheReferenceConversion) {
  const int width = kBarWidth * int(kBars.size()), height = 32;
  Nv12Image image =
      Nv12Image::fromRgb(width, height, [](int x, int) { return kBars[size_t(x / kBarWidth)]; });
  std::vector<uint8_t> reference = referenceRgb(image);
  ASSERT_FALSE(reference.empty());
  TestCanvas canvas(width, height);
  drawFrame(image, canvas);

  for (size_t bar = 0; bar < kBars.size(); ++bar) {
    for (int y : {4, height / 2, height - 5}) {
      const int x = int(bar) * kBarWidth + kBarWidth / 2;
      const uint8_t* ref = &reference[(size_t(y) * width + x) * 3];
      EXPECT_TRUE(near(canvas.at(x, y), Rgb{ref[0], ref[1], ref[2]}, 3))
          << "bar " << bar << " row " << y;
      // The frame was made from these colours, so the round trip lands near them too.
      EXPECT_TRUE(near(canvas.at(x, y), kBars[bar], 4)) << "bar " << bar << " row " << y;
    }
  }
}

TEST_F(YuvProgramTest, EndsOfTheVideoRangeAreBlackAndWhite) {
  struct Case {
    uint8_t y;
    Rgb expected;
  };
  for (const Case& c :
       {Case{16, {0, 0, 0}}, Case{235, {255, 255, 255}}, Case{126, {128, 128, 128}}}) {
    Nv12Image image;
    image.width = image.height = image.lumaStride = image.chromaStride = 8;
    image.luma.assign(64, c.y);
    image.chroma.assign(32, 128);
    TestCanvas canvas(8, 8);
    drawFrame(image, canvas);
    EXPECT_TRUE(near(canvas.at(4, 4), c.expected, 1)) << "Y = " << int(c.y);
  }
}

TEST_F(YuvProgramTest, TextureOffsetsPickAPartOfTheFrame) {
  Nv12Image image = fourColourFrame(64, 64);
  struct Case {
    const char* name;
    std::array<float, 4> offsets;
    Rgb topLeft, bottomRight;
  };
  const Case cases[] = {
      {"left half", {0.5f, 0, 1, 0}, kTopLeft, kBottomLeft},
      {"right half", {0.5f, 0.5f, 1, 0}, kTopRight, kBottomRight},
      {"top half", {1, 0, 0.5f, 0}, kTopLeft, kTopRight},
      {"bottom half", {1, 0, 0.5f, 0.5f}, kBottomLeft, kBottomRight},
  };
  for (const Case& c : cases) {
    TestCanvas canvas(64, 64);
    drawFrame(image, canvas, c.offsets.data());
    EXPECT_TRUE(near(canvas.at(4, 4), c.topLeft, 4)) << c.name;
    EXPECT_TRUE(near(canvas.at(59, 59), c.bottomRight, 4)) << c.name;
  }
}

TEST_F(YuvProgramTest, NoMatrixKeepsTheLoadedProjection) {
  // Half size: the quad covers the middle of the canvas only.
  const float half[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  program_.setMVP(half);
  program_.setMVP(nullptr);
  TestCanvas canvas(64, 64);
  drawFrame(fourColourFrame(64, 64), canvas);
  EXPECT_EQ(canvas.at(2, 2), kBlack);
  EXPECT_EQ(canvas.alphaAt(2, 2), 0);
  EXPECT_TRUE(near(canvas.at(20, 20), kTopLeft, 4));
  EXPECT_TRUE(near(canvas.at(44, 44), kBottomRight, 4));
}

TEST_F(YuvProgramTest, PaddedRowsUploadLikeTightOnes) {
  TestCanvas tight(64, 32), padded(64, 32);
  drawFrame(fourColourFrame(64, 32), tight);
  Nv12Image withPadding = Nv12Image::fromRgb(
      64, 32,
      [](int x, int y) {
        return y < 16 ? (x < 32 ? kTopLeft : kTopRight) : (x < 32 ? kBottomLeft : kBottomRight);
      },
      /*padding=*/13);
  drawFrame(withPadding, padded);
  for (int y : {3, 16, 28})
    for (int x : {3, 31, 33, 60}) EXPECT_EQ(padded.at(x, y), tight.at(x, y)) << x << "," << y;
}

TEST_F(YuvProgramTest, FramesThatCannotBeUploadedLeaveNoTextures) {
  Nv12Image good = fourColourFrame(16, 16);
  ASSERT_TRUE(textures_.upload(good.frame()));
  ASSERT_NE(textures_.luma(), 0u);

  Nv12Frame missingChroma = good.frame();
  missingChroma.chroma = nullptr;
  Nv12Frame shortStride = good.frame();
  shortStride.lumaStride = 8;
  Nv12Frame empty;
  for (const Nv12Frame& bad : {missingChroma, shortStride, empty}) {
    EXPECT_FALSE(textures_.upload(bad));
    EXPECT_EQ(textures_.luma(), 0u);
    EXPECT_EQ(textures_.chroma(), 0u);
    ASSERT_TRUE(textures_.upload(good.frame()));
  }
}

TEST_F(YuvProgramTest, OddFramesHaveChromaOfTheHalvesRoundedDown) {
  Nv12Image odd = Nv12Image::fromRgb(33, 17, [](int, int) { return Rgb{0, 191, 191}; });
  EXPECT_EQ(odd.frame().chromaWidth(), 16);
  EXPECT_EQ(odd.frame().chromaHeight(), 8);
  TestCanvas canvas(33, 17);
  drawFrame(odd, canvas);
  EXPECT_TRUE(near(canvas.at(16, 8), Rgb{0, 191, 191}, 4));
}

using RenderTargetTest = GlTest;

TEST_F(RenderTargetTest, BindsClearedAtItsSizeAndReleasesOnce) {
  RenderTarget never;
  EXPECT_EQ(never.texture(), 0u);
  never.release();  // never created: nothing to do
  never.release();

  RenderTarget target;
  target.create(24, 12);
  ASSERT_NE(target.texture(), 0u);
  ASSERT_NE(target.framebuffer(), 0u);
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0) << "create leaves framebuffer 0 bound";

  target.bind();
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 24);
  EXPECT_EQ(viewport[3], 12);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(GLuint(bound), target.framebuffer());
  uint8_t pixel[4] = {9, 9, 9, 9};
  glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0] + pixel[1] + pixel[2], 0);
  target.unbind();
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);

  GLuint texture = target.texture();
  target.release();
  EXPECT_EQ(target.texture(), 0u);
  EXPECT_FALSE(glIsTexture(texture));
  target.release();
}

}  // namespace
}  // namespace vrtest
