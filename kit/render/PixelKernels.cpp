// Per-pixel loops over whole pictures (blur, saturation). This file is compiled with
// optimization in every configuration (kit/CMakeLists.txt): unoptimized and sanitized, a blur
// of a screen-sized picture takes seconds, and screens blur their backgrounds as they open.
// The loops work on raw pointers so that they stay cheap wherever they are compiled.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/render/PixelKernels.h"

namespace kit::render_detail {

namespace {

// Box sizes whose three passes approximate a Gaussian of `sigma` pixels.
void gaussianBoxes(double sigma, int sizes[3]) {
  double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int wl = static_cast<int>(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  wl = std::max(wl, 1);
  int wu = wl + 2;
  double mIdeal = (12 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4);
  int m = static_cast<int>(std::lround(mIdeal));
  for (int i = 0; i < 3; ++i) sizes[i] = i < m ? wl : wu;
}

// One pass of a running-sum box filter of `radius` along a row of `n` samples of `channels`
// bytes; `line` holds room for the row's copy.
void boxPass(uint8_t* start, int n, int channels, int radius, bool extendEdges, uint8_t* line) {
  std::memcpy(line, start, size_t(n) * channels);
  const int window = 2 * radius + 1;
  for (int c = 0; c < channels; ++c) {
    const uint8_t* in = line + c;
    const int first = extendEdges ? in[0] : 0;
    const int last = extendEdges ? in[size_t(n - 1) * channels] : 0;
    auto at = [&](int i) -> int {
      if (i < 0) return first;
      if (i >= n) return last;
      return in[size_t(i) * channels];
    };
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += at(i);
    uint8_t* out = start + c;
    for (int i = 0; i < n; ++i) {
      out[size_t(i) * channels] = static_cast<uint8_t>((sum + window / 2) / window);
      sum += at(i + radius + 1) - at(i - radius);
    }
  }
}

// The same filter down the columns, a row at a time (rows are contiguous, columns are not):
// running sums per sample of a row, from a copy of the picture in `copy`.
void boxPassDown(uint8_t* data, int width, int height, int stride, int channels, int radius,
                 bool extendEdges, std::vector<uint8_t>& copy, std::vector<int>& sums) {
  const size_t rowBytes = size_t(width) * channels;
  copy.resize(rowBytes * height);
  for (int y = 0; y < height; ++y)
    std::memcpy(copy.data() + rowBytes * y, data + size_t(y) * stride, rowBytes);
  const uint8_t* firstRow = copy.data();
  const uint8_t* lastRow = copy.data() + rowBytes * (height - 1);
  // A row outside the picture: the edge row, or none (zeros).
  auto row = [&](int y) -> const uint8_t* {
    if (y < 0) return extendEdges ? firstRow : nullptr;
    if (y >= height) return extendEdges ? lastRow : nullptr;
    return copy.data() + rowBytes * y;
  };
  sums.assign(rowBytes, 0);
  int* sum = sums.data();
  for (int y = -radius; y <= radius; ++y)
    if (const uint8_t* r = row(y))
      for (size_t i = 0; i < rowBytes; ++i) sum[i] += r[i];
  const int window = 2 * radius + 1;
  for (int y = 0; y < height; ++y) {
    uint8_t* out = data + size_t(y) * stride;
    for (size_t i = 0; i < rowBytes; ++i)
      out[i] = static_cast<uint8_t>((sum[i] + window / 2) / window);
    const uint8_t* in = row(y + radius + 1);
    const uint8_t* gone = row(y - radius);
    if (in)
      for (size_t i = 0; i < rowBytes; ++i) sum[i] += in[i];
    if (gone)
      for (size_t i = 0; i < rowBytes; ++i) sum[i] -= gone[i];
  }
}

std::atomic<uint64_t> gBlurredPixels{0};

}  // namespace

uint64_t boxBlurredPixels() {
  return gBlurredPixels.load(std::memory_order_relaxed);
}

void boxBlur(uint8_t* data, int width, int height, int stride, int channels, double sigma,
             bool extendEdges) {
  if (sigma <= 0.1 || width <= 0 || height <= 0) return;
  gBlurredPixels.fetch_add(uint64_t(width) * uint64_t(height), std::memory_order_relaxed);
  int sizes[3];
  gaussianBoxes(sigma, sizes);
  std::vector<uint8_t> line(size_t(width) * channels), copy;
  std::vector<int> sums;
  for (int k = 0; k < 3; ++k) {
    const int radius = (sizes[k] - 1) / 2;
    if (radius <= 0) continue;
    for (int y = 0; y < height; ++y)
      boxPass(data + size_t(y) * stride, width, channels, radius, extendEdges, line.data());
    boxPassDown(data, width, height, stride, channels, radius, extendEdges, copy, sums);
  }
}

void saturatePixels(uint8_t* data, int width, int height, int stride, double factor) {
  const double lr = 0.2126, lg = 0.7152, lb = 0.0722;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      const double a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      const double lum = lr * r + lg * g + lb * b;
      auto out = [&](double c) {
        return static_cast<uint32_t>(
            std::clamp(std::lround(lum + factor * (c - lum)), 0L, static_cast<long>(a)));
      };
      row[x] = (p & 0xFF000000u) | (out(r) << 16) | (out(g) << 8) | out(b);
    }
  }
}

void halvePixels(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                 int dstStride) {
  const int w = width / 2, h = height / 2;
  for (int y = 0; y < h; ++y) {
    const uint8_t* top = src + size_t(2 * y) * srcStride;
    const uint8_t* bottom = top + srcStride;
    uint8_t* out = dst + size_t(y) * dstStride;
    // Byte by byte over the row: the compiler keeps this in vector registers.
    for (int x = 0; x < w * 4; ++x) {
      const int i = (x / 4) * 8 + x % 4;
      out[x] = uint8_t((top[i] + top[i + 4] + bottom[i] + bottom[i + 4] + 2) >> 2);
    }
  }
}

void shrinkPixels(const uint8_t* src, int width, int height, int srcStride, int factor,
                  uint8_t* dst, int dstStride) {
  if (width <= 0 || height <= 0 || factor < 1) return;
  const int w = (width + factor - 1) / factor, h = (height + factor - 1) / factor;
  const size_t rowBytes = size_t(width) * 4;
  const uint32_t n = uint32_t(factor) * uint32_t(factor);
  // The sums of each input column's bytes over one block of rows.
  std::vector<uint32_t> column(rowBytes);
  for (int y = 0; y < h; ++y) {
    std::fill(column.begin(), column.end(), 0u);
    for (int r = 0; r < factor; ++r) {
      const uint8_t* in = src + size_t(std::min(y * factor + r, height - 1)) * srcStride;
      for (size_t i = 0; i < rowBytes; ++i) column[i] += in[i];
    }
    uint8_t* out = dst + size_t(y) * dstStride;
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        uint32_t sum = 0;
        for (int k = 0; k < factor; ++k)
          sum += column[size_t(std::min(x * factor + k, width - 1)) * 4 + c];
        out[size_t(x) * 4 + c] = uint8_t((sum + n / 2) / n);
      }
  }
}

}  // namespace kit::render_detail
