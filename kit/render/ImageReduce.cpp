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

// Four channels at once (red, green, blue, alpha; premultiplied), for the compiler's vector
// instructions.
using Channels = ReducerChannels;
typedef uint8_t ChannelBytes __attribute__((vector_size(4)));

// The premultiplied red, green, blue and alpha of pixel x of `row`.
template <SourcePixels kKind>
inline Channels loadSourcePixel(const uint8_t* row, uint32_t x) {
  if constexpr (kKind == SourcePixels::Rgb8) {
    const uint8_t* s = row + size_t(x) * 3;
    return Channels{float(s[0]), float(s[1]), float(s[2]), 255.0f};
  } else {
    ChannelBytes bytes;
    std::memcpy(&bytes, row + size_t(x) * 4, 4);
    Channels p = __builtin_convertvector(bytes, Channels);
    if constexpr (kKind == SourcePixels::Rgbx8) {
      p[3] = 255.0f;
    } else {
      const float a = p[3];
      p *= a * (1.0f / 255);
      p[3] = a;
    }
    return p;
  }
}

// Adds the pixels of `row` to the sums of the output columns they fall in (`sums` holds
// dstW + 1 pixels, the last for the second share of the last column, which is 0).
template <SourcePixels kKind>
void spreadPixels(const uint8_t* row, uint32_t width, const AxisShare* columns, Channels* sums) {
  for (uint32_t x = 0; x < width; ++x) {
    const Channels p = loadSourcePixel<kKind>(row, x);
    const AxisShare& share = columns[x];
    Channels* out = sums + share.index;
    out[0] += share.first * p;
    out[1] += share.second * p;
  }
}

void spreadSourceRow(const uint8_t* row, SourcePixels kind, uint32_t width,
                     const AxisShare* columns, Channels* sums) {
  switch (kind) {
    case SourcePixels::Rgb8:
      spreadPixels<SourcePixels::Rgb8>(row, width, columns, sums);
      break;
    case SourcePixels::Rgbx8:
      spreadPixels<SourcePixels::Rgbx8>(row, width, columns, sums);
      break;
    case SourcePixels::Rgba8:
      spreadPixels<SourcePixels::Rgba8>(row, width, columns, sums);
      break;
  }
}

inline uint32_t sumToChannel(float value, uint32_t most) {
  const float rounded = value + 0.5f;
  if (!(rounded > 0)) return 0;
  return std::min(uint32_t(rounded), most);
}

// Writes `width` pixels of premultiplied sums as Cairo ARGB32 pixels.
void writeReducedPixels(const Channels* sums, uint32_t width, uint8_t* out) {
  auto* pixels = reinterpret_cast<uint32_t*>(out);
  for (uint32_t x = 0; x < width; ++x) {
    const Channels& s = sums[x];
    const uint32_t a = sumToChannel(s[3], 255);
    pixels[x] = a << 24 | sumToChannel(s[0], a) << 16 | sumToChannel(s[1], a) << 8 |
                sumToChannel(s[2], a);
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
      spread_(size_t(dstW) + 1),
      current_(size_t(dstW) + 1),
      next_(size_t(dstW) + 1) {}

void RowReducer::emit(uint32_t y, const Channels* sums) {
  if (y < dstH_) writeReducedPixels(sums, dstW_, out_ + size_t(y) * outStride_);
}

void RowReducer::addRow(const uint8_t* row, SourcePixels kind) {
  if (nextRow_ >= srcH_) return;
  const AxisShare share = rows_[nextRow_];
  while (share.index > currentRow_) {
    emit(currentRow_, current_.data());
    std::swap(current_, next_);
    std::fill(next_.begin(), next_.end(), Channels{});
    ++currentRow_;
  }
  std::fill(spread_.begin(), spread_.end(), Channels{});
  spreadSourceRow(row, kind, srcW_, columns_.data(), spread_.data());
  for (uint32_t x = 0; x < dstW_; ++x) current_[x] += share.first * spread_[x];
  if (share.second > 0)
    for (uint32_t x = 0; x < dstW_; ++x) next_[x] += share.second * spread_[x];
  if (++nextRow_ == srcH_) emit(currentRow_, current_.data());
}

ScatterReducer::ScatterReducer(uint32_t srcW, uint32_t srcH, uint32_t dstW, uint32_t dstH)
    : srcW_(srcW),
      srcH_(srcH),
      dstW_(dstW),
      dstH_(dstH),
      columns_(axisShares(SourceAxis{srcW}, dstW)),
      rows_(axisShares(SourceAxis{srcH}, dstH)),
      sums_((size_t(dstH) + 1) * (size_t(dstW) + 1)) {}

size_t ScatterReducer::sumBytes(uint32_t dstW, uint32_t dstH) {
  return (size_t(dstH) + 1) * (size_t(dstW) + 1) * sizeof(Channels);
}

void ScatterReducer::addPixels(uint32_t y, const uint8_t* row, uint32_t firstX, uint32_t stepX,
                               SourcePixels kind) {
  if (y >= srcH_ || stepX == 0) return;
  const AxisShare r = rows_[y];
  const size_t line = size_t(dstW_) + 1;
  Channels* top = sums_.data() + size_t(r.index) * line;
  Channels* bottom = top + line;
  for (uint32_t x = firstX; x < srcW_; x += stepX) {
    const Channels p = kind == SourcePixels::Rgb8    ? loadSourcePixel<SourcePixels::Rgb8>(row, x)
                       : kind == SourcePixels::Rgbx8 ? loadSourcePixel<SourcePixels::Rgbx8>(row, x)
                                                     : loadSourcePixel<SourcePixels::Rgba8>(row, x);
    const AxisShare& c = columns_[x];
    top[c.index] += (r.first * c.first) * p;
    top[c.index + 1] += (r.first * c.second) * p;
    bottom[c.index] += (r.second * c.first) * p;
    bottom[c.index + 1] += (r.second * c.second) * p;
  }
}

void ScatterReducer::finish(uint8_t* out, size_t outStride) const {
  const size_t line = size_t(dstW_) + 1;
  for (uint32_t y = 0; y < dstH_; ++y)
    writeReducedPixels(sums_.data() + size_t(y) * line, dstW_, out + size_t(y) * outStride);
}

}  // namespace kit::render_detail
