#include "kit/render/JpegHead.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

uint64_t ceilDiv(uint64_t a, uint64_t b) {
  return (a + b - 1) / b;
}

// A component of a frame: its identifier, its sampling and its blocks of coefficients.
struct FrameComponent {
  unsigned id = 0;
  unsigned h = 1, v = 1;
  uint64_t widthInBlocks = 0, heightInBlocks = 0;
};

// A frame header as libjpeg takes it: what it refuses gives false.
struct Frame {
  uint32_t width = 0, height = 0;
  unsigned maxH = 1, maxV = 1;
  bool progressive = false;
  std::vector<FrameComponent> components;

  bool read(uint8_t marker, const uint8_t* segment, size_t size) {
    // Components a decoder takes (libjpeg's MAX_COMPONENTS) and sampling factors (1 to 4).
    constexpr size_t kMostComponents = 10;
    constexpr unsigned kMostSampling = 4;
    if (size < 6) return false;
    height = uint32_t(segment[1]) << 8 | segment[2];
    width = uint32_t(segment[3]) << 8 | segment[4];
    const size_t count = segment[5];
    if (width == 0 || height == 0 || count == 0 || count > kMostComponents ||
        size != 6 + count * 3)
      return false;
    progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* c = segment + 6 + i * 3;
      FrameComponent component{c[0], unsigned(c[1] >> 4), unsigned(c[1] & 15u), 0, 0};
      if (component.h < 1 || component.h > kMostSampling || component.v < 1 ||
          component.v > kMostSampling)
        return false;
      maxH = std::max(maxH, component.h), maxV = std::max(maxV, component.v);
      components.push_back(component);
    }
    for (FrameComponent& c : components) {
      c.widthInBlocks = ceilDiv(uint64_t(width) * c.h, uint64_t(maxH) * 8);
      c.heightInBlocks = ceilDiv(uint64_t(height) * c.v, uint64_t(maxV) * 8);
    }
    return true;
  }

  // The blocks of every component, padded to whole MCUs (a decoder's coefficient arrays).
  uint64_t blocks() const {
    uint64_t sum = 0;
    for (const FrameComponent& c : components)
      sum += ceilDiv(c.widthInBlocks, c.h) * c.h * ceilDiv(c.heightInBlocks, c.v) * c.v;
    return sum;
  }

  const FrameComponent* component(unsigned id) const {
    for (const FrameComponent& c : components)
      if (c.id == id) return &c;
    return nullptr;
  }

  // The blocks a scan of `count` components (their identifiers at `ids`, two bytes apart) goes
  // over; 0 for a scan libjpeg refuses. One component's scan covers its own blocks; an
  // interleaved scan, whole MCUs of every component in it.
  uint64_t scanBlocks(const uint8_t* ids, size_t count) const {
    // Blocks of an interleaved scan's MCU a decoder takes (libjpeg's D_MAX_BLOCKS_IN_MCU).
    constexpr unsigned kMostBlocksInMcu = 10;
    if (count == 1) {
      const FrameComponent* c = component(ids[0]);
      return c ? c->widthInBlocks * c->heightInBlocks : 0;
    }
    unsigned mcuBlocks = 0;
    for (size_t i = 0; i < count; ++i) {
      const FrameComponent* c = component(ids[i * 2]);
      if (!c) return 0;
      mcuBlocks += c->h * c->v;
    }
    if (mcuBlocks > kMostBlocksInMcu) return 0;
    return ceilDiv(width, uint64_t(maxH) * 8) * ceilDiv(height, uint64_t(maxV) * 8) * mcuBlocks;
  }
};

// Where the entropy-coded data from `at` ends: at the first 0xFF (fill bytes 0xFF may follow
// it) that comes before neither a stuffed zero nor a restart marker, which starts the next
// marker; `size` when there is none.
size_t endOfScanData(const uint8_t* data, size_t size, size_t at) {
  while (at < size) {
    const void* found = std::memchr(data + at, 0xFF, size - at);
    if (!found) break;
    const size_t marker = size_t(static_cast<const uint8_t*>(found) - data);
    size_t next = marker + 1;
    while (next < size && data[next] == 0xFF) ++next;
    if (next >= size) break;
    if (data[next] != 0x00 && (data[next] < 0xD0 || data[next] > 0xD7)) return marker;
    at = next + 1;
  }
  return size;
}

}  // namespace

std::optional<JpegScans> readJpegScans(const uint8_t* data, size_t size) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
  Frame frame;
  bool framed = false;
  JpegScans scans;
  size_t at = 2;
  for (;;) {
    // The next marker: bytes before it that are no marker are skipped, as libjpeg skips them.
    const void* found = at < size ? std::memchr(data + at, 0xFF, size - at) : nullptr;
    if (!found) break;
    at = size_t(static_cast<const uint8_t*>(found) - data);
    while (at < size && data[at] == 0xFF) ++at;
    if (at >= size) break;
    const uint8_t marker = data[at++];
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9) {
      scans.end = at;
      break;
    }
    if (marker == 0xD8) break;  // a second start (refused)
    if (size - at < 2) break;
    const size_t length = size_t(data[at]) << 8 | data[at + 1];
    if (length < 2 || size - at < length) break;
    const uint8_t* segment = data + at + 2;
    const size_t segmentSize = length - 2;
    at += length;
    if (isJpegFrameHeader(marker)) {
      if (framed || !frame.read(marker, segment, segmentSize)) break;
      framed = true;
      scans.pictureBlocks = frame.blocks();
    } else if (marker == 0xDA) {
      // Its components (one to four, each an identifier and its tables), then the spectral
      // selection and the successive approximation.
      if (!framed) return std::nullopt;
      const size_t count = segmentSize > 0 ? segment[0] : 0;
      if (count < 1 || count > 4 || segmentSize != 4 + count * 2) break;
      const uint64_t blocks = frame.scanBlocks(segment + 1, count);
      if (blocks == 0) break;
      const uint8_t spectralStart = segment[1 + count * 2];
      const size_t end = endOfScanData(data, size, at);
      if (++scans.scans == 1)
        scans.wholePicture = frame.progressive || count < frame.components.size();
      scans.blocksRead += blocks;
      if (spectralStart == 0) {
        scans.dcBlocks += blocks;
        scans.dcBytes += end - at;
      }
      at = end;
    }
  }
  if (!framed) return std::nullopt;
  return scans;
}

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
    } else if (isJpegFrameHeader(marker)) {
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
