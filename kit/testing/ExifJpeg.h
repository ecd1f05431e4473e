#pragma once

// JPEG files as cameras write them: an EXIF block (APP1) right after the start of the file,
// holding the orientation (IFD0) and a small thumbnail JPEG (IFD1). For tests and benchmarks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kit::testing {

struct ExifFields {
  int orientation = 0;             // 0: no orientation tag
  std::vector<uint8_t> thumbnail;  // a JPEG; empty: no thumbnail
  bool bigEndian = false;          // "MM" rather than "II"
  // What the block states as the thumbnail's length, when it is to lie about it.
  std::optional<uint32_t> statedThumbnailLength;
};

// `jpeg` with an EXIF block holding `fields` put after its start marker. The block must fit in
// one segment (a thumbnail of up to about 65,000 bytes).
inline std::vector<uint8_t> withExif(const std::vector<uint8_t>& jpeg, const ExifFields& fields) {
  std::vector<uint8_t> tiff;
  auto put16 = [&](uint32_t v) {
    if (fields.bigEndian) {
      tiff.push_back(uint8_t(v >> 8));
      tiff.push_back(uint8_t(v));
    } else {
      tiff.push_back(uint8_t(v));
      tiff.push_back(uint8_t(v >> 8));
    }
  };
  auto put32 = [&](uint32_t v) {
    if (fields.bigEndian) {
      put16(v >> 16);
      put16(v & 0xFFFF);
    } else {
      put16(v & 0xFFFF);
      put16(v >> 16);
    }
  };
  auto entry = [&](uint32_t tag, uint32_t type, uint32_t value) {
    put16(tag);
    put16(type);
    put32(1);
    if (type == 3) {
      put16(value);
      put16(0);
    } else {
      put32(value);
    }
  };
  const bool hasThumbnail = !fields.thumbnail.empty();
  const uint32_t ifd0Entries = fields.orientation ? 1 : 0;
  const uint32_t ifd0Size = 2 + 12 * ifd0Entries + 4;
  const uint32_t ifd1 = 8 + ifd0Size;
  const uint32_t ifd1Size = 2 + 12 * 3 + 4;
  const uint32_t thumbnailAt = ifd1 + ifd1Size;
  tiff.push_back(fields.bigEndian ? 'M' : 'I');
  tiff.push_back(fields.bigEndian ? 'M' : 'I');
  put16(42);
  put32(8);
  put16(ifd0Entries);
  if (fields.orientation) entry(0x0112, 3, uint32_t(fields.orientation));
  put32(hasThumbnail ? ifd1 : 0);
  if (hasThumbnail) {
    put16(3);
    entry(0x0103, 3, 6);  // JPEG compression
    entry(0x0201, 4, thumbnailAt);
    entry(0x0202, 4, fields.statedThumbnailLength.value_or(uint32_t(fields.thumbnail.size())));
    put32(0);
    tiff.insert(tiff.end(), fields.thumbnail.begin(), fields.thumbnail.end());
  }
  const size_t segment = 2 + 6 + tiff.size();
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.push_back(0xFF);
  out.push_back(0xE1);
  out.push_back(uint8_t(segment >> 8));
  out.push_back(uint8_t(segment));
  for (char c : {'E', 'x', 'i', 'f', '\0', '\0'}) out.push_back(uint8_t(c));
  out.insert(out.end(), tiff.begin(), tiff.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

}  // namespace kit::testing
