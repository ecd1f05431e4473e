#include "kit/render/Image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/render/DecodeWork.h"
#include "kit/render/ImageFormats.h"
#include "kit/render/JpegHead.h"
#include "kit/render/RenderInternal.h"

#ifndef VRV_RESOURCES_DIR
#define VRV_RESOURCES_DIR "resources"
#endif

namespace kit {

namespace render_detail {

cairo_surface_t* createSurface(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

// An ARGB32 surface whose pixels the caller writes, every one of them (Cairo's own are cleared
// first, a pass over the memory that a copy into them makes twice).
static cairo_surface_t* createSurfaceToFill(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride <= 0 || size_t(height) > SIZE_MAX / size_t(stride)) return nullptr;
  auto* pixels = static_cast<unsigned char*>(std::malloc(size_t(stride) * size_t(height)));
  if (!pixels) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
  static cairo_user_data_key_t owned;
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    std::free(pixels);
    return nullptr;
  }
  if (cairo_surface_set_user_data(s, &owned, pixels, std::free) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    std::free(pixels);
    return nullptr;
  }
  return s;
}

std::shared_ptr<Image> imageFromSurface(cairo_surface_t* surface, double scale) {
  if (!surface) return nullptr;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_width(surface) <= 0 || cairo_image_surface_get_height(surface) <= 0) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
    // RGB24 leaves the alpha byte undefined, other formats differ in layout: redraw as ARGB32.
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    cairo_surface_t* argb = createSurface(w, h);
    if (!argb) {
      cairo_surface_destroy(surface);
      return nullptr;
    }
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    surface = argb;
  }
  cairo_surface_flush(surface);
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  return std::make_shared<Image>(std::make_shared<Image::Surface>(surface), w, h,
                                 scale > 0 ? scale : 1);
}

Size reducedSize(Size pixels, Size box, DownscaleMode mode) {
  const double kw = box.width / pixels.width, kh = box.height / pixels.height;
  double k = mode == DownscaleMode::AspectFill ? std::max(kw, kh) : std::min(kw, kh);
  if (!(k < 1)) return pixels;  // also a box of no size, or NaN
  return {std::max(1.0, std::round(pixels.width * k)), std::max(1.0, std::round(pixels.height * k))};
}

DecodeWork& decodeWorkCounters() {
  thread_local DecodeWork work;
  return work;
}

DecodeWork decodeWorkOnThisThread() {
  return decodeWorkCounters();
}

}  // namespace render_detail

using namespace render_detail;

namespace {

enum class Format { Png, Jpeg, Svg, Unknown };

Format sniff(const uint8_t* d, size_t n) {
  if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return Format::Png;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Format::Jpeg;
  std::string_view head(reinterpret_cast<const char*>(d), std::min<size_t>(n, 4096));
  if (head.find("<svg") != std::string_view::npos) return Format::Svg;
  return Format::Unknown;
}

// The app's own picture in `data`, whole: a PNG or JPEG at `scale`, an SVG document drawn at
// `svgScale`. Held to the bounds of the app's own pictures.
std::shared_ptr<Image> decodeOwnPicture(const uint8_t* data, size_t size, double scale,
                                        double svgScale) {
  if (!data || size == 0) return nullptr;
  switch (sniff(data, size)) {
    case Format::Png:
      return imageFromSurface(decodePng(data, size, {}, nullptr), scale);
    case Format::Jpeg:
      return imageFromSurface(
          decodeJpeg(data, size, {}, false, nullptr, kOwnPictureBounds.jpegMemory), scale);
    case Format::Svg:
      return imageFromSurface(decodeSvg(data, size, svgScale), svgScale);
    case Format::Unknown:
      break;
  }
  return nullptr;
}

// Pixels a point of an SVG document has before scaled-down decoding reduces it.
constexpr double kSvgScale = 2;

// Scaled-down decoding (Image::fromDataScaledDown, Image::decodeRaster). With `exif` false, a
// JPEG's EXIF thumbnail is not looked at (it was, and would not do); with `svg` false, an SVG
// document is no image and never reaches the SVG renderer. A JPEG and the EXIF thumbnail in it
// are held to `bounds` (the caller checks the picture's own stated pixels).
std::shared_ptr<Image> decodeScaledDown(const uint8_t* data, size_t size, Size box,
                                        DownscaleMode mode, bool exif, bool svg,
                                        DecodeOutcome* outcome, const DecodeBounds& bounds) {
  setOutcome(outcome, DecodeOutcome::NotAnImage);
  if (!data || size == 0) return nullptr;
  switch (sniff(data, size)) {
    case Format::Png:
      return pngScaledDown(data, size, box, mode, outcome);
    case Format::Jpeg:
      return jpegScaledDown(data, size, box, mode, exif, outcome, bounds);
    case Format::Svg:
      if (!svg) return nullptr;
      return svgScaledDown(data, size, box, mode, kSvgScale, outcome);
    case Format::Unknown:
      break;
  }
  return nullptr;
}

std::string resourcesDir() {
  const char* env = std::getenv("VRV_RESOURCES");
  return env && *env ? env : VRV_RESOURCES_DIR;
}

// ---- Raster copies of SVG images (Image::writeRasterCopy) ----
// A 32-byte header, then the premultiplied ARGB32 rows without padding.
constexpr char kRasterMagic[8] = {'V', 'R', 'V', 'A', 'R', 'G', 'B', '1'};
struct RasterHeader {
  char magic[8];
  uint64_t sourceHash;  // FNV-1a of the SVG's bytes
  uint32_t width, height;
  uint32_t scaleHundredths;
  uint32_t reserved;
};
static_assert(sizeof(RasterHeader) == 32);

uint64_t fnv1a(const uint8_t* data, size_t size) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  return hash;
}

