#include "kit/media/PixelBuffer.h"

#include <cstdlib>
#include <new>

namespace kit {

PixelBuffer::PixelBuffer(int width, int height, const uint8_t* luma, int lumaStride,
                         const uint8_t* chroma, int chromaStride, std::shared_ptr<const void> owner,
                         MediaTime presentationTime)
    : width_(width),
      height_(height),
      planes_{luma, chroma},
      strides_{lumaStride, chromaStride},
      owner_(std::move(owner)),
      presentationTime_(presentationTime) {}

std::shared_ptr<PixelBuffer> PixelBuffer::allocate(int width, int height,
                                                   MediaTime presentationTime) {
  if (width <= 0 || height <= 0) return nullptr;
  auto align = [](int n) { return (n + 31) & ~31; };
  const int lumaStride = align(width);
  const int chromaStride = align(2 * (width / 2) > 0 ? 2 * (width / 2) : 2);
  const size_t lumaBytes = size_t(lumaStride) * height;
  const size_t chromaBytes = size_t(chromaStride) * (height / 2 > 0 ? height / 2 : 1);
  void* memory = std::aligned_alloc(32, lumaBytes + chromaBytes);
  if (!memory) return nullptr;
  std::shared_ptr<const void> owner(memory, [](const void* p) { std::free(const_cast<void*>(p)); });
  auto* bytes = static_cast<uint8_t*>(memory);
  return std::make_shared<PixelBuffer>(width, height, bytes, lumaStride, bytes + lumaBytes,
                                       chromaStride, std::move(owner), presentationTime);
}

int PixelBuffer::widthOfPlane(size_t plane) const {
  return plane == 0 ? width_ : (plane == 1 ? width_ / 2 : 0);
}

int PixelBuffer::heightOfPlane(size_t plane) const {
  return plane == 0 ? height_ : (plane == 1 ? height_ / 2 : 0);
}

int PixelBuffer::bytesPerRowOfPlane(size_t plane) const {
  return plane < 2 ? strides_[plane] : 0;
}

const uint8_t* PixelBuffer::baseAddressOfPlane(size_t plane) const {
  return plane < 2 ? planes_[plane] : nullptr;
}

uint8_t* PixelBuffer::mutablePlane(size_t plane) {
  return const_cast<uint8_t*>(baseAddressOfPlane(plane));
}

}  // namespace kit
