// What the engine side reads of a frame in memory: the cells of the band's marker at the left of
// its bottom, read back as the move they mark.

#include "kit/web/PageFrames.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/web/WebBand.h"

namespace page_frames_test {
namespace {

using kit::PageFrames;
using kit::WebBand;

// A frame of `width` x `height` pixels (32-bit ARGB, rows `stride` pixels apart) of one page
// colour, with the cells of `cells` (0xAARRGGBB) `cell` pixels square at the left of its bottom,
// as the engine draws the marker over the page.
struct Frame {
  int width = 170;
  int height = 30;
  int stride = 176;
  std::vector<uint32_t> pixels;

  Frame(uint32_t page, const WebBand::MarkCells& cells, int cell) : pixels(size_t(stride * height), page) {
    for (int i = 0; i < int(cells.size()); ++i)
      for (int y = height - cell; y < height; ++y)
        for (int x = i * cell; x < (i + 1) * cell && x < width; ++x)
          pixels[size_t(y * stride + x)] = cells[size_t(i)];
  }
  PageFrames::Pixels view(bool opaque = false) const {
    return {reinterpret_cast<const uint8_t*>(pixels.data()), width, height, stride * 4, opaque};
  }
};

WebBand::MarkCells opaque(WebBand::MarkCells colours) {
  for (uint32_t& c : colours) c |= 0xff000000u;
  return colours;
}

TEST(PageFramesTest, TheMarkerUnderTheBandReadsAsTheMoveItMarks) {
  const int cell = 8;
  for (const uint64_t move : {uint64_t(1), uint64_t(77), uint64_t(WebBand::kMarks + 5)}) {
    SCOPED_TRACE(move);
    const Frame frame(0xffffffffu, opaque(WebBand::markColours(move)), cell);
    const auto cells = PageFrames::bottomCells(frame.view(), cell);
    ASSERT_TRUE(cells);
    EXPECT_EQ(WebBand::markOf(*cells), move % WebBand::kMarks);
    // A buffer whose alpha byte is undefined (an opaque page) is read the same.
    Frame undefinedAlpha = frame;
    for (uint32_t& p : undefinedAlpha.pixels) p &= 0x00ffffffu;
    const auto read = PageFrames::bottomCells(undefinedAlpha.view(true), cell);
    ASSERT_TRUE(read);
    EXPECT_EQ(WebBand::markOf(*read), move % WebBand::kMarks);
  }
}

// What the page's root does to the colours of all it draws (the marker's with them), and a blur of
// a few pixels that mixes each cell's edges with its neighbours': the cells' middles still read.
TEST(PageFramesTest, TheMarkerReadsThroughTheRootsFiltersAndASlightBlur) {
  const int cell = 8;
  const uint64_t move = 300;
  struct Case {
    const char* name;
    uint32_t (*colour)(uint32_t channel);
  };
  const Case cases[] = {
      {"as drawn", [](uint32_t v) { return v; }},
      {"inverted", [](uint32_t v) { return 255 - v; }},
      {"opacity 0.5 over black", [](uint32_t v) { return v / 2; }},
      {"opacity 0.5 over white", [](uint32_t v) { return (v + 255) / 2; }},
      {"brightness 0.3", [](uint32_t v) { return v * 3 / 10; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame(0xff3366ccu, opaque(WebBand::markColours(move)), cell);
    for (uint32_t& p : frame.pixels) {
      uint32_t out = 0xff000000u;
      for (int shift : {0, 8, 16}) out |= c.colour((p >> shift) & 0xff) << shift;
      p = out;
    }
    // A box blur three pixels each way along the rows, channel by channel.
    const Frame sharp = frame;
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) {
        uint32_t out = 0xff000000u;
        for (int shift : {0, 8, 16}) {
          uint32_t sum = 0, n = 0;
          for (int dx = -3; dx <= 3; ++dx)
            if (x + dx >= 0 && x + dx < frame.width) {
              sum += (sharp.pixels[size_t(y * frame.stride + x + dx)] >> shift) & 0xff;
              ++n;
            }
          out |= (sum / n) << shift;
        }
        frame.pixels[size_t(y * frame.stride + x)] = out;
      }
    const auto cells = PageFrames::bottomCells(frame.view(), cell);
    ASSERT_TRUE(cells);
    EXPECT_EQ(WebBand::markOf(*cells), move);
  }
}

TEST(PageFramesTest, AFrameWithoutTheMarkerReadsAsNone) {
  const int cell = 8;
  const WebBand::MarkCells marker = opaque(WebBand::markColours(9));
  struct Case {
    const char* name;
    Frame frame;
    int cell;
    bool cells;  // bottomCells reads cells
  };
  Frame transparent(0xffffffffu, marker, cell);  // a part the engine has not painted yet
  for (int x = 0; x < transparent.width; ++x)
    transparent.pixels[size_t((transparent.height - 1 - cell / 2) * transparent.stride + x)] = 0;
  Frame narrow(0xffffffffu, marker, cell);
  narrow.width = int(WebBand::kMarkCells) * cell - 1;
  Frame low(0xffffffffu, marker, cell);
  low.height = cell - 1;
  const Case cases[] = {
      {"the page's own colours there", Frame(0xff3366ccu, {}, 0), cell, true},
      {"a part not painted", transparent, cell, false},
      {"no room for the cells: narrower", narrow, cell, false},
      {"no room for the cells: lower", low, cell, false},
      {"no strip", Frame(0xffffffffu, marker, cell), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cells = PageFrames::bottomCells(c.frame.view(), c.cell);
    EXPECT_EQ(cells.has_value(), c.cells);
    if (cells) EXPECT_FALSE(WebBand::markOf(*cells));
  }
}

}  // namespace
}  // namespace page_frames_test