// The build's copies, or $VRV_RASTER_IMAGES when set (empty: none).
std::string rasterPathOf(const std::string& svgFile) {
  const char* env = std::getenv("VRV_RASTER_IMAGES");
  const std::string dir = env ? env : VRV_RASTER_DIR;
  return dir.empty() ? std::string() : dir + "/" + svgFile + ".argb";
}

// The copy at `path` when it was made from `svg` at `scale`; null otherwise (no copy, another
// source, a short or foreign file).
std::shared_ptr<Image> readRasterCopy(const std::string& path, const std::vector<uint8_t>& svg,
                                      double scale) {
  if (path.empty()) return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::shared_ptr<Image> image;
  RasterHeader header{};
  if (::read(fd, &header, sizeof header) == ssize_t(sizeof header) &&
      std::memcmp(header.magic, kRasterMagic, sizeof kRasterMagic) == 0 &&
      header.sourceHash == fnv1a(svg.data(), svg.size()) &&
      header.scaleHundredths == uint32_t(std::lround(scale * 100)) && header.width > 0 &&
      header.height > 0 && header.width <= 16384 && header.height <= 16384) {
    cairo_surface_t* surface = createSurface(int(header.width), int(header.height));
    if (surface) {
      cairo_surface_flush(surface);
      uint8_t* data = cairo_image_surface_get_data(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      const size_t row = size_t(header.width) * 4;
      bool complete = true;
      for (uint32_t y = 0; y < header.height && complete; ++y)
        complete = ::read(fd, data + size_t(y) * size_t(stride), row) == ssize_t(row);
      uint8_t extra;
      complete = complete && ::read(fd, &extra, 1) == 0;
      if (complete) {
        cairo_surface_mark_dirty(surface);
        image = imageFromSurface(surface, scale);
      } else {
        cairo_surface_destroy(surface);
      }
    }
  }
  ::close(fd);
  return image;
}

std::mutex& cacheMutex() {
  static std::mutex m;
  return m;
}

std::unordered_map<std::string, std::shared_ptr<Image>>& cache() {
  static std::unordered_map<std::string, std::shared_ptr<Image>> c;
  return c;
}

// A bundle name is a file name, or names of the bundle's folders and a file name joined by "/"
// ("gameBluerImage/1.jpg"): nothing that leaves the images folder or that the system would cut
// short (a zero byte).
bool isBundleName(std::string_view name) {
  for (;;) {
    const size_t slash = name.find('/');
    if (!FileManager::isPlainName(name.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    name.remove_prefix(slash + 1);
  }
}

// Names (or files) whose lookup went wrong in a way worth telling, each told once. Bounded, so
// that a server sending ever new bad names cannot grow it without end.
constexpr size_t kMaxToldNames = 256;

std::unordered_set<std::string>& toldNames() {
  static std::unordered_set<std::string> told;
  return told;
}

bool firstTellingOf(const std::string& key) {
  std::lock_guard lock(cacheMutex());
  auto& told = toldNames();
  if (told.size() >= kMaxToldNames || told.count(key)) return false;
  told.insert(key);
  return true;
}

// The name as a log can show it: printable ASCII kept, other bytes as \xNN, cut at 80.
std::string loggable(std::string_view name) {
  std::string out;
  for (unsigned char c : name.substr(0, 80)) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  if (name.size() > 80) out += "...";
  return out;
}

bool endsWithNoCase(const std::string& s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i])
      return false;
  return true;
}

}  // namespace

