#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kit/media/MediaTime.h"

namespace kit {

// One decoded video frame in the bi-planar 4:2:0 video-range layout ('420v', NV12): plane 0
// holds width × height luma bytes (16..235), plane 1 (width / 2) × (height / 2) interleaved
// Cb, Cr byte pairs (16..240), halves rounded down. Immutable once handed out and shared by
// reference, so a frame travels from the decoder to its textures without a copy.
class PixelBuffer {
 public:
  // The platform's four-character code of the layout.
  static constexpr uint32_t kPixelFormat420v = 0x34323076;  // '420v'

  // A buffer over planes that `owner` keeps alive (a decoder's frame).
  PixelBuffer(int width, int height, const uint8_t* luma, int lumaStride, const uint8_t* chroma,
              int chromaStride, std::shared_ptr<const void> owner,
              MediaTime presentationTime = MediaTime::invalid());
  // A buffer with planes of its own, rows padded to 32 bytes; `fill` of the planes is left to
  // the producer (mutablePlane) before the buffer is shared.
  static std::shared_ptr<PixelBuffer> allocate(int width, int height,
                                               MediaTime presentationTime = MediaTime::invalid());

  uint32_t pixelFormatType() const { return kPixelFormat420v; }
  int width() const { return width_; }
  int height() const { return height_; }
  size_t planeCount() const { return 2; }
  // Sizes in elements (bytes for plane 0, byte pairs for plane 1); 0 for a plane that does
  // not exist.
  int widthOfPlane(size_t plane) const;
  int heightOfPlane(size_t plane) const;
  int bytesPerRowOfPlane(size_t plane) const;
  const uint8_t* baseAddressOfPlane(size_t plane) const;
  uint8_t* mutablePlane(size_t plane);

  MediaTime presentationTime() const { return presentationTime_; }
  void setPresentationTime(MediaTime time) { presentationTime_ = time; }

 private:
  int width_;
  int height_;
  const uint8_t* planes_[2];
  int strides_[2];
  std::shared_ptr<const void> owner_;
  MediaTime presentationTime_;
};

}  // namespace kit
