// Drawing cost of a typical list screen: 375 × 667 points at scale 2, filled with rows of a
// thumbnail, a two-line title, a grey subtitle and a separator, under a gradient bar with a
// stretchable button. Run from a Release build: build/release/bench/render_bench.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/render/Text.h"

namespace {

using namespace kit;

// Times the parts of a list screen separately: drawing it, laying out its text, decoding its
// picture formats and turning raw frames into images. The picture, button and row helpers build
// fixed inputs, and drawScreen paints them into a bitmap context. The two screen benchmarks differ
// only in whether makeRows runs before the timed loop or inside it, so the gap between them is
// roughly the cost of text layout. The decoding benchmarks reuse the same picture, encoded once
// before timing starts.
constexpr Size kScreen{375, 667};
constexpr double kScale = 2;
constexpr double kRowHeight = 80;

std::shared_ptr<Image> thumbnail() {
  // A 240 × 135 pixel picture with some structure, so scaling does real filtering.
  std::vector<uint32_t> px(240 * 135);
  // Red follows x and green follows y, scaled so that row 134 reaches 255; blue is x XOR y, which
  // gives fine detail. Alpha is full everywhere.
  for (int y = 0; y < 135; ++y)
    for (int x = 0; x < 240; ++x)
      px[y * 240 + x] = 0xFF000000u | (uint32_t(x) << 16) | (uint32_t(y * 255 / 134) << 8) |
                        uint32_t((x ^ y) & 0xFF);
  return Image::fromPixels(240, 135, reinterpret_cast<const uint8_t*>(px.data()), 240 * 4, 1);
}

// Insets of 10 on a 21-point square leave a 1-point middle to stretch. The 5-point corners lie
// inside the insets and keep their shape: drawn at 60 × 28, only the middle grows, to 40 × 8.
std::shared_ptr<Image> button() {
  auto ctx = GraphicsContext::bitmap({21, 21}, kScale);
  ctx->fillPath(Path::roundedRect({0, 0, 21, 21}, 5), Color::rgb(254, 126, 0));
  return ctx->makeImage()->resizable({10, 10, 10, 10}, ImageResizingMode::Stretch);
}

std::string title(int row) {
  return "【精选】VR 全景视频第 " + std::to_string(row + 1) +
         " 集：带你走进深海世界 Deep sea adventure in 360°";
}

struct Row {
  TextLayout title, subtitle;
};

std::vector<Row> makeRows() {
  TextLayoutOptions t;
  t.maxWidth = 215;
  t.numberOfLines = 2;
  t.lineBreakMode = LineBreakMode::TruncateTail;
  t.font = Font::systemFont(15);
  TextLayoutOptions s;
  s.maxWidth = 215;
  s.numberOfLines = 1;
  s.lineBreakMode = LineBreakMode::TruncateTail;
  s.font = Font::systemFont(12);
  s.color = Color::gray();
  std::vector<Row> rows;
  // Rows start below the 64-point bar while they still begin on the screen: 603 points at 80 each
  // give 8 rows, the last running past the bottom edge.
  for (int i = 0; i * kRowHeight < kScreen.height - 64; ++i)
    rows.push_back({TextLayout(title(i), t), TextLayout("播放 " + std::to_string(1234 * (i + 1)) +
                                                            " · 03:2" + std::to_string(i % 10),
                                                        s)});
  return rows;
}

void drawScreen(GraphicsContext& ctx, const std::vector<Row>& rows, const Image& thumb,
                const Image& btn) {
  // Covers the whole screen, so a context reused between frames shows nothing of the previous one.
  ctx.fillRect({{0, 0}, kScreen}, Color::whiteColor());
  ctx.save();
  ctx.clipToRect({0, 0, kScreen.width, 64});
  ctx.drawLinearGradient({Color::rgb(254, 126, 0), Color::rgb(250, 80, 0)}, {}, {0, 0}, {0, 64});
  ctx.restore();
  ctx.drawImage(btn, {300, 28, 60, 28});
  for (size_t i = 0; i < rows.size(); ++i) {
    double y = 64 + i * kRowHeight;
    ctx.save();
    ctx.translate(0, y);
    // The inner save confines the rounded clip to the thumbnail. Without its restore the texts at
    // x = 140 would be cut away, as the clip ends at x = 130.
    ctx.save();
    ctx.clipToPath(Path::roundedRect({10, 8, 120, 64}, 4));
    // At scale 2 this is 240 × 128 pixels, so the 240 × 135 picture keeps its width and is
    // squeezed only in height.
    ctx.drawImage(thumb, {10, 8, 120, 64});
    ctx.restore();
    ctx.drawText(rows[i].title, {140, 8});
    ctx.drawText(rows[i].subtitle, {140, 54});
    // Half a point is one pixel at scale 2, on the row's last pixel line.
    ctx.fillRect({10, kRowHeight - 0.5, kScreen.width - 10, 0.5}, Color::rgb(224, 224, 224));
    ctx.restore();
  }
}

void BM_DrawScreenWithCachedLayouts(benchmark::State& state) {
  auto thumb = thumbnail();
  auto btn = button();
  auto rows = makeRows();
  auto ctx = GraphicsContext::bitmap(kScreen, kScale, true);
  for (auto _ : state) {
    drawScreen(*ctx, rows, *thumb, *btn);
    benchmark::DoNotOptimize(ctx->native());
  }
}
BENCHMARK(BM_DrawScreenWithCachedLayouts)->Unit(benchmark::kMillisecond);

void BM_LayOutAndDrawScreen(benchmark::State& state) {
  auto thumb = thumbnail();
  auto btn = button();
  auto ctx = GraphicsContext::bitmap(kScreen, kScale, true);
  for (auto _ : state) {
    auto rows = makeRows();
    drawScreen(*ctx, rows, *thumb, *btn);
    benchmark::DoNotOptimize(ctx->native());
  }
}
BENCHMARK(BM_LayOutAndDrawScreen)->Unit(benchmark::kMillisecond);

void BM_LayOutTitle(benchmark::State& state) {
  TextLayoutOptions t;
  t.maxWidth = 215;
  t.numberOfLines = 2;
  t.lineBreakMode = LineBreakMode::TruncateTail;
  t.font = Font::systemFont(15);
  int i = 0;
  for (auto _ : state) {
    // Cycles through 50 titles that differ in their number; building the string is timed as well.
    TextLayout layout(title(i++ % 50), t);
    benchmark::DoNotOptimize(layout.size());
  }
}
BENCHMARK(BM_LayOutTitle)->Unit(benchmark::kMicrosecond);

void BM_DecodePng(benchmark::State& state) {
  auto png = thumbnail()->pngData();
  for (auto _ : state) benchmark::DoNotOptimize(Image::fromData(png));
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMicrosecond);

void BM_DecodeJpeg(benchmark::State& state) {
  auto jpeg = thumbnail()->jpegData(0.8);
  for (auto _ : state) benchmark::DoNotOptimize(Image::fromData(jpeg));
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMicrosecond);

// A web page's frame as the web view takes it from the engine, a full screen at scale 2
// (750 × 1334): pixels with alpha, and opaque ones whose alpha byte means nothing. One pass over
// the frame: about what a plain copy of its 4 MB costs.
void BM_WebFrameToImage(benchmark::State& state) {
  const int w = int(kScreen.width * kScale), h = int(kScreen.height * kScale);
  // The opaque case has zero alpha bytes with colour still set, so reading them as real alpha
  // would make the frame transparent.
  std::vector<uint32_t> frame(size_t(w) * size_t(h), state.range(0) ? 0x00336699u : 0xff336699u);
  const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
  for (auto _ : state)
    benchmark::DoNotOptimize(state.range(0) ? Image::fromOpaquePixels(w, h, bytes, w * 4, kScale)
                                            : Image::fromPixels(w, h, bytes, w * 4, kScale));
  // Each iteration counts 750 × 1334 × 4 = 4,002,000 bytes, widened to 64 bits before multiplying
  // so that long runs don't overflow.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size() * 4));
}
BENCHMARK(BM_WebFrameToImage)->ArgName("opaque")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