Image::Image(std::shared_ptr<Surface> surface, int pixelWidth, int pixelHeight, double scale)
    : surface_(std::move(surface)),
      pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight),
      scale_(scale > 0 ? scale : 1) {}

std::shared_ptr<Image> Image::named(const std::string& name) {
  if (name.empty()) return nullptr;
  if (!isBundleName(name)) {
    if (firstTellingOf(name))
      log(LogLevel::Warn, "image name \"%s\" is not a bundle name: no image", loggable(name).c_str());
    return nullptr;
  }
  const std::string dir = resourcesDir() + "/images/";
  const std::string key = dir + name;
  {
    std::lock_guard lock(cacheMutex());
    if (auto it = cache().find(key); it != cache().end()) return it->second;
  }
  std::string base = name, ext;
  for (std::string_view e : {".png", ".jpg", ".jpeg", ".svg"}) {
    if (endsWithNoCase(name, e)) {
      base = name.substr(0, name.size() - e.size());
      ext = std::string(e.substr(1));
      break;
    }
  }
  // A name that already says "@2x" or "@3x" gives its own scale.
  double ownScale = endsWithNoCase(base, "@2x") ? 2 : endsWithNoCase(base, "@3x") ? 3 : 1;
  struct Candidate {
    std::string file;
    double scale;
  };
  std::vector<Candidate> candidates;
  if (ext.empty() || ext == "png") {
    if (ownScale == 1) {
      candidates.push_back({base + "@2x.png", 2});
      candidates.push_back({base + "@3x.png", 3});
    }
    candidates.push_back({base + ".png", ownScale});
  }
  if (ext.empty() || ext == "jpg") candidates.push_back({base + ".jpg", ownScale});
  if (ext == "jpeg") candidates.push_back({base + ".jpeg", ownScale});
  if (ext.empty() || ext == "svg") candidates.push_back({base + ".svg", 2});

  bool unreadable = false;  // a file is there but could not be read, which was told instead
  for (auto& c : candidates) {
    Error error;
    std::optional<FileManager::Bytes> read = FileManager::readFile(dir + c.file, &error);
    if (!read) {
      // Most candidates are simply not there; a file that is there but cannot be read is told.
      if (error.code != ENOENT && error.code != ENOTDIR) {
        unreadable = true;
        if (firstTellingOf(dir + c.file))
          log(LogLevel::Warn, "image \"%s\": %s", loggable(name).c_str(), error.message.c_str());
      }
      continue;
    }
    const FileManager::Bytes& bytes = *read;
    std::shared_ptr<Image> decoded;
    if (endsWithNoCase(c.file, ".svg")) decoded = readRasterCopy(rasterPathOf(c.file), bytes, c.scale);
    if (!decoded) decoded = decodeOwnPicture(bytes.data(), bytes.size(), c.scale, c.scale);
    if (!decoded) continue;
    decoded->name_ = name;
    std::lock_guard lock(cacheMutex());
    auto [it, inserted] = cache().emplace(key, decoded);
    return it->second;  // another thread may have decoded it first; keep one copy
  }
  // A picture the code asks for by name and the bundle lacks draws as nothing, which is easy to
  // miss on screen: say so, once per name.
  if (!unreadable && firstTellingOf(key))
    log(LogLevel::Warn, "%s \"%s\" in %s", kMissingImageMessage, loggable(name).c_str(), dir.c_str());
  return nullptr;
}

std::shared_ptr<Image> Image::fromFile(const std::string& path, double scale) {
  std::optional<FileManager::Bytes> bytes = FileManager::readFile(path);
  if (!bytes) return nullptr;
  return fromData(*bytes, scale);
}

