#pragma once

// Picture files as long as honest ones get (pixels of noise stored uncompressed, metadata of
// megabytes) and files far longer than their pixels (a pixel followed by megabytes), for the
// bound a picture's header sets on its file.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "render/SolidPictures.h"

namespace kit::testing {

inline std::vector<uint8_t> noiseBytes(size_t count, uint64_t seed = 99) {
  std::vector<uint8_t> bytes(count + 8);
  for (size_t at = 0; at < count; at += 8) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    const uint64_t word = seed ^ (seed >> 29);
    std::memcpy(bytes.data() + at, &word, 8);
  }
  bytes.resize(count);
  return bytes;
}

// `raw` in a zlib stream of deflate's stored blocks (nothing compressed).
inline std::vector<uint8_t> storedZlib(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out = {0x78, 0x01};
  out.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
  size_t at = 0;
  do {
    const size_t length = std::min<size_t>(65535, raw.size() - at);
    out.push_back(at + length == raw.size() ? 1 : 0);
    out.insert(out.end(), {uint8_t(length), uint8_t(length >> 8), uint8_t(~length),
                           uint8_t(~length >> 8)});
    out.insert(out.end(), raw.begin() + long(at), raw.begin() + long(at + length));
    at += length;
  } while (at < raw.size());
  uint64_t a = 1, b = 0;
  for (size_t start = 0; start < raw.size(); start += 4096) {  // no overflow before the modulo
    for (size_t i = start; i < std::min(raw.size(), start + 4096); ++i) a += raw[i], b += a;
    a %= 65521, b %= 65521;
  }
  const uint32_t adler = uint32_t(b << 16 | a);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(adler >> shift));
  return out;
}

// `data` as a PNG chunk of `type` at the end of `out`.
inline void appendPngChunk(std::vector<uint8_t>& out, const char* type,
                           const std::vector<uint8_t>& data) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  const auto bigEndian = [&](uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
  };
  bigEndian(uint32_t(data.size()));
  const size_t checked = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = checked; i < out.size(); ++i) crc = table[(crc ^ out[i]) & 0xFF] ^ (crc >> 8);
  bigEndian(crc ^ 0xFFFFFFFFu);
}

// A `width` × `height` PNG of noise of `colorType` (PNG_COLOR_TYPE_*) at `depth` bits a sample,
// interlaced (Adam7) when asked, its rows unfiltered and stored uncompressed: as long as an
// encoder makes such a picture. With `iccBytes`, an iCCP chunk that long follows its header.
inline std::vector<uint8_t> storedNoisePng(uint32_t width, uint32_t height, int colorType,
                                           int depth, bool interlaced, size_t iccBytes = 0) {
  const int channels = colorType == PNG_COLOR_TYPE_RGB         ? 3
                       : colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                       : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                : 1;
  std::vector<uint8_t> raw;
  uint64_t seed = 99;
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const uint32_t columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
    const uint32_t rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
    if (columns == 0) continue;
    const size_t rowBytes = (size_t(columns) * channels * depth + 7) / 8;
    for (uint32_t y = 0; y < rows; ++y) {
      raw.push_back(0);  // no filter
      const std::vector<uint8_t> row = noiseBytes(rowBytes, ++seed);
      raw.insert(raw.end(), row.begin(), row.end());
    }
  }
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  appendPngChunk(out, "IHDR",
                 {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width),
                  uint8_t(height >> 24), uint8_t(height >> 16), uint8_t(height >> 8),
                  uint8_t(height), uint8_t(depth), uint8_t(colorType), 0, 0,
                  uint8_t(interlaced ? 1 : 0)});
  if (iccBytes > 0) {
    std::vector<uint8_t> icc = {'s', 'R', 'G', 'B', 0, 0};  // name, compression method
    const std::vector<uint8_t> profile = storedZlib(noiseBytes(iccBytes));
    icc.insert(icc.end(), profile.begin(), profile.end());
    appendPngChunk(out, "iCCP", icc);
  }
  appendPngChunk(out, "IDAT", storedZlib(raw));
  appendPngChunk(out, "IEND", {});
  return out;
}

// A `width` × `height` JPEG of noise of `components` at quality 100, its chroma at full
// resolution: about as long as a JPEG of that size gets.
inline std::vector<uint8_t> noiseJpegAtBest(uint32_t width, uint32_t height, int components,
                                            bool progressive) {
  uint32_t state = 4321;
  return jpegOfRows(width, height, components, progressive, 100, JpegCoding().fullChromaToo(),
                    [&](uint32_t, unsigned char* row) {
                      for (size_t i = 0; i < size_t(width) * size_t(components); ++i) {
                        state = state * 1664525u + 1013904223u;
                        row[i] = uint8_t(state >> 24);
                      }
                    });
}

// `jpeg` with segments of `marker` (0xE2: an ICC profile's APP2, 0xFE: a comment) holding
// `bytes` bytes in all, right after its start.
inline std::vector<uint8_t> withSegments(std::vector<uint8_t> jpeg, uint8_t marker, size_t bytes) {
  std::vector<uint8_t> segments;
  const std::vector<uint8_t> payload = noiseBytes(bytes);
  for (size_t at = 0; at < payload.size(); at += 65533) {
    const size_t length = std::min<size_t>(65533, payload.size() - at) + 2;
    segments.insert(segments.end(), {0xFF, marker, uint8_t(length >> 8), uint8_t(length)});
    segments.insert(segments.end(), payload.begin() + long(at),
                    payload.begin() + long(at + length - 2));
  }
  jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
  return jpeg;
}

// `picture` followed by `bytes` bytes of noise past its end.
inline std::vector<uint8_t> withTail(std::vector<uint8_t> picture, size_t bytes) {
  const std::vector<uint8_t> tail = noiseBytes(bytes);
  picture.insert(picture.end(), tail.begin(), tail.end());
  return picture;
}

// A PNG of one pixel whose compressed data holds `bytes` bytes of noise stored past its row
// (which no row needs).
inline std::vector<uint8_t> pixelWithStoredData(size_t bytes) {
  std::vector<uint8_t> raw = {0, 30, 90, 200, 255};  // the row: its filter, then RGBA
  const std::vector<uint8_t> rest = noiseBytes(bytes);
  raw.insert(raw.end(), rest.begin(), rest.end());
  return pngOfData(1, 1, false, storedZlib(raw));
}

}  // namespace kit::testing
