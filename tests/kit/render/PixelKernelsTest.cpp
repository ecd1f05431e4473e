// The blur kernel against the filter written out per sample: three box passes of the sizes
// that approximate the Gaussian, each along the rows and then down the columns, edges extended
// or zero, on pictures whose rows are padded.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kit/render/PixelKernels.h"

namespace {

// The average of the 2r+1 samples around each one, along one axis, rounded.
void boxAlong(std::vector<uint8_t>& px, int w, int h, int stride, int ch, int r, bool extend,
              bool rows) {
  const std::vector<uint8_t> in = px;
  const int n = rows ? w : h, lines = rows ? h : w;
  for (int line = 0; line < lines; ++line)
    for (int c = 0; c < ch; ++c)
      for (int i = 0; i < n; ++i) {
        int sum = 0;
        for (int j = i - r; j <= i + r; ++j) {
          if (!extend && (j < 0 || j >= n)) continue;
          const int k = std::clamp(j, 0, n - 1);
          const int x = rows ? k : line, y = rows ? line : k;
          sum += in[size_t(y) * stride + size_t(x) * ch + c];
        }
        const int x = rows ? i : line, y = rows ? line : i;
        px[size_t(y) * stride + size_t(x) * ch + c] =
            uint8_t((sum + (2 * r + 1) / 2) / (2 * r + 1));
      }
}

void referenceBlur(std::vector<uint8_t>& px, int w, int h, int stride, int ch, double sigma,
                   bool extend) {
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int wl = int(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  wl = std::max(wl, 1);
  const int m = int(std::lround((12 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9) /
                                (-4.0 * wl - 4)));
  for (int k = 0; k < 3; ++k) {
    const int r = ((k < m ? wl : wl + 2) - 1) / 2;
    if (r <= 0) continue;
    boxAlong(px, w, h, stride, ch, r, extend, true);
    boxAlong(px, w, h, stride, ch, r, extend, false);
  }
}

TEST(PixelKernelsTest, BoxBlurMatchesTheFilterSampleBySample) {
  struct Case {
    int width, height, channels;
    double sigma;
    bool extend;
  };
  const Case cases[] = {
      {40, 30, 4, 3.0, true},   {40, 30, 4, 3.0, false}, {33, 17, 1, 2.2, false},
      {1, 25, 4, 4.0, true},    {25, 1, 1, 4.0, false},  {6, 5, 4, 9.0, true},  // wider than it
      {64, 48, 4, 0.8, true},   {9, 70, 1, 12.5, true},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels
                                    << " sigma " << c.sigma << (c.extend ? " extended" : ""));
    const int stride = c.width * c.channels + 5;  // padding that must stay untouched
    std::vector<uint8_t> px(size_t(stride) * c.height);
    for (auto& b : px) b = uint8_t(random());
    std::vector<uint8_t> expected = px;
    referenceBlur(expected, c.width, c.height, stride, c.channels, c.sigma, c.extend);
    kit::render_detail::boxBlur(px.data(), c.width, c.height, stride, c.channels, c.sigma,
                                c.extend);
    EXPECT_EQ(px, expected);
  }
}

TEST(PixelKernelsTest, SaturationKeepsGreysAndStaysWithinAlpha) {
  // Premultiplied: a half-transparent pure red, an opaque grey, a transparent pixel.
  std::vector<uint32_t> px = {0x80800000u, 0xFF606060u, 0x00000000u};
  kit::render_detail::saturatePixels(reinterpret_cast<uint8_t*>(px.data()), 3, 1, 12, 2.0);
  EXPECT_EQ(px[0] >> 24, 0x80u);
  EXPECT_LE((px[0] >> 16) & 0xFF, 0x80u) << "a component never exceeds alpha";
  EXPECT_EQ(px[0] & 0xFF, 0u) << "pushed below zero, clamped";
  EXPECT_EQ(px[1], 0xFF606060u);
  EXPECT_EQ(px[2], 0u);
}

}  // namespace

// Halving: every output byte is the rounded mean of the four input bytes it covers, rows of
// both pictures padded; an odd last column and row are left out, and the padding untouched.
TEST(PixelKernelsTest, HalvingAveragesEachTwoByTwoBlockByteByByte) {
  struct Case {
    int width, height;
  };
  const Case cases[] = {{2, 2}, {750, 4}, {9, 7}, {64, 33}};
  std::mt19937 random(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const int srcStride = c.width * 4 + 12, w = c.width / 2, h = c.height / 2;
    const int dstStride = w * 4 + 8;
    std::vector<uint8_t> src(size_t(srcStride) * c.height);
    for (uint8_t& b : src) b = uint8_t(random());
    std::vector<uint8_t> dst(size_t(dstStride) * std::max(h, 1), 0xAB);
    kit::render_detail::halvePixels(src.data(), c.width, c.height, srcStride, dst.data(),
                                    dstStride);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w * 4; ++x) {
        const auto at = [&](int dx, int dy) {
          return int(src[size_t(2 * y + dy) * srcStride + size_t(2 * (x / 4) + dx) * 4 + x % 4]);
        };
        ASSERT_EQ(dst[size_t(y) * dstStride + x], (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4)
            << "row " << y << " byte " << x;
      }
      for (int x = w * 4; x < dstStride; ++x) ASSERT_EQ(dst[size_t(y) * dstStride + x], 0xAB);
    }
  }
}

// Shrinking: every output byte is the rounded mean of the input bytes of its block, blocks cut
// by the right or bottom edge taking the last column or row for what they lack; rows of both
// pictures padded, the padding untouched.
TEST(PixelKernelsTest, ShrinkingAveragesEachBlockByteByByte) {
  struct Case {
    int width, height, factor;
  };
  const Case cases[] = {{8, 8, 4}, {750, 9, 4}, {10, 7, 4}, {9, 5, 3},
                        {5, 3, 8}, {6, 4, 1},   {1, 1, 2}};
  std::mt19937 random(13);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " by " << c.factor);
    const int srcStride = c.width * 4 + 12;
    const int w = (c.width + c.factor - 1) / c.factor, h = (c.height + c.factor - 1) / c.factor;
    const int dstStride = w * 4 + 8;
    std::vector<uint8_t> src(size_t(srcStride) * c.height);
    for (uint8_t& b : src) b = uint8_t(random());
    std::vector<uint8_t> dst(size_t(dstStride) * h, 0xAB);
    kit::render_detail::shrinkPixels(src.data(), c.width, c.height, srcStride, c.factor, dst.data(),
                                     dstStride);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w * 4; ++x) {
        int sum = 0, n = 0;
        for (int sy = y * c.factor; sy < (y + 1) * c.factor; ++sy)
          for (int sx = (x / 4) * c.factor; sx < (x / 4 + 1) * c.factor; ++sx, ++n)
            sum += src[size_t(std::min(sy, c.height - 1)) * srcStride +
                       size_t(std::min(sx, c.width - 1)) * 4 + x % 4];
        ASSERT_EQ(dst[size_t(y) * dstStride + x], (sum + n / 2) / n)
            << "row " << y << " byte " << x;
      }
      for (int x = w * 4; x < dstStride; ++x) ASSERT_EQ(dst[size_t(y) * dstStride + x], 0xAB);
    }
  }
}
