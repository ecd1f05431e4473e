#pragma once

// Private to kit/render and its tests: what the picture decoders did on the calling thread, so
// that a test counts work instead of timing it, and a way to act between two reads of a PNG.

#include <cstdint>
#include <functional>

namespace kit::render_detail {

struct DecodeWork {
  uint64_t jpegScans = 0;   // scans libjpeg began to read
  uint64_t jpegBlocks = 0;  // blocks of coefficients those scans go over
  uint64_t pngBytes = 0;    // bytes libpng read of PNGs (their signature and chunks)
};

// What the decoders did on this thread since it started.
DecodeWork decodeWorkOnThisThread();

// Runs `hook` (on the decoding thread) before each read libpng makes of a PNG being decoded
// row by row; an empty one removes it.
void setPngReadHookForTesting(std::function<void()> hook);

}  // namespace kit::render_detail
