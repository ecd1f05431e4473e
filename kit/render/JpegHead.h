#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kit {

// What the segments of a JPEG before its picture data tell: the picture's size (its frame
// header), how a camera says it is to be turned (the EXIF orientation) and where the small
// thumbnail that cameras store in the EXIF block lies. Read from the first bytes of a file, so
// that a grid of photos needs neither their picture data nor a decoder.
struct JpegHead {
  // The picture's size as stored, before the orientation turns it.
  int width = 0;
  int height = 0;
  // The EXIF orientation, 1 to 8 (1, upright, when there is none or it is out of range).
  int orientation = 1;
  // The EXIF thumbnail's bytes (a JPEG of their own) inside the bytes read; length 0 when there
  // is none, or when its offset or length points outside the EXIF block.
  size_t thumbnailOffset = 0;
  size_t thumbnailLength = 0;
};

// The head of the JPEG in `data`; nullopt when the bytes are no JPEG, or end (or the picture
// data starts) before the frame header. Every offset is checked against the bytes given: an
// EXIF block whose offsets or lengths lie, or that loops, gives no thumbnail or orientation.
std::optional<JpegHead> readJpegHead(const uint8_t* data, size_t size);

// What reading the scans of a JPEG takes, from its markers alone (readJpegScans). A decoder
// that holds the coefficients of the whole picture (a progressive JPEG, or one whose first
// scan brings only some of its components) makes them all before its first scan and goes over
// the blocks of each scan's components once per scan, however few bytes the scan holds: its
// work is told by the picture's blocks and by the scans, not by the length of the file.
struct JpegScans {
  // Whether the picture's coefficients are held whole while its scans are read.
  bool wholePicture = false;
  // Scans until the end of the picture (or of the bytes).
  uint64_t scans = 0;
  // Blocks of 8 × 8 coefficients of the whole picture: every component's, padded to whole
  // MCUs, as a decoder holds them.
  uint64_t pictureBlocks = 0;
  // Blocks the scans go over, summed over the scans (padding blocks of interleaved scans too).
  uint64_t blocksRead = 0;
  // Blocks of the scans that bring DC coefficients, and the entropy-coded bytes of those scans
  // (restart markers and stuffed bytes included). Huffman codes each of those blocks in at
  // least a bit, so a whole picture holds at least a byte for every eight of them.
  uint64_t dcBlocks = 0;
  uint64_t dcBytes = 0;
  // Where the picture ends: the offset just past its end marker (EOI), where a decoder stops
  // reading; 0 when the reading stopped, or the bytes ended, before it.
  size_t end = 0;
};

// The scans of the JPEG in `data`, read as libjpeg finds them (a scan's data ends at the first
// marker that is no restart marker; bytes between segments are skipped) up to its end (EOI),
// a second start or frame header, a scan header libjpeg refuses, or the end of the bytes;
// nullopt when the bytes are no JPEG or no frame header comes before the first scan. Bytes past
// the end marker are never looked at.
std::optional<JpegScans> readJpegScans(const uint8_t* data, size_t size);

// Whether `marker` starts a frame header (SOF0 to SOF15, but DHT, JPG and DAC: C4, C8, CC),
// which states the picture's size, components and precision.
inline bool isJpegFrameHeader(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Whether an orientation turns the picture a quarter (5 to 8): its width and height swap.
inline bool orientationSwapsSides(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

}  // namespace kit
