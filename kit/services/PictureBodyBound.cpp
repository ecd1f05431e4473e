#include "kit/services/PictureBodyBound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/render/JpegHead.h"

namespace kit {

namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
// The signature, then the IHDR chunk: length, type, width, height, bit depth, colour type,
// compression, filter and interlace methods.
constexpr size_t kPngHeadBytes = 8 + 8 + 13;

uint32_t bigEndian32(std::string_view bytes, size_t at) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

uint32_t bigEndian16(std::string_view bytes, size_t at) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return uint32_t(b[0]) << 8 | b[1];
}

// Twice what `pixelBytes` of compressed pixels may take, beside the metadata's room. Doubles:
// a bound stated in the billions cannot overflow, and is a bound no download reaches.
int64_t boundFor(double pixelBytes) {
  const double bound = 2 * pixelBytes + double(kPictureMetadataRoom);
  return bound >= 0x1p62 ? int64_t{1} << 62 : int64_t(bound);
}

// A PNG's rows as its header states them, each with its filter byte (the seven passes of an
// interlaced one), stored in deflate's blocks of at most 65,535 bytes, 5 bytes of head each,
// inside a zlib stream (2 bytes of head, 4 of check).
std::optional<int64_t> pngBound(std::string_view head) {
  if (head.size() < kPngHeadBytes) return std::nullopt;
  if (head.substr(12, 4) != "IHDR") return kNoPictureBodyBytes;
  const double width = bigEndian32(head, 16), height = bigEndian32(head, 20);
  const int depth = static_cast<unsigned char>(head[24]);
  int channels = 0;
  switch (static_cast<unsigned char>(head[25])) {
    case 0:  // grey
    case 3:  // palette
      channels = 1;
      break;
    case 4:  // grey and alpha
      channels = 2;
      break;
    case 2:  // RGB
      channels = 3;
      break;
    case 6:  // RGBA
      channels = 4;
      break;
    default:
      return boundFor(0);
  }
  const double bitsPerPixel = double(channels) * depth;
  auto rowsBytes = [&](double columns, double rows) {
    return columns > 0 && rows > 0 ? rows * (1 + std::ceil(columns * bitsPerPixel / 8)) : 0.0;
  };
  double raw = 0;
  if (head[28] == 1) {
    // Adam7: each pass takes every step-th column and row from its start.
    static constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& [x, y, dx, dy] : kPasses)
      raw += rowsBytes(std::ceil((width - x) / dx), std::ceil((height - y) / dy));
  } else {
    raw = rowsBytes(width, height);
  }
  return boundFor(raw + 5 * std::ceil(raw / 65535) + 6);
}

// A JPEG's every component at full size, at one or two bytes a sample (its precision), and a
// byte a pixel for its markers (restart markers, stuffed bytes, the scans' heads). Its segments
// are followed to its frame header, skipping bytes between them as decoders do.
std::optional<int64_t> jpegBound(std::string_view head) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
  const size_t size = head.size();
  size_t at = 2;
  for (;;) {
    const void* mark = at < size ? std::memchr(bytes + at, 0xFF, size - at) : nullptr;
    if (!mark) break;
    at = size_t(static_cast<const unsigned char*>(mark) - bytes);
    while (at + 1 < size && bytes[at + 1] == 0xFF) ++at;  // fill bytes
    if (at + 1 >= size) break;
    const unsigned char marker = bytes[at + 1];
    if (marker == 0xD9 || marker == 0xDA)  // the end, or the scans, before any frame
      return kNoPictureBodyBytes;
    if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;  // no segment
      continue;
    }
    if (isJpegFrameHeader(marker)) {
      if (at + 10 > size) break;
      const double precision = bytes[at + 4], height = bigEndian16(head, at + 5),
                   width = bigEndian16(head, at + 7), components = bytes[at + 9];
      const double sampleBytes = precision > 8 ? 2 : 1;
      return boundFor(width * height * (components * sampleBytes + 1));
    }
    if (at + 4 > size) break;
    const uint32_t length = bigEndian16(head, at + 2);
    if (length < 2) return kNoPictureBodyBytes;  // damaged: no decoder reads on
    at += 2 + length;
  }
  // No frame header yet: metadata longer than its room is bound by that room.
  if (size > size_t(kPictureMetadataRoom)) return kPictureMetadataRoom;
  return std::nullopt;
}

}  // namespace

std::optional<int64_t> pictureBodyBound(std::string_view head) {
  const size_t signature = std::min(head.size(), kPngSignature.size());
  if (head.substr(0, signature) == kPngSignature.substr(0, signature)) {
    if (head.size() < kPngSignature.size()) return std::nullopt;
    return pngBound(head);
  }
  if (head.size() == 1 && static_cast<unsigned char>(head[0]) == 0xFF) return std::nullopt;
  if (static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xD8)
    return jpegBound(head);
  return kNoPictureBodyBytes;
}

std::optional<size_t> pictureEnd(std::string_view head) {
  if (head.size() > kPngSignature.size() && head.substr(0, kPngSignature.size()) == kPngSignature) {
    // Chunks: length, type, data, check; the picture ends with the check of IEND.
    size_t at = kPngSignature.size();
    while (head.size() - at >= 12) {
      const size_t length = bigEndian32(head, at);
      if (length > 0x7FFFFFFFu) return std::nullopt;  // damaged: no reader goes on
      if (head.size() - at - 12 < length) break;      // not here yet
      const size_t end = at + 12 + length;
      if (head.substr(at + 4, 4) == "IEND") return end;
      at = end;
    }
    return std::nullopt;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(head.data());
  if (const std::optional<JpegScans> scans = readJpegScans(bytes, head.size());
      scans && scans->end > 0)
    return scans->end;
  return std::nullopt;
}

size_t pictureLength(std::string_view body) {
  return pictureEnd(body).value_or(body.size());
}

}  // namespace kit
