#include "kit/render/ImageReduce.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kit::render_detail {

std::vector<AxisShare> axisShares(SourceAxis from, uint32_t to) {
  // In units of 1 / (num * to) of a pixel of the picture: a source pixel (denom / num of the
  // picture's pixels) is denom * to long, an output pixel (full / to of them) full * num, and
  // the picture full * num * to. A source pixel is no longer than an output pixel, so it falls
  // in one or is cut by one edge.
  const uint32_t n = from.pixels();
  std::vector<AxisShare> shares(n);
  const uint64_t sourceLength = uint64_t(from.denom) * to;
  const uint64_t outputLength = uint64_t(from.full) * from.num;
  const uint64_t end = outputLength * to;
  const double unit = 1.0 / double(outputLength);
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t lo = std::min(uint64_t(i) * sourceLength, end);
    const uint64_t hi = std::min(lo + sourceLength, end);
    const uint64_t o = std::min(lo / outputLength, uint64_t(to) - 1);
    const uint64_t edge = (o + 1) * outputLength;
    if (hi <= edge)
      shares[i] = {uint32_t(o), float(double(hi - lo) * unit), 0};
    else
      shares[i] = {uint32_t(o), float(double(edge - lo) * unit), float(double(hi - edge) * unit)};
  }
  return shares;
}

namespace {

// The premultiplied alpha, red, green and blue of pixel x of `row`.
template <SourcePixels kKind>
inline void loadSourcePixel(const uint8_t* row, uint32_t x, float p[4]) {
  if constexpr (kKind == SourcePixels::Rgb8) {
    const uint8_t* s = row + size_t(x) * 3;
    p[0] = 255, p[1] = s[0], p[2] = s[1], p[3] = s[2];
  } else if constexpr (kKind == SourcePixels::Rgba8) {
    const uint8_t* s = row + size_t(x) * 4;
    const float a = s[3], k = a * (1.0f / 255);
    p[0] = a, p[1] = s[0] * k, p[2] = s[1] * k, p[3] = s[2] * k;
  } else {
    uint32_t v;
    std::memcpy(&v, row + size_t(x) * 4, 4);
    p[0] = float(v >> 24), p[1] = float((v >> 16) & 0xFF), p[2] = float((v >> 8) & 0xFF),
    p[3] = float(v & 0xFF);
  }
}

// Adds the pixels of `row` to the sums of the output columns they fall in (`sums` holds
// dstW + 1 pixels, the last for the second share of the last column, which is 0).
template <SourcePixels kKind>
void spreadPixels(const uint8_t* row, uint32_t width, const AxisShare* columns, float* sums) {
  for (uint32_t x = 0; x < width; ++x) {
    float p[4];
    loadSourcePixel<kKind>(row, x, p);
    const AxisShare& share = columns[x];
    float* out = sums + size_t(share.index) * 4;
    for (int c = 0; c < 4; ++c) {
      out[c] += share.first * p[c];
      out[4 + c] += share.second * p[c];
    }
  }
}

void spreadSourceRow(const uint8_t* row, SourcePixels kind, uint32_t width, const AxisShare* columns,
               float* sums) {
  switch (kind) {
    case SourcePixels::Rgb8:
      spreadPixels<SourcePixels::Rgb8>(row, width, columns, sums);
      break;
    case SourcePixels::Rgba8:
      spreadPixels<SourcePixels::Rgba8>(row, width, columns, sums);
      break;
    case SourcePixels::Argb32:
      spreadPixels<SourcePixels::Argb32>(row, width, columns, sums);
      break;
  }
}

inline uint32_t sumToChannel(float value, uint32_t most) {
  const float rounded = value + 0.5f;
  if (!(rounded > 0)) return 0;
  return std::min(uint32_t(rounded), most);
}

// Writes `width` pixels of premultiplied sums as Cairo ARGB32 pixels.
void writeReducedPixels(const float* sums, uint32_t width, uint8_t* out) {
  auto* pixels = reinterpret_cast<uint32_t*>(out);
  for (uint32_t x = 0; x < width; ++x) {
    const float* s = sums + size_t(x) * 4;
    const uint32_t a = sumToChannel(s[0], 255);
    pixels[x] = a << 24 | sumToChannel(s[1], a) << 16 | sumToChannel(s[2], a) << 8 | sumToChannel(s[3], a);
  }
}

}  // namespace

