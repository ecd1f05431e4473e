// A build step: rasterises the SVG images of the bundle's images folder into copies that
// kit::Image::named reads at launch instead of drawing the SVGs (see Image::writeRasterCopy).
// Copies whose SVG is gone are removed.
//
//   raster-images IMAGES_DIR
//
// With --png, one SVG drawn at WIDTH pixels (its aspect kept) into a PNG: the pictures a server
// sends are rasters (the API sandbox's launch adverts are made so).
//
//   raster-images --png WIDTH SVG_FILE PNG_FILE

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "kit/render/Image.h"

namespace fs = std::filesystem;

namespace {

int writePng(const std::string& width, const std::string& svgFile, const std::string& pngFile) {
  std::ifstream in(svgFile, std::ios::binary);
  const std::vector<uint8_t> svg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const double pixels = std::atof(width.c_str());
  const auto points = kit::Image::pixelSizeOfData(svg, 1);
  if (!(pixels >= 1) || !points || points->width <= 0) {
    std::fprintf(stderr, "raster-images: %s is not an SVG image that can be drawn at %s pixels\n",
                 svgFile.c_str(), width.c_str());
    return 1;
  }
  // pixelSizeOfData gives the pixels of the document at two a point at least.
  const double scale = pixels / (points->width / 2);
  const auto image = kit::Image::fromData(svg, scale);
  if (!image || !image->writePNG(pngFile)) {
    std::fprintf(stderr, "raster-images: cannot write %s\n", pngFile.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--png") {
    std::error_code error;
    fs::create_directories(fs::path(argv[4]).parent_path(), error);
    return writePng(argv[2], argv[3], argv[4]);
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s IMAGES_DIR\n       %s --png WIDTH SVG_FILE PNG_FILE\n",
                 argv[0], argv[0]);
    return 2;
  }
  const std::string probe = kit::Image::rasterCopyPath("x.svg");
  if (probe.empty()) {
    std::fprintf(stderr, "raster-images: this build keeps no raster copies\n");
    return 1;
  }
  const fs::path out = fs::path(probe).parent_path();
  std::error_code error;
  fs::create_directories(out, error);
  if (error) {
    std::fprintf(stderr, "raster-images: cannot make %s: %s\n", out.c_str(), error.message().c_str());
    return 1;
  }
  std::set<std::string> made;
  int failures = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(argv[1])) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || entry.path().extension() != ".svg") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> svg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string path = kit::Image::rasterCopyPath(name);
    if (!kit::Image::writeRasterCopy(svg, path)) {
      std::fprintf(stderr, "raster-images: %s is not an SVG image that can be drawn\n",
                   entry.path().c_str());
      ++failures;
      continue;
    }
    made.insert(fs::path(path).filename().string());
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() == ".argb" && !made.count(entry.path().filename().string()))
      fs::remove(entry.path(), error);
  }
  return failures == 0 ? 0 : 1;
}