std::shared_ptr<Image> Image::fromDataScaledDown(const std::vector<uint8_t>& bytes, Size box,
                                                 DownscaleMode mode) {
  return decodeScaledDown(bytes.data(), bytes.size(), box, mode, true, true, nullptr,
                          kOwnPictureBounds);
}

std::optional<Size> Image::rasterPixelSize(const uint8_t* data, size_t size) {
  if (!data) return std::nullopt;
  switch (sniff(data, size)) {
    case Format::Png:
      return pngHeaderSize(data, size);
    case Format::Jpeg:
      return jpegHeaderSize(data, size);
    case Format::Svg:
    case Format::Unknown:
      break;
  }
  return std::nullopt;
}

namespace {

// A box of no size asks for the whole picture.
Size wholeIfEmpty(Size box) {
  return box.width > 0 && box.height > 0 ? box : Size{INFINITY, INFINITY};
}

// Image::decodeRaster, with the EXIF thumbnail looked at or not (`exif`), the picture and its
// parts held to `bounds`.
DecodedPicture decodeRasterBytes(const uint8_t* data, size_t size, Size box, DownscaleMode mode,
                                 const DecodeBounds& bounds, bool exif) {
  DecodedPicture picture;
  if (workersEnding()) {
    picture.outcome = DecodeOutcome::Stopped;
    return picture;
  }
  const std::optional<Size> full = Image::rasterPixelSize(data, size);
  if (!full) return picture;
  picture.full = *full;
  if (full->width * full->height > bounds.maxPixels) {
    picture.outcome = DecodeOutcome::TooLarge;
    return picture;
  }
  picture.image = decodeScaledDown(data, size, wholeIfEmpty(box), mode, exif, false,
                                   &picture.outcome, bounds);
  if (!picture.image && picture.outcome == DecodeOutcome::Decoded)
    picture.outcome = DecodeOutcome::NotAnImage;  // no memory for the image, or its turned copy
  if (picture.outcome != DecodeOutcome::Decoded) picture.image = nullptr;
  return picture;
}

}  // namespace

DecodedPicture Image::decodeRaster(const uint8_t* data, size_t size, Size box,
                                   DownscaleMode mode, double maxPixels) {
  return decodeRasterBytes(data, size, box, mode, {maxPixels, jpegMemoryFor(maxPixels)}, true);
}

DecodedPicture Image::decodeRasterFile(const std::string& path, Size box, DownscaleMode mode,
                                       const LocalPictureBounds& bounds) {
  DecodedPicture picture;
  if (workersEnding()) {
    picture.outcome = DecodeOutcome::Stopped;
    return picture;
  }
  // A file that says it is longer is not read; one put in its place since is held to the bound
  // by the reads themselves.
  const std::optional<uint64_t> length = FileManager::sizeOfItem(path);
  if (!length || *length > bounds.maxBytes) return picture;
  // A bound of 0 takes no JPEG of several scans rather than any.
  const DecodeBounds decodeBounds{bounds.maxPixels, std::max<size_t>(bounds.maxJpegMemory, 1)};
  // The EXIF block (at most 64 KB) and the tables before the frame header: a photo whose
  // thumbnail will do is read no further.
  constexpr size_t kHeadBytes = 128 * 1024;
  bool exif = true;
  if (*length > kHeadBytes) {
    const std::optional<FileManager::Bytes> head = FileManager::readFileHead(path, kHeadBytes);
    if (!head) return picture;
    if (sniff(head->data(), head->size()) == Format::Jpeg)
      if (const std::optional<JpegHead> jpeg = readJpegHead(head->data(), head->size());
          jpeg && jpeg->width > 0 && jpeg->height > 0) {
        exif = false;
        picture.full = {double(jpeg->width), double(jpeg->height)};
        if (picture.full.width * picture.full.height > bounds.maxPixels) {
          picture.outcome = DecodeOutcome::TooLarge;
          return picture;
        }
        DecodeFault fault;
        if (auto image = scaledDownFromExif(head->data(), *jpeg, wholeIfEmpty(box), mode,
                                            decodeBounds, fault)) {
          picture.image = std::move(image);
          picture.outcome = DecodeOutcome::Decoded;
          return picture;
        }
        if (fault.bounded()) {
          picture.outcome = failureOf(fault);
          return picture;
        }
      }
  }
  const std::optional<FileManager::Bytes> bytes =
      FileManager::readBoundedFile(path, bounds.maxBytes);
  if (!bytes) return DecodedPicture{};
  return decodeRasterBytes(bytes->data(), bytes->size(), box, mode, decodeBounds, exif);
}