RowReducer::RowReducer(SourceAxis x, SourceAxis y, uint32_t dstW, uint32_t dstH, uint8_t* out,
                       size_t outStride)
    : srcW_(x.pixels()),
      srcH_(y.pixels()),
      dstW_(dstW),
      dstH_(dstH),
      out_(out),
      outStride_(outStride),
      columns_(axisShares(x, dstW)),
      rows_(axisShares(y, dstH)),
      spread_((size_t(dstW) + 1) * 4),
      current_((size_t(dstW) + 1) * 4),
      next_((size_t(dstW) + 1) * 4) {}

void RowReducer::emit(uint32_t y, const float* sums) {
  if (y < dstH_) writeReducedPixels(sums, dstW_, out_ + size_t(y) * outStride_);
}

void RowReducer::addRow(const uint8_t* row, SourcePixels kind) {
  if (nextRow_ >= srcH_) return;
  const AxisShare share = rows_[nextRow_];
  while (share.index > currentRow_) {
    emit(currentRow_, current_.data());
    std::swap(current_, next_);
    std::fill(next_.begin(), next_.end(), 0.0f);
    ++currentRow_;
  }
  std::fill(spread_.begin(), spread_.end(), 0.0f);
  spreadSourceRow(row, kind, srcW_, columns_.data(), spread_.data());
  const size_t n = size_t(dstW_) * 4;
  for (size_t i = 0; i < n; ++i) current_[i] += share.first * spread_[i];
  if (share.second > 0)
    for (size_t i = 0; i < n; ++i) next_[i] += share.second * spread_[i];
  if (++nextRow_ == srcH_) emit(currentRow_, current_.data());
}

ScatterReducer::ScatterReducer(uint32_t srcW, uint32_t srcH, uint32_t dstW, uint32_t dstH)
    : srcW_(srcW),
      srcH_(srcH),
      dstW_(dstW),
      dstH_(dstH),
      columns_(axisShares(SourceAxis{srcW}, dstW)),
      rows_(axisShares(SourceAxis{srcH}, dstH)),
      sums_((size_t(dstH) + 1) * (size_t(dstW) + 1) * 4) {}

size_t ScatterReducer::sumBytes(uint32_t dstW, uint32_t dstH) {
  return (size_t(dstH) + 1) * (size_t(dstW) + 1) * 4 * sizeof(float);
}

void ScatterReducer::addPixels(uint32_t y, const uint8_t* row, uint32_t firstX, uint32_t stepX,
                               SourcePixels kind) {
  if (y >= srcH_ || stepX == 0) return;
  const AxisShare r = rows_[y];
  const size_t line = (size_t(dstW_) + 1) * 4;
  float* top = sums_.data() + size_t(r.index) * line;
  float* bottom = top + line;
  for (uint32_t x = firstX; x < srcW_; x += stepX) {
    float p[4];
    switch (kind) {
      case SourcePixels::Rgb8:
        loadSourcePixel<SourcePixels::Rgb8>(row, x, p);
        break;
      case SourcePixels::Rgba8:
        loadSourcePixel<SourcePixels::Rgba8>(row, x, p);
        break;
      case SourcePixels::Argb32:
        loadSourcePixel<SourcePixels::Argb32>(row, x, p);
        break;
    }
    const AxisShare& c = columns_[x];
    const float weights[4] = {r.first * c.first, r.first * c.second, r.second * c.first,
                              r.second * c.second};
    float* cells[4] = {top + size_t(c.index) * 4, top + size_t(c.index) * 4 + 4,
                       bottom + size_t(c.index) * 4, bottom + size_t(c.index) * 4 + 4};
    for (int k = 0; k < 4; ++k)
      for (int ch = 0; ch < 4; ++ch) cells[k][ch] += weights[k] * p[ch];
  }
}

void ScatterReducer::finish(uint8_t* out, size_t outStride) const {
  const size_t line = (size_t(dstW_) + 1) * 4;
  for (uint32_t y = 0; y < dstH_; ++y)
    writeReducedPixels(sums_.data() + size_t(y) * line, dstW_, out + size_t(y) * outStride);
}

}  // namespace kit::render_detail
