#pragma once

// Private to kit/render: what a decoding of a picture may take, in one place. Every decoder
// (ImagePng.cpp, ImageJpeg.cpp, ImageSvg.cpp) holds what it makes to these bounds, and says
// through a DecodeFault which one stopped it.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kit/render/Image.h"

namespace kit::render_detail {

// The pixels any picture is decoded or drawn at, at most (the app's own pictures state no bound
// of their own; a picture from outside has its caller's, which is lower).
constexpr size_t kMaxPixels = 64u * 1024 * 1024;

// What a decoding may take, for the picture and for every part of it that is decoded (a JPEG's
// EXIF thumbnail): the pixels a header may state, and what libjpeg may hold for a JPEG whose
// coefficients it holds whole (max_memory_to_use).
struct DecodeBounds {
  double maxPixels = 0;
  size_t jpegMemory = 0;
};

// The coefficients of a JPEG block: 64 of 16 bits.
constexpr uint64_t kJpegBlockBytes = 128;

// What libjpeg may hold for a JPEG of `pixels` pixels: the coefficients of four components at
// full resolution (8 bytes a pixel, CMYK's; YCbCr takes 6 at 4:4:4 and 3 at 4:2:0), a sixteenth
// more for blocks padded to whole MCUs, and 8 MB for its tables and rows.
constexpr size_t jpegMemoryFor(double pixels) {
  const double bytes = std::max(0.0, pixels) * 8 * 17 / 16 + 8.0 * 1024 * 1024;
  return bytes < double(SIZE_MAX / 2) ? size_t(bytes) : SIZE_MAX / 2;
}

// The bounds of the app's own pictures.
constexpr DecodeBounds kOwnPictureBounds{double(kMaxPixels), jpegMemoryFor(double(kMaxPixels))};

// Scans a JPEG may have. Encoders write 10 at most for a colour picture (libjpeg's progression)
// and a few dozen with their searched scripts.
constexpr uint64_t kMaxJpegScans = 100;
// Passes over the blocks of the whole picture that the scans of a JPEG may take together. Each
// scan goes over every block of its components however few bytes it holds, so that a file of
// empty scans costs without end; libjpeg's progression takes 5 to 6 passes, the scripts that
// optimising encoders search up to about 8.
constexpr uint64_t kMaxJpegPasses = 16;

// A reduced JPEG may be read at most at this many pixels (libjpeg's scaling reads it at an
// eighth of its size at least): a header stating 65500 × 65500 pixels ahead of a few bytes of
// data would otherwise take a worker for seconds and a gigabyte.
constexpr size_t kMaxReducedJpegPixels = kMaxPixels / 4;

// What stopped a decoding short of a picture.
struct DecodeFault {
  bool stopped = false;     // the workers end (workersEnding())
  bool tooLarge = false;    // the size to decode at, or a part's, passes the pixels allowed
  bool overBounds = false;  // a JPEG would take more memory or work than it may

  // Whether the decoding of the whole picture ends with it: a stop, or a bound passed (a part of
  // the picture that is merely damaged leaves the picture to be decoded without it).
  bool bounded() const { return stopped || tooLarge || overBounds; }
};

// The outcome of a decoding that gave no picture.
inline DecodeOutcome failureOf(const DecodeFault& fault) {
  if (fault.stopped) return DecodeOutcome::Stopped;
  if (fault.tooLarge) return DecodeOutcome::TooLarge;
  return DecodeOutcome::NotAnImage;
}

inline void setOutcome(DecodeOutcome* outcome, DecodeOutcome value) {
  if (outcome) *outcome = value;
}

}  // namespace kit::render_detail
