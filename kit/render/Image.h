#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Error.h"
#include "kit/core/Geometry.h"
#include "kit/render/Color.h"

namespace kit {

enum class ImageRenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };
enum class ImageResizingMode { Tile, Stretch };
// How a scaled-down decoding sizes a picture to a box: to cover it, or to fit inside it.
enum class DownscaleMode { AspectFill, AspectFit };

class Image;

// What decoding a picture from outside the app gave (Image::decodeRaster).
enum class DecodeOutcome {
  Decoded,
  NotAnImage,  // no PNG or JPEG (an SVG document included), or damaged, or cut short
  TooLarge,    // its header states more pixels than allowed
  Stopped,     // the workers end (kit::workersEnding()): stopped early; the data may be fine
};

struct DecodedPicture {
  std::shared_ptr<Image> image;  // set exactly when the outcome is Decoded
  DecodeOutcome outcome = DecodeOutcome::NotAnImage;
  Size full;  // the picture's size in pixels as its header states it; zero when unread
};

// What a picture read from a local file may take (Image::decodeRasterFile).
struct LocalPictureBounds {
  size_t maxBytes = 0;     // the file's length
  double maxPixels = 0;    // the picture's, as its header states them
  // What libjpeg may hold for a JPEG whose picture comes in several scans (a progressive one):
  // the coefficients of the whole picture, 2 to 8 bytes a pixel by its colours and sampling.
  size_t maxJpegMemory = 0;
};

// An immutable bitmap with a scale (pixels per point), optional cap insets for stretching and
// a rendering mode. Always shared as std::shared_ptr<Image>.
class Image {
 public:
  struct Surface;  // the pixels (a Cairo ARGB32 surface), defined by the renderer

