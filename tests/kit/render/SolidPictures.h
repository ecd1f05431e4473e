#pragma once

// Pictures of one colour written row by row (PNG with libpng, JPEG with libjpeg): one of many
// megapixels costs a row of memory to make, and a PNG compresses to a few kilobytes.

// jpeglib.h needs size_t and FILE declared first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "kit/core/FileManager.h"
#include "kit/testing/TempDir.h"

namespace kit::testing {

enum class PngKind {
  Palette1,     // a one-colour palette at 1 bit a pixel, its alpha in a tRNS chunk
  Rgb8,         // 8-bit RGB
  GreyAlpha16,  // 16-bit grey and alpha (the grey is the red of the colour)
};

// Has libpng write what it encodes with `png` at the end of `out`.
inline void writePngInto(png_structp png, std::vector<uint8_t>& out) {
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
      },
      nullptr);
}

// A `width` × `height` PNG of `kind` filled with the colour r, g, b (0..255) at alpha a (Rgb8
// ignores it), interlaced (Adam7) when asked. Empty when libpng fails.
inline std::vector<uint8_t> solidPng(uint32_t width, uint32_t height, PngKind kind, uint8_t r,
                                     uint8_t g, uint8_t b, uint8_t a = 255,
                                     bool interlaced = false) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return out;
  }
  std::vector<uint8_t> row;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  writePngInto(png, out);
  const int interlace = interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
  switch (kind) {
    case PngKind::Palette1: {
      png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_PALETTE, interlace,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_color palette[1] = {{r, g, b}};
      png_set_PLTE(png, info, palette, 1);
      png_byte alpha[1] = {a};
      if (a != 255) png_set_tRNS(png, info, alpha, 1, nullptr);
      row.assign((width + 7) / 8, 0);
      break;
    }
    case PngKind::Rgb8:
      png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, interlace,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      row.resize(size_t(width) * 3);
      for (size_t x = 0; x < width; ++x) row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
      break;
    case PngKind::GreyAlpha16:
      png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_GRAY_ALPHA, interlace,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      row.resize(size_t(width) * 4);
      for (size_t x = 0; x < width; ++x)
        row[x * 4] = row[x * 4 + 1] = r, row[x * 4 + 2] = row[x * 4 + 3] = a;
      break;
  }
  // Every row but the first is then all zeros, which deflate makes next to nothing of.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A `width` × `height` 8-bit RGB PNG of four quadrants, red, green (top right), blue (bottom
