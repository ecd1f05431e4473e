#pragma once

// Private to kit/render and its tests: what the picture decoders did on the calling thread, so
// that a test counts work instead of timing it.

#include <cstdint>

namespace kit::render_detail {

struct DecodeWork {
  uint64_t jpegScans = 0;   // scans libjpeg began to read
  uint64_t jpegBlocks = 0;  // blocks of coefficients those scans go over
};

// What the decoders did on this thread since it started.
DecodeWork decodeWorkOnThisThread();

}  // namespace kit::render_detail
