#pragma once

// What the photo picker's benchmarks share: the 12-megapixel photos they write and the count of
// thumbnails the picker's grid shows. Include from bench/ only.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kit/core/FileManager.h"
#include "kit/render/Image.h"
#include "kit/testing/ExifJpeg.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace photo_bench {

inline void collect(kit::View* view, const std::function<void(kit::View*)>& visit) {
  visit(view);
  for (auto& sub : view->subviews()) collect(sub.get(), visit);
}

// Thumbnails shown in the grid's cells.
inline int thumbnailsShown(kit::Window& window) {
  int n = 0;
  collect(&window, [&](kit::View* v) {
    if (!dynamic_cast<kit::CollectionViewCell*>(v)) return;
    collect(v, [&](kit::View* inner) {
      if (auto* image = dynamic_cast<kit::ImageView*>(inner); image && image->image()) ++n;
    });
  });
  return n;
}

// `count` photos of 4000 × 3000 pixels (IMG_0001.jpg, ...): a coarse checkerboard over a tint, so
// that they compress like pictures, not like a flat colour; written to `plain` without an EXIF
// block, and to each of `withThumbnails` (a folder and a thumbnail's size) with one holding a
// thumbnail of that size, as a camera writes it.
struct ThumbnailSet {
  std::string folder;
  int width = 0, height = 0;
};
inline void writePhotos(const std::string& plain, int count,
                        const std::vector<ThumbnailSet>& withThumbnails = {}) {
  kit::FileManager::createDirectory(plain);
  for (const auto& set : withThumbnails) kit::FileManager::createDirectory(set.folder);
  for (int i = 0; i < count; ++i) {
    const uint32_t tint = 0xFF000000u | uint32_t(0x2A6F97 + i * 0x0B1D07) % 0xFFFFFF;
    std::vector<uint32_t> pixels(size_t(4000) * 3000);
    for (int y = 0; y < 3000; ++y)
      for (int x = 0; x < 4000; ++x)
        pixels[size_t(y) * 4000 + size_t(x)] =
            tint ^ uint32_t(((x / 37 + y / 41) % 3) * 0x151515 + (x * 7 + y * 13) % 16);
    auto image = kit::Image::fromPixels(4000, 3000,
                                        reinterpret_cast<const uint8_t*>(pixels.data()), 4000 * 4);
    char name[32];
    std::snprintf(name, sizeof name, "/IMG_%04d.jpg", i + 1);
    const auto bytes = image->jpegData(0.9);
    kit::FileManager::writeFileAtomically(plain + name, bytes);
    for (const auto& set : withThumbnails) {
      auto small = image->scaledTo({double(set.width), double(set.height)});
      kit::FileManager::writeFileAtomically(
          set.folder + name, kit::testing::withExif(bytes, {1, small->jpegData(0.8), false, {}}));
    }
  }
}

}  // namespace photo_bench
