#pragma once

// Files that another local process may put where the app reads a picture of its home (the
// home is shared with whatever runs as the user), each put in place of a path: an SVG document
// of the kind that makes the SVG library abort while it parses, a sparse file of 2 GB that
// starts as a sound JPEG, a pipe with no writer, a link to /dev/zero, a folder, and a PNG whose
// header states 65535 × 65535 pixels. None is a picture, and none may hang, crash or balloon the
// reader. Include from tests only.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "kit/core/FileManager.h"
#include "kit/render/Image.h"

namespace test_support {

struct HostileLocalFile {
  const char* name;
  // Puts the file at `path`, in place of whatever is there; false when it could not.
  std::function<bool(const std::string& path)> put;
  // Its header states more pixels than any bound allows (the rest are no picture at all).
  bool statesTooManyPixels = false;
};

// An SVG document whose feConvolveMatrix has `order` × `order` numbers.
inline std::string convolutionSvg(int order = 30) {
  std::string kernel;
  for (int i = 0; i < order * order; ++i) kernel += i ? " 1" : "1";
  return "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><filter id='f'>"
         "<feConvolveMatrix order='" +
         std::to_string(order) + "' kernelMatrix='" + kernel +
         "'/></filter><rect width='100' height='100' filter='url(#f)'/></svg>";
}

// SVG documents of the kinds that have ended the app as posters or adverts: one whose
// feConvolveMatrix has 400 numbers (the SVG library panics while it parses it), one that holds
// a text of 600,000 characters (laid out without bound), and, last, a plain poster.
inline std::vector<std::string> hostileSvgDocuments() {
  return {
      convolutionSvg(20),
      "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><text y='20'>" +
          std::string(600000, 'W') + "</text></svg>",
      "<?xml version='1.0'?><svg xmlns='http://www.w3.org/2000/svg' width='750' height='418'>"
      "<rect width='750' height='418' fill='#123456'/></svg>",
  };
}

// The signature and the header chunk of a PNG of `width` × `height` 8-bit RGBA pixels, and its
// end: all a reader looks at before it decides on the size.
inline std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height) {
  auto crc = [](const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto be32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
  };
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    be32(uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    be32(crc(out.data() + start, out.size() - start));
  };
  std::vector<uint8_t> header;
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(v >> shift));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  chunk("IHDR", header);
  chunk("IEND", {});
  return out;
}

inline std::vector<HostileLocalFile> hostileLocalFiles() {
  namespace fs = std::filesystem;
  auto clear = [](const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    return !fs::exists(fs::symlink_status(path, ec));
  };
  auto write = [clear](const std::string& path, const std::vector<uint8_t>& bytes) {
    return clear(path) && kit::FileManager::writeFileAtomically(path, bytes);
  };
  return {
      {"an SVG document whose feConvolveMatrix has 900 numbers",
       [write](const std::string& path) {
         const std::string svg = convolutionSvg();
         return write(path, std::vector<uint8_t>(svg.begin(), svg.end()));
       }},
      {"a sparse file of 2 GB that starts as a sound JPEG",
       [write](const std::string& path) {
         if (!write(path, kit::Image::filled({40, 40}, kit::Color::rgb(0, 200, 0), 1)->jpegData(0.9)))
           return false;
         std::error_code ec;
         fs::resize_file(path, uint64_t(2) << 30, ec);
         return !ec;
       }},
      {"a pipe with no writer",
       [clear](const std::string& path) { return clear(path) && ::mkfifo(path.c_str(), 0600) == 0; }},
      {"a link to /dev/zero",
       [clear](const std::string& path) {
         if (!clear(path)) return false;
         std::error_code ec;
         fs::create_symlink("/dev/zero", path, ec);
         return !ec;
       }},
      {"a folder",
       [clear](const std::string& path) {
         std::error_code ec;
         return clear(path) && fs::create_directory(path, ec);
       }},
      {"a PNG whose header states 65535 x 65535 pixels",
       [write](const std::string& path) { return write(path, pngHeaderOnly(65535, 65535)); }, true},
  };
}

}  // namespace test_support
