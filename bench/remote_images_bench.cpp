// A page of JPEG posters decoded for their cells, as the remote image loader decodes them
// (Image::decodeRaster, through Image::fromDataScaledDown: libjpeg's DCT scaling to the nearest
// scale at or above the cell, then an area reduction as the rows come), next to the floor: a plain libjpeg-turbo decode at the same
// DCT scale into a buffer and an area reduction of it to the same size. Also, for comparison,
// the way pictures were reduced before: the DCT-scaled picture drawn smaller by Cairo.
//
// The posters are photographs of the bundle (resources/images/gameBluerImage, 390 x 750) made
// poster-sized (1080 x 1920 and 1440 x 2560) with a grain of noise, so that their entropy coding
// costs what a camera's does, and encoded at quality 85 (4:2:0), baseline and progressive.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cairo.h>
#include <jpeglib.h>

#include "kit/core/FileManager.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "tests/kit/render/SolidPictures.h"

namespace {

using kit::Image;

struct Poster {
  std::vector<uint8_t> jpeg;
  unsigned width, height;
};

// The page: eight posters of each size and kind.
const std::vector<Poster>& posters() {
  static const std::vector<Poster> made = [] {
    std::vector<Poster> out;
    uint32_t noise = 1;
    for (int i = 0; i < 16; ++i) {
      const std::string path = std::string(VRV_RESOURCES_DIR) + "/images/gameBluerImage/detail_bg0" +
                               std::to_string(i % 5 + 1) + ".jpg";
      auto photo = Image::fromFile(path);
      if (!photo) continue;
      const bool large = i % 4 >= 2;
      const unsigned w = large ? 1440 : 1080, h = large ? 2560 : 1920;
      auto context = kit::GraphicsContext::bitmap({double(w), double(h)}, 1);
      context->drawImage(*photo, {0, 0, double(w), double(h)});
      auto big = context->makeImage();
      std::vector<uint8_t> rgb(size_t(w) * h * 3);
      for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
          const kit::Color c = big->pixel(int(x), int(y));
          const double v[3] = {c.r, c.g, c.b};
          for (int k = 0; k < 3; ++k) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 28) - 8;
            rgb[(size_t(y) * w + x) * 3 + k] = uint8_t(std::clamp(int(v[k] * 255) + grain, 0, 255));
          }
        }
      out.push_back({kit::testing::jpegOfRows(w, h, 3, i % 2 == 1, 85,
                                              [&](uint32_t y, unsigned char* row) {
                                                std::memcpy(row, rgb.data() + size_t(y) * w * 3,
                                                            size_t(w) * 3);
                                              }),
                     w, h});
    }
    return out;
  }();
  return made;
}

// A cell of the two-column grids at 2 pixels a point: 370 pixels wide, covered.
constexpr double kCell = 370;

// The target that covers a kCell-wide cell of the poster's aspect.
void targetOf(const Poster& p, unsigned& tw, unsigned& th) {
  const double k = kCell / p.width;
  tw = unsigned(std::lround(p.width * k));
  th = unsigned(std::lround(p.height * k));
}