// left) and white, interlaced (Adam7) when asked.
inline std::vector<uint8_t> quadrantPng(uint32_t width, uint32_t height, bool interlaced) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return out;
  }
  std::vector<uint8_t> top(size_t(width) * 3), bottom(size_t(width) * 3);
  for (size_t x = 0; x < width; ++x) {
    const bool right = x >= width / 2;
    const uint8_t t[3] = {uint8_t(right ? 0 : 255), uint8_t(right ? 255 : 0), 0};
    const uint8_t b[3] = {uint8_t(right ? 255 : 0), uint8_t(right ? 255 : 0), 255};
    for (int c = 0; c < 3; ++c) top[x * 3 + c] = t[c], bottom[x * 3 + c] = b[c];
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  writePngInto(png, out);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < height; ++y)
      png_write_row(png, (y < height / 2 ? top : bottom).data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// How a JPEG of jpegOfRows is coded beyond its kind: its chroma at full resolution (4:4:4)
// rather than halved both ways (4:2:0), and, for a progressive one, a scan script of its own
// rather than libjpeg's progression (a script of whole scans makes a baseline JPEG of several
// scans).
struct JpegCoding {
  bool fullChroma = false;
  std::vector<jpeg_scan_info> scans;
  int restartRows = 0;  // rows of MCUs between restart markers; 0: none
  // Each component's sampling factors (horizontal, vertical), when given: libjpeg's else.
  std::vector<std::pair<int, int>> sampling;

  // Copies with one more thing said, to be chained: JpegCoding().fullChromaToo().scansToo(s).
  JpegCoding fullChromaToo() const {
    JpegCoding c = *this;
    c.fullChroma = true;
    return c;
  }
  JpegCoding scansToo(std::vector<jpeg_scan_info> script) const {
    JpegCoding c = *this;
    c.scans = std::move(script);
    return c;
  }
  JpegCoding restartRowsToo(int rows) const {
    JpegCoding c = *this;
    c.restartRows = rows;
    return c;
  }
  JpegCoding samplingToo(std::vector<std::pair<int, int>> factors) const {
    JpegCoding c = *this;
    c.sampling = std::move(factors);
    return c;
  }
};

// A `width` × `height` JPEG of `components` (3: RGB, 1: grey, 4: CMYK) at `quality` (0..100),
// baseline or progressive, coded as `coding` says, its rows filled by fill(y, row) (width ×
// components samples).
template <class Fill>
std::vector<uint8_t> jpegOfRows(uint32_t width, uint32_t height, int components, bool progressive,
                                int quality, const JpegCoding& coding, Fill fill) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space =
      components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (coding.fullChroma) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
  cinfo.restart_in_rows = coding.restartRows;
  for (size_t i = 0; i < coding.sampling.size() && i < size_t(components); ++i) {
    cinfo.comp_info[i].h_samp_factor = coding.sampling[i].first;
    cinfo.comp_info[i].v_samp_factor = coding.sampling[i].second;
  }
  if (progressive && coding.scans.empty()) jpeg_simple_progression(&cinfo);
  if (!coding.scans.empty()) {
    cinfo.scan_info = coding.scans.data();
    cinfo.num_scans = int(coding.scans.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(size_t(width) * components);
  while (cinfo.next_scanline < cinfo.image_height) {
    fill(cinfo.next_scanline, row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

template <class Fill>
std::vector<uint8_t> jpegOfRows(uint32_t width, uint32_t height, int components, bool progressive,
                                int quality, Fill fill) {
  return jpegOfRows(width, height, components, progressive, quality, JpegCoding{}, fill);
}

// The scan script of an encoder that searches for the smallest file: the DC of every component
// at reduced precision, each component's low and high frequencies apart, every one refined bit
// by bit, the first component to three bits, the others to two (15 scans for a colour picture).
inline std::vector<jpeg_scan_info> searchedJpegScript(int components) {
  std::vector<jpeg_scan_info> scans;
  scans.push_back({components, {0, 1, 2, 3}, 0, 0, 0, 1});
  for (int c = 0; c < components; ++c) {
    const int bits = c == 0 ? 3 : 2;
    scans.push_back({1, {c, 0, 0, 0}, 1, 8, 0, bits});
    scans.push_back({1, {c, 0, 0, 0}, 9, 63, 0, bits});
    for (int bit = bits; bit > 0; --bit) scans.push_back({1, {c, 0, 0, 0}, 1, 63, bit, bit - 1});
  }
  scans.push_back({components, {0, 1, 2, 3}, 0, 0, 1, 0});
  return scans;
}

// `jpeg` with its frame header (baseline or progressive) stating `width` × `height` pixels
// instead of its own: a few bytes of data for a picture of any size.
inline std::vector<uint8_t> jpegStating(std::vector<uint8_t> jpeg, int width, int height) {
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = uint8_t(height >> 8), jpeg[i + 6] = uint8_t(height);
      jpeg[i + 7] = uint8_t(width >> 8), jpeg[i + 8] = uint8_t(width);
      break;
    }
  return jpeg;
}

// A `width` × `height` JPEG of the colour r, g, b, baseline or progressive.
inline std::vector<uint8_t> solidJpeg(uint32_t width, uint32_t height, bool progressive, uint8_t r,
                                      uint8_t g, uint8_t b) {
  return jpegOfRows(width, height, 3, progressive, 90, [&](uint32_t, unsigned char* row) {
    for (size_t x = 0; x < width; ++x) row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
  });
}

// A `width` × `height` JPEG of one colour (30, 90, 200 in RGB; grey 30; CMYK 30, 90, 200, 40),
// of `components` (1, 3 or 4), coded as `coding` says.
inline std::vector<uint8_t> solidJpegCoded(uint32_t width, uint32_t height, int components,
                                           bool progressive, const JpegCoding& coding) {
  const uint8_t colour[4] = {30, 90, 200, 40};
  return jpegOfRows(width, height, components, progressive, 90, coding,
                    [&](uint32_t, unsigned char* row) {
                      for (size_t x = 0; x < width; ++x)
                        for (int c = 0; c < components; ++c)
                          row[x * size_t(components) + size_t(c)] = colour[c];
                    });
}

// A `width` × `height` JPEG of noise (every pixel of its own colour), baseline or progressive:
// expensive to decode as photos are, unlike a picture of one colour.
inline std::vector<uint8_t> noiseJpeg(uint32_t width, uint32_t height, bool progressive) {
  uint32_t state = 12345;
  return jpegOfRows(width, height, 3, progressive, 90, [&](uint32_t, unsigned char* row) {
    for (size_t i = 0; i < size_t(width) * 3; ++i) {
      state = state * 1664525u + 1013904223u;
      row[i] = static_cast<unsigned char>(state >> 24);
    }
  });
}

// The file of a progressive JPEG of 4096 × 4096 pixels of noise (seconds of a decoder's work),
// made once by a test whose death tests decode it: the test writes it into `dir` and names it in
// the environment `variable`, where the processes its death tests start find it instead of
// making it again. The test unsets `variable` once it is done.
inline std::string noiseJpegForDeathTests(const char* variable, std::unique_ptr<TempDir>& dir) {
  if (const char* inherited = std::getenv(variable)) return inherited;
  dir = std::make_unique<TempDir>();
  const std::string path = dir->path() + "/noise.jpg";
  if (!FileManager::writeFileAtomically(path, noiseJpeg(4096, 4096, true))) return "";
  ::setenv(variable, path.c_str(), 1);
  return path;
}

// A progressive JPEG followed by `copies` more of one of its scans, each with no data: libjpeg
// passes over the coefficients of the whole picture for every scan, so that a file of some
// thousands of them takes a worker for minutes.
inline std::vector<uint8_t> withRepeatedScan(const std::vector<uint8_t>& jpeg, int copies) {
  // The last scan: its header from its SOS marker to the data, then copies before the EOI.
  size_t sos = 0;
  for (size_t i = 2; i + 3 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
  if (sos == 0 || jpeg.size() < 2) return {};
  const size_t header = 2 + (size_t(jpeg[sos + 2]) << 8 | jpeg[sos + 3]);
  std::vector<uint8_t> out(jpeg.begin(), jpeg.end() - 2);
  for (int i = 0; i < copies; ++i) {
    out.insert(out.end(), jpeg.begin() + long(sos), jpeg.begin() + long(sos + header));
    out.insert(out.end(), 4, 0);
  }
  out.push_back(0xFF), out.push_back(0xD9);
  return out;
}

// Bits of a deflate stream, least significant first; Huffman codes go most significant first.
struct DeflateBits {
  std::vector<uint8_t> bytes;
  uint32_t pending = 0;
  int count = 0;

  void put(uint32_t value, int bits) {
    pending |= value << count;
    count += bits;
    for (; count >= 8; count -= 8, pending >>= 8) bytes.push_back(uint8_t(pending));
  }
  void code(uint32_t value, int bits) {
    uint32_t reversed = 0;
    for (int i = 0; i < bits; ++i) reversed |= ((value >> i) & 1u) << (bits - 1 - i);
    put(reversed, bits);
  }
  // A literal byte in the fixed Huffman code.
  void literal(uint8_t byte) {
    if (byte < 144)
      code(0x30u + byte, 8);
    else
      code(0x190u + byte - 144, 9);
  }
};

// A `width` × `height` PNG of 8-bit RGBA pixels, interlaced (Adam7) when asked, whose
// compressed data (a zlib stream) is `data`, in IDAT chunks of 64 kB. Empty when libpng fails.
inline std::vector<uint8_t> pngOfData(uint32_t width, uint32_t height, bool interlaced,
                                      const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  writePngInto(png, out);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const auto* idat = reinterpret_cast<png_const_bytep>("IDAT");
  for (size_t at = 0; at < data.size(); at += 65536)
    png_write_chunk(png, idat, data.data() + at, std::min<size_t>(65536, data.size() - at));
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A `width` × `height` PNG of 8-bit RGBA pixels of the colour (30, 90, 200), interlaced (Adam7)
// when asked, whose compressed data goes on past its rows: `runs` copies of 258 zero bytes,
// each in 13 bits of the file (258 MB from 1.6 MB for a million runs), then the end of the
// data.
inline std::vector<uint8_t> pngWithDataPastItsRows(uint32_t width, uint32_t height, bool interlaced,
                                            uint32_t runs) {
  std::vector<uint8_t> raw;
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const uint32_t columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
    const uint32_t rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
    if (columns == 0) continue;
    for (uint32_t y = 0; y < rows; ++y) {
      raw.push_back(0);  // no filter
      for (uint32_t x = 0; x < columns; ++x) raw.insert(raw.end(), {30, 90, 200, 255});
    }
  }
  // One block in the fixed code: the rows, a zero, then copies of it (length 258, distance 1).
  DeflateBits deflate;
  deflate.bytes = {0x78, 0x01};
  deflate.put(1, 1);  // the last block
  deflate.put(1, 2);  // in the fixed code
  for (uint8_t byte : raw) deflate.literal(byte);
  deflate.literal(0);
  for (uint32_t i = 0; i < runs; ++i) {
    deflate.code(0xC5, 8);  // length 258
    deflate.code(0, 5);     // distance 1
  }
  deflate.code(0, 7);  // the end of the block
  if (deflate.count > 0) deflate.put(0, 8 - deflate.count);
  uint64_t a = 1, b = 0;
  for (uint8_t byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
  b = (b + a * (uint64_t(runs) * 258 + 1)) % 65521;
  const uint32_t adler = uint32_t(b << 16 | a);
  for (int shift = 24; shift >= 0; shift -= 8) deflate.bytes.push_back(uint8_t(adler >> shift));
  return pngOfData(width, height, interlaced, deflate.bytes);
}

}  // namespace kit::testing
