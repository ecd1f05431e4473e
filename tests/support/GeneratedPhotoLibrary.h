#pragma once

// A photo library of generated photos in a temporary folder, made the library's root while it
// lives (kit::PhotoLibrary::setRootPath):
//
//   IMG_0001.jpg   900 × 600, left half red, right half blue (where a square crop lands shows)
//   IMG_0002.png   640 × 640 of noise (no JPEG of it at 500 × 500 and quality 0.9 fits 20 KB)
//   IMG_0003.jpg   400 × 300 grey gradient
//   clip.mp4       a video, which the photo picker leaves out
//   notes.txt      no photo at all
//   旅行/trip_01.jpg  300 × 400 green, the one photo of the album "旅行"
//
// Include from tests only.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kit/core/FileManager.h"
#include "kit/render/Image.h"
#include "kit/services/PhotoLibrary.h"
#include "kit/testing/TempDir.h"

namespace test_support {

class GeneratedPhotoLibrary {
 public:
  static constexpr const char* kSplit = "IMG_0001.jpg";
  static constexpr const char* kNoise = "IMG_0002.png";
  static constexpr const char* kGradient = "IMG_0003.jpg";
  static constexpr const char* kAlbum = "旅行";
  static constexpr const char* kAlbumPhoto = "trip_01.jpg";

  GeneratedPhotoLibrary() {
    const std::string root = dir_.path();
    write(root + "/" + kSplit, picture(900, 600, [](int x, int, int w, int) {
                                 return x < w / 2 ? 0xFFFF0000u : 0xFF0000FFu;
                               })->jpegData(0.95));
    std::mt19937 noise(7);
    write(root + "/" + kNoise, picture(640, 640, [&](int, int, int, int) {
                                 return 0xFF000000u | (noise() & 0xFFFFFFu);
                               })->pngData());
    write(root + "/" + kGradient, picture(400, 300, [](int x, int, int w, int) {
                                    const uint32_t v = uint32_t(255 * x / w);
                                    return 0xFF000000u | v << 16 | v << 8 | v;
                                  })->jpegData(0.9));
    write(root + "/clip.mp4", {0, 0, 0, 24, 'f', 't', 'y', 'p'});
    write(root + "/notes.txt", {'h', 'i'});
    kit::FileManager::createDirectory(root + "/" + kAlbum);
    write(root + "/" + kAlbum + "/" + kAlbumPhoto,
          picture(300, 400, [](int, int, int, int) { return 0xFF00C000u; })->jpegData(0.9));
    use();
  }
  // Makes the folder the library's root (again, after a reset of the shared objects).
  void use() { kit::PhotoLibrary::shared().setRootPath(dir_.path()); }
  ~GeneratedPhotoLibrary() { kit::PhotoLibrary::shared().setRootPath(std::nullopt); }
  GeneratedPhotoLibrary(const GeneratedPhotoLibrary&) = delete;
  GeneratedPhotoLibrary& operator=(const GeneratedPhotoLibrary&) = delete;

  const std::string& root() const { return dir_.path(); }

  // An image of w × h pixels whose ARGB colour at (x, y) is colour(x, y, w, h).
  template <class Colour>
  static std::shared_ptr<kit::Image> picture(int w, int h, Colour colour) {
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = colour(x, y, w, h);
    return kit::Image::fromPixels(w, h, reinterpret_cast<const uint8_t*>(pixels.data()), w * 4);
  }

 private:
  static void write(const std::string& path, const std::vector<uint8_t>& bytes) {
    kit::FileManager::writeFileAtomically(path, bytes);
  }

  kit::testing::TempDir dir_{"vrv-photos"};
};

}  // namespace test_support