uint64_t Image::svgDocumentsOpened() {
  return svgDocumentsOpenedCount();
}

std::shared_ptr<Image> Image::withContentsOfFile(const std::string& path) {
  std::string stem = path.substr(path.find_last_of('/') + 1);
  if (auto dot = stem.find_last_of('.'); dot != std::string::npos) stem.resize(dot);
  const double scale = endsWithNoCase(stem, "@2x") ? 2 : endsWithNoCase(stem, "@3x") ? 3 : 1;
  return fromFile(path, scale);
}

std::shared_ptr<Image> Image::fromData(const std::vector<uint8_t>& bytes, double scale) {
  // Vector images are rasterised sharp enough for the 2x screen at least.
  return decodeOwnPicture(bytes.data(), bytes.size(), scale, std::max(scale, 2.0));
}

std::optional<Size> Image::pixelSizeOfData(const std::vector<uint8_t>& bytes, double scale) {
  const uint8_t* d = bytes.data();
  const size_t n = bytes.size();
  switch (sniff(d, n)) {
    case Format::Png:
    case Format::Jpeg:
      return rasterPixelSize(d, n);
    case Format::Svg:
      return svgPixelSize(d, n, std::max(scale, 2.0));
    case Format::Unknown:
      break;
  }
  return std::nullopt;
}

std::shared_ptr<Image> Image::filled(Size points, const Color& color, double scale) {
  auto ctx = GraphicsContext::bitmap(points, scale);
  ctx->fillRect({{0, 0}, points}, color);
  return ctx->makeImage();
}

namespace {

// An image of `height` rows of `width` 32-bit pixels, `stride` bytes apart, each row copied by
// `copyRow(to, from, width)`: the one pass over the pixels.
template <class CopyRow>
std::shared_ptr<Image> imageFromRows(int width, int height, const uint8_t* pixels, int stride, double scale,
                                     CopyRow copyRow) {
  if (!pixels || width <= 0 || height <= 0 || stride < width * 4) return nullptr;
  cairo_surface_t* s = createSurfaceToFill(width, height);
  if (!s) return nullptr;
  unsigned char* dst = cairo_image_surface_get_data(s);
  const int dstStride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y)
    copyRow(dst + size_t(y) * size_t(dstStride), pixels + size_t(y) * size_t(stride), size_t(width));
  cairo_surface_mark_dirty(s);
  return imageFromSurface(s, scale);
}

}  // namespace

std::shared_ptr<Image> Image::fromPixels(int width, int height, const uint8_t* argb, int stride,
                                         double scale) {
  return imageFromRows(width, height, argb, stride, scale, [](uint8_t* to, const uint8_t* from, size_t n) {
    std::memcpy(to, from, n * 4);
  });
}

std::shared_ptr<Image> Image::fromOpaquePixels(int width, int height, const uint8_t* xrgb, int stride,
                                               double scale) {
  return imageFromRows(width, height, xrgb, stride, scale, [](uint8_t* to, const uint8_t* from, size_t n) {
    for (size_t x = 0; x < n; ++x) {
      uint32_t pixel;  // the rows need not be aligned for 32-bit reads
      std::memcpy(&pixel, from + x * 4, 4);
      pixel |= 0xff000000u;
      std::memcpy(to + x * 4, &pixel, 4);
    }
  });
}

void Image::clearCache() {
  std::lock_guard lock(cacheMutex());
  cache().clear();
  toldNames().clear();
}

std::shared_ptr<Image> Image::resizable(const EdgeInsets& capInsets, ImageResizingMode mode) const {
  auto copy = std::make_shared<Image>(*this);
  copy->capInsets_ = capInsets;
  copy->resizingMode_ = mode;
  return copy;
}

std::shared_ptr<Image> Image::stretchable(int leftCapWidth, int topCapHeight) const {
  // The middle column and row (one point) stretch; a zero cap stretches the whole axis.
  Size s = size();
  EdgeInsets caps;
  caps.left = std::max(0, leftCapWidth);
  caps.top = std::max(0, topCapHeight);
  caps.right = caps.left > 0 ? std::max(0.0, s.width - caps.left - 1) : 0;
  caps.bottom = caps.top > 0 ? std::max(0.0, s.height - caps.top - 1) : 0;
  return resizable(caps, ImageResizingMode::Stretch);
}

