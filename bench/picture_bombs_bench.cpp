// Hostile posters decoded as the remote image loader decodes them (Image::decodeRaster, at the
// loader's bound of 4096 x 4096 pixels, for a cell 370 pixels wide), each next to the sound
// picture of its size it imitates: the CPU time each costs, and a page of twelve of them, which
// must stay well under 2 s in all.
//
// - scan bombs: a progressive picture followed by empty copies of its last scan, 3000 of them
//   (each scan goes over every block of its component however few bytes it holds) or 90 (under
//   the count of scans any encoder writes), at 4096 x 4096 and 8192 x 2048;
// - a decompression bomb: a progressive picture stating 4096 x 4096 pixels in a few hundred
//   bytes, whose coefficients libjpeg would make whole (100 MB) before its first scan;
// - a JPEG of 4096 x 4096 stated in a few bytes whose EXIF thumbnail, a progressive JPEG,
//   states 32768 x 32768 pixels;
// - a PNG of 1 x 1 pixel whose compressed data goes on past its row for 2 GB once inflated.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/render/Image.h"
#include "kit/testing/ExifJpeg.h"
#include "tests/kit/render/SolidPictures.h"

namespace {

using kit::Image;
using Bytes = std::vector<uint8_t>;

constexpr double kPosterPixels = 16.0 * 1024 * 1024;
constexpr kit::Size kCell{370, 370};

const Bytes& progressive(uint32_t width, uint32_t height) {
  static Bytes square, wide;
  Bytes& made = width == height ? square : wide;
  if (made.empty()) made = kit::testing::solidJpeg(width, height, true, 30, 90, 200);
  return made;
}

const Bytes& scanBomb(uint32_t width, uint32_t height, int copies) {
  static std::map<std::string, Bytes> made;
  const std::string key =
      std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(copies);
  Bytes& bytes = made[key];
  if (bytes.empty()) bytes = kit::testing::withRepeatedScan(progressive(width, height), copies);
  return bytes;
}

const Bytes& decompressionBomb() {
  static const Bytes made = kit::testing::jpegStating(
      kit::testing::solidJpeg(64, 64, true, 30, 90, 200), 4096, 4096);
  return made;
}

const Bytes& thumbnailBomb() {
  static const Bytes made = kit::testing::withExif(
      kit::testing::jpegStating(kit::testing::solidJpeg(16, 16, false, 30, 90, 200), 4096, 4096),
      {1,
       kit::testing::jpegStating(kit::testing::solidJpeg(16, 16, true, 200, 30, 30), 32768,
                                 32768),
       false,
       {}});
  return made;
}

const Bytes& pngBomb() {
  static const Bytes made = kit::testing::pngWithDataPastItsRows(1, 1, false, 8u << 20);
  return made;
}

// Decodes `bytes` for a cell; the counter `pictures` says how many decodings gave a picture.
void decodeEach(benchmark::State& state, const Bytes& bytes) {
  state.counters["kB"] = double(bytes.size()) / 1024;
  double pictures = 0;
  for (auto _ : state) {
    const kit::DecodedPicture picture = Image::decodeRaster(
        bytes.data(), bytes.size(), kCell, kit::DownscaleMode::AspectFit, kPosterPixels);
    pictures += picture.image ? 1 : 0;
    benchmark::DoNotOptimize(picture.image.get());
  }
  state.counters["pictures"] = benchmark::Counter(pictures, benchmark::Counter::kAvgIterations);
}

void BM_SoundProgressive4096(benchmark::State& state) {
  decodeEach(state, progressive(4096, 4096));
}
BENCHMARK(BM_SoundProgressive4096)->Unit(benchmark::kMillisecond);

void BM_ScanBomb4096With3000Scans(benchmark::State& state) {
  decodeEach(state, scanBomb(4096, 4096, 3000));
}
BENCHMARK(BM_ScanBomb4096With3000Scans)->Unit(benchmark::kMillisecond);

void BM_ScanBomb4096With90Scans(benchmark::State& state) {
  decodeEach(state, scanBomb(4096, 4096, 90));
}
BENCHMARK(BM_ScanBomb4096With90Scans)->Unit(benchmark::kMillisecond);

// As many empty scans as the bound on a JPEG's work lets through (16 passes over its blocks):
// the most a scan bomb of this size can cost, next to the sound picture's cost.
void BM_ScanBomb4096AtTheBound(benchmark::State& state) {
  decodeEach(state, scanBomb(4096, 4096, 16));
}
BENCHMARK(BM_ScanBomb4096AtTheBound)->Unit(benchmark::kMillisecond);

void BM_SoundProgressive8192x2048(benchmark::State& state) {
  decodeEach(state, progressive(8192, 2048));
}
BENCHMARK(BM_SoundProgressive8192x2048)->Unit(benchmark::kMillisecond);

void BM_ScanBomb8192x2048With3000Scans(benchmark::State& state) {
  decodeEach(state, scanBomb(8192, 2048, 3000));
}
BENCHMARK(BM_ScanBomb8192x2048With3000Scans)->Unit(benchmark::kMillisecond);

void BM_DecompressionBomb4096(benchmark::State& state) {
  decodeEach(state, decompressionBomb());
}
BENCHMARK(BM_DecompressionBomb4096)->Unit(benchmark::kMillisecond);

void BM_ThumbnailBomb32768(benchmark::State& state) {
  decodeEach(state, thumbnailBomb());
}
BENCHMARK(BM_ThumbnailBomb32768)->Unit(benchmark::kMillisecond);

void BM_PngBomb2GB(benchmark::State& state) {
  decodeEach(state, pngBomb());
}
BENCHMARK(BM_PngBomb2GB)->Unit(benchmark::kMillisecond);

// A page of twelve posters, each a bomb of another kind in turn.
void BM_PageOfTwelveBombs(benchmark::State& state) {
  const Bytes* page[] = {&scanBomb(4096, 4096, 3000), &scanBomb(4096, 4096, 90),
                         &scanBomb(8192, 2048, 3000), &decompressionBomb(),
                         &thumbnailBomb(),            &pngBomb()};
  for (auto _ : state)
    for (int i = 0; i < 12; ++i) {
      const Bytes& bytes = *page[size_t(i) % std::size(page)];
      const kit::DecodedPicture picture = Image::decodeRaster(
          bytes.data(), bytes.size(), kCell, kit::DownscaleMode::AspectFit, kPosterPixels);
      benchmark::DoNotOptimize(picture.image.get());
    }
}
BENCHMARK(BM_PageOfTwelveBombs)->Unit(benchmark::kMillisecond);

}  // namespace
