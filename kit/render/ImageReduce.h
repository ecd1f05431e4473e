#pragma once

// Private to kit/render: pictures reduced by area averaging as their rows are decoded. Each
// output pixel is the mean of the part of the picture it covers (a box filter with exact
// coverage, per axis): a source pixel cut by the edge between two output pixels counts in each
// by the part it covers, so that a reduction by 1.06 blends the one column in seventeen that
// straddles an edge instead of dropping or doubling it, and thin lines and curves keep their
// weight at 4. Colours are averaged premultiplied by their alpha.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit::render_detail {

// An axis of the source: a picture of `full` pixels read at num / denom of its size, in
// ceil(full * num / denom) pixels, the last of which may lie partly past the picture's edge
// (libjpeg's DCT scaling reads a JPEG so: at 2/8, 53 pixels come as 14, the last covering one).
struct SourceAxis {
  uint32_t full;
  uint32_t num = 1;
  uint32_t denom = 1;
  uint32_t pixels() const { return uint32_t((uint64_t(full) * num + denom - 1) / denom); }
};

// Where one source pixel of an axis reduced to `to` pixels goes: the output pixel it falls in,
// the share of that pixel's mean it makes, and its share of the next output pixel (0 unless
// the edge between the two cuts it). The shares of one output pixel add up to 1. The source
// has at least `to` pixels' worth of picture (full * num / denom >= to).
struct AxisShare {
  uint32_t index;
  float first;
  float second;
};
std::vector<AxisShare> axisShares(SourceAxis from, uint32_t to);

// How the pixels of a source row are laid out.
enum class SourcePixels {
  Rgb8,   // 3 bytes: red, green, blue; opaque
  Rgbx8,  // 4 bytes: red, green, blue and one ignored; opaque
  Rgba8,  // 4 bytes: red, green, blue, alpha (not premultiplied)
};

// Four float channels (red, green, blue, alpha), held as one vector register.
typedef float ReducerChannels __attribute__((vector_size(16)));

// Reduces a picture given a row at a time, top to bottom, into `out` (dstH rows of dstW Cairo
// ARGB32 pixels, `outStride` bytes apart), holding two rows of sums. Each output row is written
// once the last source row it covers has been added. dstW <= srcW and dstH <= srcH; equal sizes
// copy.
class RowReducer {
 public:
  RowReducer(uint32_t srcW, uint32_t srcH, uint32_t dstW, uint32_t dstH, uint8_t* out,
             size_t outStride)
      : RowReducer(SourceAxis{srcW}, SourceAxis{srcH}, dstW, dstH, out, outStride) {}
  // A source of x.pixels() × y.pixels().
  RowReducer(SourceAxis x, SourceAxis y, uint32_t dstW, uint32_t dstH, uint8_t* out,
             size_t outStride);
  // The next source row: srcW pixels laid out as `kind`.
  void addRow(const uint8_t* row, SourcePixels kind);
  // Whether every source row has been added (and so every output row written).
  bool complete() const { return nextRow_ == srcH_; }

 private:
  void emit(uint32_t y, const ReducerChannels* sums);

  uint32_t srcW_, srcH_, dstW_, dstH_;
  uint8_t* out_;
  size_t outStride_;
  std::vector<AxisShare> columns_, rows_;
  std::vector<ReducerChannels> spread_;   // the current source row over the output columns
  std::vector<ReducerChannels> current_;  // the sums of output row currentRow_
  std::vector<ReducerChannels> next_;     // and of the row after it
  uint32_t currentRow_ = 0;
  uint32_t nextRow_ = 0;        // the source row addRow takes next
};

// The same for pixels that come scattered over the whole picture (an interlaced PNG's passes):
// the sums of every output pixel are held (16 bytes each) until finish() writes them.
class ScatterReducer {
 public:
  ScatterReducer(uint32_t srcW, uint32_t srcH, uint32_t dstW, uint32_t dstH);
  // The bytes its sums take, for choosing it over decoding the whole picture first.
  static size_t sumBytes(uint32_t dstW, uint32_t dstH);
  // Pixels firstX, firstX + stepX, ... of source row `y`, found at their own columns of `row`
  // (srcW pixels laid out as `kind`).
  void addPixels(uint32_t y, const uint8_t* row, uint32_t firstX, uint32_t stepX,
                 SourcePixels kind);
  void finish(uint8_t* out, size_t outStride) const;

 private:
  uint32_t srcW_, srcH_, dstW_, dstH_;
  std::vector<AxisShare> columns_, rows_;
  std::vector<ReducerChannels> sums_;  // (dstH + 1) rows of (dstW + 1) pixels
};

}  // namespace kit::render_detail
