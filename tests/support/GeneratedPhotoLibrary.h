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
#include "kit/testing/ExifJpeg.h"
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

  // Files that are no sound photo, as a library may hold them; `picture` tells whether one
  // can be made of the file (what arrived of a cut JPEG shows, grey below, as phones show it; a
  // PNG named .jpg is read by its content; a damaged EXIF block gives way to the photo itself,
  // blue, rather than its green thumbnail).
  struct HostileFile {
    std::string name;
    std::vector<uint8_t> bytes;
    bool picture = false;
    bool damagedExif = false;
  };
  static std::vector<HostileFile> hostileFiles() {
    const auto sound =
        picture(800, 600, [](int, int, int, int) { return 0xFF2050A0u; })->jpegData(0.9);
    const auto thumbnail =
        picture(320, 240, [](int, int, int, int) { return 0xFF00FF00u; })->jpegData(0.9);
    auto huge = sound;  // the frame header states 65500 × 65500 pixels
    for (size_t i = 0; i + 8 < huge.size(); ++i)
      if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
        huge[i + 5] = huge[i + 7] = 0xFF;
        huge[i + 6] = huge[i + 8] = 0xDC;
        break;
      }
    std::vector<uint8_t> random(5000);
    for (size_t i = 0; i < random.size(); ++i) random[i] = uint8_t(i * 131 + i / 7);
    random[0] = 0xFF, random[1] = 0xD8, random[2] = 0xFF;
    auto cutThumbnail = thumbnail;
    cutThumbnail.resize(thumbnail.size() / 2);
    return {
        {"a JPEG cut in its header", {sound.begin(), sound.begin() + 300}, false},
        {"a JPEG cut in its picture data",
         {sound.begin(), sound.begin() + long(sound.size() / 2)},
         true},
        {"an EXIF thumbnail whose length lies",
         kit::testing::withExif(sound, {6, thumbnail, false, 5000000u}), true, true},
        {"an EXIF thumbnail cut short", kit::testing::withExif(sound, {1, cutThumbnail, false, {}}),
         true, true},
        {"a 0-byte file", {}, false},
        {"a PNG named .jpg",
         picture(300, 200, [](int, int, int, int) { return 0xFF808080u; })->pngData(), true},
        {"a JPEG stating 65500 x 65500 pixels", huge, false},
        {"random bytes after a JPEG start", random, false},
    };
  }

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