  // A bundle image from resources/images: "<name>@2x.png", "<name>@3x.png", "<name>.png",
  // "<name>.jpg" or "<name>.svg" (rasterised at scale 2), looked up in that order; `name` may
  // carry an extension, and names of folders in the bundle before it ("folder/name"). The
  // folder is $VRV_RESOURCES/images when that is set. Cached by name (thread-safe; decoding
  // may happen on any thread). Null when there is no such image, and for a name that names no
  // bundle file (empty, "/", "..", a zero byte: names may come from a server) or a file that
  // cannot be read; those two are logged once per name (clearCache forgets what was logged).
  // A plain name the bundle has no image for is logged as a warning starting with
  // kMissingImageMessage, once per name.
  static std::shared_ptr<Image> named(const std::string& name);
  static constexpr const char* kMissingImageMessage = "Image: no bundle image named";
  // PNG, JPEG or SVG from a file or from bytes; null when the data is not an image. SVG is
  // rasterised at `scale` but at least 2, from its size in points. For the app's own files and
  // bytes (the bundle's, its own drawings); a PNG is read as decodeRaster reads one (its pixels
  // alone, nothing past its last row), and no picture of more than 64 M pixels is made.
  static std::shared_ptr<Image> fromFile(const std::string& path, double scale = 1);
  static std::shared_ptr<Image> fromData(const std::vector<uint8_t>& bytes, double scale = 1);
  // The picture in `bytes` at no more pixels than it takes to cover (AspectFill) or fit inside
  // (AspectFit) `box`, in pixels, with its aspect kept; a smaller picture keeps its size. A JPEG
  // is turned the right way up (its EXIF orientation; the box is for the turned picture); it
  // comes from the thumbnail a camera stores in its EXIF block when that one shows the whole
  // picture and is at least that large (and no larger than the picture), else it is decoded
  // reduced (libjpeg's scaling, at the smallest eighth of its size that is not below that) and
  // reduced the rest of the way as its rows come. A PNG is read a row at a time and reduced as
  // it is read (an interlaced one, which comes in passes over the whole picture, is decoded
  // whole first when the sums of its target would take more). Reductions average the area each
  // pixel covers, a source pixel cut by an edge counted by the part it covers. An SVG document
  // is drawn at the reduced size. Scale 1.
  // Null when the data is not an image, or states a size too large to decode. For the app's own
  // bytes: pictures from outside or from local files go through decodeRaster or decodeRasterFile.
  static std::shared_ptr<Image> fromDataScaledDown(const std::vector<uint8_t>& bytes, Size box,
                                                   DownscaleMode mode);
  // Pictures from outside the app (downloaded, a cache of downloads, a stored file of a server's):
  // PNG and JPEG only. Anything else, an SVG document included, is not an image and never
  // reaches the SVG renderer, which can abort while it parses a hostile document or lay out
  // text without bound. The picture in `data` at no more pixels than it takes to cover or fit
  // inside `box` (as fromDataScaledDown; a box of no size gives the whole picture), scale 1,
  // a JPEG turned by its EXIF orientation. Of a PNG only the pixels are read (its texts,
  // compressed or not, and its colour profile are skipped unread), and nothing past its last
  // row. A JPEG whose coefficients libjpeg holds whole (a progressive one) is not an image when
  // they would take more memory than a picture of `maxPixels` may (8.5 bytes a pixel and 8 MB),
  // when its scans are more than encoders write (100) or would go over its blocks more than 16
  // times, or when its DC scans hold fewer bytes than a whole picture's (a bit a block): all
  // told from its markers, before libjpeg makes anything. TooLarge, before any pixel is made,
  // when its header states more than `maxPixels` pixels. The EXIF thumbnail of a JPEG is held
  // to the same bounds: a thumbnail stating more pixels makes the picture TooLarge, one past
  // the memory or the scans' bounds makes it no image (a thumbnail larger than its picture is
  // not used). Stopped when the workers end while it decodes (every decoder looks at
  // kit::workersEnding() between rows, libpng's reading between its reads, and libjpeg's
  // reading of a progressive JPEG's scans between rows of blocks).
  static DecodedPicture decodeRaster(const uint8_t* data, size_t size, Size box,
                                     DownscaleMode mode, double maxPixels);
  // Pictures in local files that another process may put or replace (the app's home is shared
  // with whatever runs as the user; a photo library): the file at `path` decoded as
  // decodeRaster decodes bytes (PNG or JPEG only, TooLarge past `bounds.maxPixels`, reduced to
  // `box`, Stopped at the end of the workers), read as FileManager::readBoundedFile reads: a
  // regular file (a link is followed) of at most `bounds.maxBytes`, never a pipe or a device.
  // A missing, unreadable or longer file is NotAnImage, and a longer one is not read at all. A
  // JPEG whose EXIF thumbnail will do is read no further than its head (128 kB). A JPEG whose
  // scans need more than `bounds.maxJpegMemory` (any, at 0) is NotAnImage, and so is one whose
  // EXIF thumbnail does; the scans are held to their bounds as decodeRaster holds them.
  // Blocking; any thread.
  static DecodedPicture decodeRasterFile(const std::string& path, Size box, DownscaleMode mode,
                                         const LocalPictureBounds& bounds);
  // The size in pixels that decodeRaster reads from the header of a PNG or JPEG; null for
  // anything else.
  static std::optional<Size> rasterPixelSize(const uint8_t* data, size_t size);
  // SVG documents opened for drawing or measuring in this process (tests tell by it that
  // pictures from outside never reach the SVG renderer).
  static uint64_t svgDocumentsOpened();
  // The image in the file at `path`, read on every call (no cache; the platform's
  // imageWithContentsOfFile:): a file name ending in "@2x" or "@3x" before its extension gives
  // that scale, any other 1. Null when the file is missing or not an image. For the app's own
  // files (the bundle's): a file of the app's home goes through decodeRasterFile.
  static std::shared_ptr<Image> withContentsOfFile(const std::string& path);
  // The size in pixels that fromData(bytes, scale) would give, read from the data's header
  // without decoding the pixels, so that a caller can refuse an image too large to decode;
  // null when the header is not one of an image this class reads. An SVG document is opened to
  // be measured: for bytes from outside, rasterPixelSize.
  static std::optional<Size> pixelSizeOfData(const std::vector<uint8_t>& bytes, double scale = 1);
  // A solid image (the platform idiom for turning a colour into an image).
  static std::shared_ptr<Image> filled(Size points, const Color& color, double scale = 2);
  // An image of no pixels (what the platform's [UIImage new] is: bars take it as "no image").
  static std::shared_ptr<Image> empty() { return std::make_shared<Image>(nullptr, 0, 0, 1); }
  // Premultiplied native-endian ARGB32 pixels, `stride` bytes per row.
  static std::shared_ptr<Image> fromPixels(int width, int height, const uint8_t* argb, int stride, double scale = 1);
  // Native-endian XRGB32 pixels, whose alpha byte means nothing (an opaque picture): copied
  // once, made opaque as they are.
  static std::shared_ptr<Image> fromOpaquePixels(int width, int height, const uint8_t* xrgb, int stride,
                                                 double scale = 1);
  // Forgets the decoded images and the names already reported missing.
  static void clearCache();
  // Copies of the bundle's SVG images rasterised by the build (tools/raster-images), so that a
  // launch reads pixels instead of opening the SVG renderer: named() takes "<name>.svg" from
  // the copy at rasterCopyPath("<name>.svg") while that copy was made from the same SVG bytes.
  // The copies' folder is the build's, or $VRV_RASTER_IMAGES when set; the path is empty when
  // there is none.
  static std::string rasterCopyPath(const std::string& svgFile);
  // Writes the copy of `svg` (rasterised at scale 2, as named() does) to `path`, atomically;
  // false when the bytes are not an SVG image or the file cannot be written.
  static bool writeRasterCopy(const std::vector<uint8_t>& svg, const std::string& path);

  Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }
  double scale() const { return scale_; }
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }
  const std::string& name() const { return name_; }

  const EdgeInsets& capInsets() const { return capInsets_; }
  ImageResizingMode resizingMode() const { return resizingMode_; }
  ImageRenderingMode renderingMode() const { return renderingMode_; }
  // Copies sharing the pixels.
  std::shared_ptr<Image> resizable(const EdgeInsets& capInsets, ImageResizingMode mode = ImageResizingMode::Tile) const;
  std::shared_ptr<Image> stretchable(int leftCapWidth, int topCapHeight) const;
  std::shared_ptr<Image> withRenderingMode(ImageRenderingMode mode) const;
  // A new bitmap drawn at `points` with this image's scale.
  std::shared_ptr<Image> scaledTo(Size points) const;
  // A new bitmap holding the part `rect` (in pixels) of this one.
  std::shared_ptr<Image> cropped(const Rect& pixelRect) const;

  // Un-premultiplied colour of one pixel; clear outside the image.
  Color pixel(int x, int y) const;
  std::vector<uint8_t> pngData() const;
  std::vector<uint8_t> jpegData(double quality) const;  // quality 0..1
  // Writes the PNG to a path the user named (a screenshot's): a file there is replaced
  // atomically, a device or a pipe (/dev/stdout) written into as it is
  // (FileManager::writeUserFile, which tells in `error` why it could not).
  bool writePNG(const std::string& path, Error* error = nullptr) const;

  const std::shared_ptr<Surface>& surface() const { return surface_; }
  Image(std::shared_ptr<Surface> surface, int pixelWidth, int pixelHeight, double scale);

 private:
  std::shared_ptr<Surface> surface_;
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  double scale_ = 1;
  EdgeInsets capInsets_;
  ImageResizingMode resizingMode_ = ImageResizingMode::Tile;
  ImageRenderingMode renderingMode_ = ImageRenderingMode::Automatic;
  std::string name_;
};

}  // namespace kit
