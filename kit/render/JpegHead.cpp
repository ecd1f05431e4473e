#include "kit/render/JpegHead.h"

#include <cstring>

namespace kit {

namespace {

// The TIFF structure inside an EXIF block: its byte order, every read bounded by the block.
struct Tiff {
  const uint8_t* base = nullptr;
  size_t size = 0;
  bool bigEndian = false;

  bool u16(size_t at, uint32_t& out) const {
    if (at > size || size - at < 2) return false;
    const uint8_t* p = base + at;
    out = bigEndian ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
    return true;
  }
  bool u32(size_t at, uint32_t& out) const {
    if (at > size || size - at < 4) return false;
    const uint8_t* p = base + at;
    out = bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                    : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    return true;
  }
  // A SHORT or LONG value held in the entry itself (count 1).
  bool entryValue(size_t entry, uint32_t& out) const {
    uint32_t type = 0, count = 0;
    if (!u16(entry + 2, type) || !u32(entry + 4, count) || count != 1) return false;
    if (type == 3) return u16(entry + 8, out);
    if (type == 4) return u32(entry + 8, out);
    return false;
  }
};

constexpr uint32_t kOrientationTag = 0x0112;
constexpr uint32_t kThumbnailOffsetTag = 0x0201;
constexpr uint32_t kThumbnailLengthTag = 0x0202;
constexpr uint32_t kCompressionTag = 0x0103;
constexpr uint32_t kJpegCompression = 6;

// The entries of the IFD at `offset`, each handed to `visit(tag, entryOffset)`; the offset of
// the next IFD, or 0 when there is none or the IFD does not fit.
template <typename Visit>
uint32_t walkIfd(const Tiff& tiff, uint32_t offset, Visit visit) {
  uint32_t count = 0;
  if (offset < 8 || !tiff.u16(offset, count)) return 0;
  const size_t entries = size_t(offset) + 2;
  if (entries > tiff.size || tiff.size - entries < size_t(count) * 12 + 4) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t tag = 0;
    tiff.u16(entries + size_t(i) * 12, tag);
    visit(tag, entries + size_t(i) * 12);
  }
  uint32_t next = 0;
  tiff.u32(entries + size_t(count) * 12, next);
  return next;
}

// Reads the orientation (IFD0) and the thumbnail (IFD1) of the EXIF block whose TIFF structure
// starts at `tiffStart` in `data` and holds `tiffSize` bytes.
void readExif(const uint8_t* data, size_t tiffStart, size_t tiffSize, JpegHead& head) {
  Tiff tiff{data + tiffStart, tiffSize, false};
  if (tiffSize < 8) return;
  if (std::memcmp(tiff.base, "MM", 2) == 0)
    tiff.bigEndian = true;
  else if (std::memcmp(tiff.base, "II", 2) != 0)
    return;
  uint32_t magic = 0, ifd0 = 0;
  if (!tiff.u16(2, magic) || magic != 42 || !tiff.u32(4, ifd0)) return;
  const uint32_t ifd1 = walkIfd(tiff, ifd0, [&](uint32_t tag, size_t entry) {
    uint32_t value = 0;
    if (tag == kOrientationTag && tiff.entryValue(entry, value) && value >= 1 && value <= 8)
      head.orientation = int(value);
  });
  // IFD1 only when it lies after IFD0: one more step, never a loop.
  if (ifd1 <= ifd0) return;
  uint32_t offset = 0, length = 0, compression = kJpegCompression;
  bool hasOffset = false, hasLength = false;
  walkIfd(tiff, ifd1, [&](uint32_t tag, size_t entry) {
    if (tag == kThumbnailOffsetTag) hasOffset = tiff.entryValue(entry, offset);
    if (tag == kThumbnailLengthTag) hasLength = tiff.entryValue(entry, length);
    if (tag == kCompressionTag) tiff.entryValue(entry, compression);
  });
  if (!hasOffset || !hasLength || compression != kJpegCompression || length < 4) return;
  if (offset < 8 || offset > tiffSize || tiffSize - offset < length) return;
  const uint8_t* thumbnail = tiff.base + offset;
  if (thumbnail[0] != 0xFF || thumbnail[1] != 0xD8) return;
  head.thumbnailOffset = tiffStart + offset;
  head.thumbnailLength = length;
}

bool isFrameHeader(uint8_t marker) {
  // SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

std::optional<JpegHead> readJpegHead(const uint8_t* data, size_t size) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
  JpegHead head;
  bool sawExif = false;
  size_t at = 2;
  while (at < size) {
    if (data[at] != 0xFF) return std::nullopt;   // not a marker where one must be
    while (at < size && data[at] == 0xFF) ++at;  // fill bytes
    if (at >= size) return std::nullopt;
    const uint8_t marker = data[at++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame header before these
    if (size - at < 2) return std::nullopt;
    const size_t length = size_t(data[at]) << 8 | data[at + 1];
    if (length < 2 || size - at < length) return std::nullopt;
    const uint8_t* segment = data + at + 2;
    const size_t segmentSize = length - 2;
    if (marker == 0xE1 && !sawExif && segmentSize >= 6 &&
        std::memcmp(segment, "Exif\0\0", 6) == 0) {
      sawExif = true;
      readExif(data, at + 2 + 6, segmentSize - 6, head);
    } else if (isFrameHeader(marker)) {
      if (segmentSize < 5) return std::nullopt;
      head.height = int(segment[1]) << 8 | segment[2];
      head.width = int(segment[3]) << 8 | segment[4];
      if (head.width <= 0 || head.height <= 0) return std::nullopt;
      return head;
    }
    at += length;
  }
  return std::nullopt;
}

}  // namespace kit
