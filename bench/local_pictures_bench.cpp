// The worst file the user's avatar copy may be (RQPathTool::headImage: 64 kB, 512 x 512 pixels,
// one scan) decoded on the main thread for the header's button, 72 points at 3 pixels a point:
// a JPEG of noise at the best quality that fits the bytes, and a PNG of noise in as many rows as
// fit them (the rest one colour). Both must stay well under a frame (16 ms).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kit/core/FileManager.h"
#include "kit/render/Image.h"
#include "kit/testing/TempDir.h"

namespace {

using kit::Image;

constexpr kit::LocalPictureBounds kHeadBounds{64 * 1024, 512 * 512, 0};
constexpr int kSide = 512;
constexpr kit::Size kButton{216, 216};

// A kSide-square picture whose first `noisyRows` rows are noise, the rest mid grey.
std::shared_ptr<Image> noise(int noisyRows) {
  std::vector<uint8_t> argb(size_t(kSide) * kSide * 4, 0x80);
  std::mt19937 random(7);
  for (size_t i = 0; i < size_t(noisyRows) * kSide * 4; ++i) argb[i] = uint8_t(random());
  for (size_t i = 3; i < argb.size(); i += 4) argb[i] = 0xFF;
  return Image::fromPixels(kSide, kSide, argb.data(), kSide * 4);
}

std::vector<uint8_t> worstJpeg() {
  auto picture = noise(kSide);
  for (double q = 0.95; q > 0; q -= 0.05)
    if (auto bytes = picture->jpegData(q); bytes.size() <= kHeadBounds.maxBytes) return bytes;
  return {};
}

std::vector<uint8_t> worstPng() {
  std::vector<uint8_t> best;
  for (int rows = 0; rows <= kSide; rows += 4) {
    auto bytes = noise(rows)->pngData();
    if (bytes.size() > kHeadBounds.maxBytes) break;
    best = std::move(bytes);
  }
  return best;
}

void decodeFile(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  kit::testing::TempDir dir("vrv-local-pictures-bench");
  const std::string path = dir.path() + "/head.jpg";
  if (bytes.empty() || !kit::FileManager::writeFileAtomically(path, bytes)) {
    state.SkipWithError("no file");
    return;
  }
  state.counters["kB"] = double(bytes.size()) / 1024;
  for (auto _ : state) {
    auto picture =
        Image::decodeRasterFile(path, kButton, kit::DownscaleMode::AspectFill, kHeadBounds);
    if (!picture.image) state.SkipWithError("decode");
    benchmark::DoNotOptimize(picture.image.get());
  }
}

void BM_HeadImageWorstJpeg(benchmark::State& state) { decodeFile(state, worstJpeg()); }
BENCHMARK(BM_HeadImageWorstJpeg)->Unit(benchmark::kMillisecond);

void BM_HeadImageWorstPng(benchmark::State& state) { decodeFile(state, worstPng()); }
BENCHMARK(BM_HeadImageWorstPng)->Unit(benchmark::kMillisecond);

}  // namespace
