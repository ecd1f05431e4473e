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

// Whether an orientation turns the picture a quarter (5 to 8): its width and height swap.
inline bool orientationSwapsSides(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

}  // namespace kit