std::shared_ptr<Image> Image::withRenderingMode(ImageRenderingMode mode) const {
  auto copy = std::make_shared<Image>(*this);
  copy->renderingMode_ = mode;
  return copy;
}

std::shared_ptr<Image> Image::scaledTo(Size points) const {
  if (points.width <= 0 || points.height <= 0) return nullptr;
  auto ctx = GraphicsContext::bitmap(points, scale_);
  ctx->drawImage(*this, {{0, 0}, points});
  auto out = ctx->makeImage();
  if (out) out->renderingMode_ = renderingMode_;
  return out;
}

std::shared_ptr<Image> Image::cropped(const Rect& pixelRect) const {
  Rect r = pixelRect.standardized().intersection({0, 0, double(pixelWidth_), double(pixelHeight_)});
  int x0 = static_cast<int>(std::floor(r.minX())), y0 = static_cast<int>(std::floor(r.minY()));
  int x1 = static_cast<int>(std::ceil(r.maxX())), y1 = static_cast<int>(std::ceil(r.maxY()));
  if (x1 <= x0 || y1 <= y0 || !surface_) return nullptr;
  cairo_surface_t* s = createSurface(x1 - x0, y1 - y0);
  if (!s) return nullptr;
  cairo_t* cr = cairo_create(s);
  cairo_set_source_surface(cr, surface_->surface, -x0, -y0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  auto out = imageFromSurface(s, scale_);
  if (out) out->renderingMode_ = renderingMode_;
  return out;
}

Color Image::pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_) return Color::clear();
  const unsigned char* data = cairo_image_surface_get_data(surface_->surface);
  int stride = cairo_image_surface_get_stride(surface_->surface);
  uint32_t p = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x];
  unsigned a = p >> 24;
  if (a == 0) return Color::clear();
  auto un = [&](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a) / 255.0; };
  return {un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF), a / 255.0};
}

std::vector<uint8_t> Image::pngData() const {
  std::vector<uint8_t> out;
  if (!surface_) return out;
  if (!encodePng(surface_->surface, out)) out.clear();
  return out;
}

std::vector<uint8_t> Image::jpegData(double quality) const {
  std::vector<uint8_t> out;
  if (!surface_) return out;
  int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
  if (!encodeJpeg(surface_->surface, std::max(1, q), out)) out.clear();
  return out;
}

bool Image::writePNG(const std::string& path, Error* error) const {
  std::vector<uint8_t> data = pngData();
  if (data.empty()) {
    if (error) *error = Error{kFileErrorDomain, EINVAL, "no picture to write", {}};
    return false;
  }
  return FileManager::writeUserFile(
      path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), 0644,
      error);
}

std::string Image::rasterCopyPath(const std::string& svgFile) {
  return rasterPathOf(svgFile);
}

bool Image::writeRasterCopy(const std::vector<uint8_t>& svg, const std::string& path) {
  constexpr double kScale = 2;  // as named() rasterises SVG images
  if (sniff(svg.data(), svg.size()) != Format::Svg) return false;
  auto image = decodeOwnPicture(svg.data(), svg.size(), kScale, kScale);
  if (!image || !image->surface()) return false;
  cairo_surface_t* surface = image->surface()->surface;
  cairo_surface_flush(surface);
  RasterHeader header{};
  std::memcpy(header.magic, kRasterMagic, sizeof kRasterMagic);
  header.sourceHash = fnv1a(svg.data(), svg.size());
  header.width = uint32_t(image->pixelWidth());
  header.height = uint32_t(image->pixelHeight());
  header.scaleHundredths = uint32_t(std::lround(kScale * 100));
  const size_t row = size_t(header.width) * 4;
  std::vector<uint8_t> out(sizeof header + row * header.height);
  std::memcpy(out.data(), &header, sizeof header);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (uint32_t y = 0; y < header.height; ++y)
    std::memcpy(out.data() + sizeof header + row * y, data + size_t(y) * size_t(stride), row);
  return FileManager::writeFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
}

}  // namespace kit