struct Jump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg-turbo at the smallest DCT scale at or above the target, into BGRX rows of a buffer.
bool decodeScaled(const Poster& p, unsigned tw, unsigned th, std::vector<uint8_t>& pixels,
                  unsigned& w, unsigned& h) {
  jpeg_decompress_struct cinfo;
  Jump err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Jump*>(c->err)->jump, 1); };
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, p.jpeg.data(), p.jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGRX;
  cinfo.scale_denom = 8;
  for (unsigned num = 1; num <= 8; ++num) {
    cinfo.scale_num = num;
    jpeg_calc_output_dimensions(&cinfo);
    if (cinfo.output_width >= tw && cinfo.output_height >= th) break;
  }
  jpeg_start_decompress(&cinfo);
  w = cinfo.output_width, h = cinfo.output_height;
  pixels.resize(size_t(w) * h * 4);
  while (cinfo.output_scanline < h) {
    JSAMPROW row = pixels.data() + size_t(cinfo.output_scanline) * w * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Decodes every poster of the page at the DCT scale for its cell and hands it to
// reduce(pixels, w, h, tw, th).
template <class Reduce>
void eachPosterScaled(benchmark::State& state, Reduce reduce) {
  std::vector<uint8_t> pixels;
  for (const Poster& p : posters()) {
    unsigned tw, th, w, h;
    targetOf(p, tw, th);
    if (!decodeScaled(p, tw, th, pixels, w, h)) state.SkipWithError("decode");
    reduce(pixels, w, h, tw, th);
  }
}

// The floor: the DCT-scaled picture, then a separable area mean (fractional weights) to the
// target, in floating point, as plainly as it can be written.
void BM_PosterPageFloor(benchmark::State& state) {
  posters();
  std::vector<uint8_t> out;
  std::vector<float> rows;
  for (auto _ : state)
    eachPosterScaled(state, [&](const std::vector<uint8_t>& pixels, unsigned w, unsigned h,
                                unsigned tw, unsigned th) {
      // Horizontal pass into rows of tw, then vertical into th.
      rows.assign(size_t(tw) * h * 3, 0);
      const double sx = double(w) / tw, sy = double(h) / th;
      for (unsigned y = 0; y < h; ++y)
        for (unsigned ox = 0; ox < tw; ++ox) {
          const double x0 = ox * sx, x1 = x0 + sx;
          float sum[3] = {0, 0, 0};
          for (unsigned x = unsigned(x0); x < std::min(w, unsigned(std::ceil(x1))); ++x) {
            const float k = float((std::min(x + 1.0, x1) - std::max(double(x), x0)) / sx);
            const uint8_t* s = pixels.data() + (size_t(y) * w + x) * 4;
            for (int c = 0; c < 3; ++c) sum[c] += k * s[c];
          }
          std::memcpy(&rows[(size_t(y) * tw + ox) * 3], sum, sizeof sum);
        }
      out.assign(size_t(tw) * th * 4, 0);
      for (unsigned oy = 0; oy < th; ++oy) {
        const double y0 = oy * sy, y1 = y0 + sy;
        for (unsigned y = unsigned(y0); y < std::min(h, unsigned(std::ceil(y1))); ++y) {
          const float k = float((std::min(y + 1.0, y1) - std::max(double(y), y0)) / sy);
          for (unsigned ox = 0; ox < tw; ++ox)
            for (int c = 0; c < 3; ++c)
              out[(size_t(oy) * tw + ox) * 4 + c] = uint8_t(std::min(
                  255.0f, out[(size_t(oy) * tw + ox) * 4 + c] + k * rows[(size_t(y) * tw + ox) * 3 + c]));
        }
      }
      benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(BM_PosterPageFloor)->Unit(benchmark::kMillisecond);

// The app's decoding of the same page for the same cells, through the scaled-down decoding that
// Image::decodeRaster runs for the loader (the same call in builds before it, for comparison).
void BM_PosterPageApp(benchmark::State& state) {
  posters();
  for (auto _ : state)
    for (const Poster& p : posters()) {
      const double side = kCell * std::max(1.0, double(p.height) / p.width);
      auto image = Image::fromDataScaledDown(p.jpeg, {side, side}, kit::DownscaleMode::AspectFit);
      if (!image) state.SkipWithError("decode");
      benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(BM_PosterPageApp)->Unit(benchmark::kMillisecond);

// The way before: the DCT-scaled picture in a surface of its own, drawn smaller by Cairo.
void BM_PosterPageCairoReduction(benchmark::State& state) {
  posters();
  for (auto _ : state)
    eachPosterScaled(state, [&](std::vector<uint8_t>& pixels, unsigned w, unsigned h, unsigned tw,
                                unsigned th) {
      cairo_surface_t* source = cairo_image_surface_create_for_data(
          pixels.data(), CAIRO_FORMAT_RGB24, int(w), int(h), int(w * 4));
      cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(tw), int(th));
      cairo_t* cr = cairo_create(target);
      cairo_scale(cr, double(tw) / w, double(th) / h);
      cairo_set_source_surface(cr, source, 0, 0);
      cairo_paint(cr);
      cairo_destroy(cr);
      cairo_surface_flush(target);
      benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
      cairo_surface_destroy(target);
      cairo_surface_destroy(source);
    });
}
BENCHMARK(BM_PosterPageCairoReduction)->Unit(benchmark::kMillisecond);

}  // namespace
