#pragma once

// Images from http(s) URLs for lists and pages: a memory part (decoded images, least recently
// used dropped first), a disk part (the downloaded bytes, one file per URL under
// Library/Caches/<folderName>, mode 0600), downloads through the process's HTTP client, and
// decoding on worker threads, never on the main thread. Concurrent loads of one URL share one
// download. A load may ask for the pixels its view shows (ImageTargetSize): the picture is then
// decoded reduced, for that size and no other (a picture reduced for one view and drawn smaller
// in another is reduced twice, and softer), and the memory part keeps a copy for each size
// decoded (a few a URL), each serving the loads of its size. Pictures of more than a megapixel
// are decoded two at a time, so that a page of large pictures does not hold a full raster per
// worker at once. Image views bind to it through kit/services/ImageViewLoading.h.
//
// Pictures are PNG or JPEG (Image::decodeRaster). An SVG document, from the network or the
// disk part, is no image: it never reaches the SVG renderer. A disk copy that is no picture is
// removed and fetched again, and so is one longer than a download may be (unread), and a copy's
// validators longer than a reply's are removed unread (its refresh asks without them); a
// decoding stopped by the end of the workers (kit::workersEnding()) removes and starts nothing.
// A body far longer than its picture's header allows (kit::pictureBodyBound: a PNG of one pixel
// followed by megabytes) stops its download as soon as its first bytes show it, fails as too
// long (kNetDataLengthExceedsMaximum) and is never kept; a disk copy of one is removed. A body
// that holds no PNG or JPEG is read no further than kit::kNoPictureBodyBytes. Of a picture's
// body only the picture is read, decoded, hashed and kept (kit::pictureEnd: a JPEG up to its end
// marker, a PNG up to its IEND chunk; the download stops there); a disk copy kept whole by an
// earlier build is written again without what follows its picture.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kit/core/Error.h"
#include "kit/core/FileManager.h"
#include "kit/core/Geometry.h"
#include "kit/render/Image.h"

namespace kit {

class Image;

// Where a loaded image came from.
enum class ImageCacheType { None, Disk, Memory };

// How one load goes; combined with | into ImageLoadOptions.
enum class ImageLoadOption : unsigned {
  None = 0,
  // Tries again a URL whose earlier load failed for a lasting reason. Without it such a URL
  // fails at once, with the error it failed with, and no request is sent.
  RetryFailed = 1,
  // Keeps the image in the memory part only: the disk part is neither read nor written.
  MemoryOnly = 2,
  // Revalidates a cached copy with the server (a conditional request when the disk part holds
  // the copy's ETag or Last-Modified, else a plain download). The cached copy is delivered
  // first; the completion runs a second time only when the server sends a different image.
  RefreshCached = 4,
  // Accepted for callers that ask for it. Downloads are never queued here (each starts when
  // asked) and kit.net has no request priorities, so it changes nothing yet.
  HighPriority = 8,
  // For image views: the placeholder is shown only when the load ends without an image; until
  // then the view keeps what it shows. The loader itself ignores it.
  DelayPlaceholder = 16,
  // Accepted for pictures that may come after the rest (list avatars); like HighPriority it
  // changes nothing yet, for the same reasons.
  LowPriority = 32,
};

// A set of ImageLoadOption values.
class ImageLoadOptions {
 public:
  constexpr ImageLoadOptions() = default;
  constexpr ImageLoadOptions(ImageLoadOption option) : bits_(static_cast<unsigned>(option)) {}

  constexpr unsigned rawValue() const { return bits_; }
  constexpr bool contains(ImageLoadOption option) const {
    return (bits_ & static_cast<unsigned>(option)) != 0;
  }
  constexpr explicit operator bool() const { return bits_ != 0; }

  friend constexpr ImageLoadOptions operator|(ImageLoadOptions a, ImageLoadOptions b) {
    return fromRaw(a.bits_ | b.bits_);
  }
  friend constexpr ImageLoadOptions operator&(ImageLoadOptions a, ImageLoadOptions b) {
    return fromRaw(a.bits_ & b.bits_);
  }
  constexpr ImageLoadOptions& operator|=(ImageLoadOptions other) {
    bits_ |= other.bits_;
    return *this;
  }
  friend constexpr bool operator==(ImageLoadOptions, ImageLoadOptions) = default;

 private:
  static constexpr ImageLoadOptions fromRaw(unsigned bits) {
    ImageLoadOptions options;
    options.bits_ = bits;
    return options;
  }
  unsigned bits_ = 0;
};

constexpr ImageLoadOptions operator|(ImageLoadOption a, ImageLoadOption b) {
  return ImageLoadOptions(a) | ImageLoadOptions(b);
}
constexpr ImageLoadOptions operator&(ImageLoadOption a, ImageLoadOption b) {
  return ImageLoadOptions(a) & ImageLoadOptions(b);
}

inline constexpr const char* kRemoteImageErrorDomain = "kit.RemoteImage";
enum RemoteImageErrorCode : int64_t {
  kRemoteImageNotAnImage = 1,  // the bytes are no image that can be decoded (or were cut short)
  kRemoteImageTooLarge = 2,    // the image's header states more pixels than allowed
  kRemoteImageStopped = 3,     // the process ends: decoding stopped early (not a lasting failure)
};

// The pixels a load needs: a picture larger than it takes to cover (AspectFill) or fit inside
// (AspectFit) `pixels` is decoded reduced to that size, its aspect kept (scaled while decoding
// where the format allows: a JPEG by libjpeg's scaling). A box of no size asks for the full
// picture. A reduced image keeps the size in points of the full one (its scale is below 1), so
// that what lays out by an image's size is unchanged.
struct ImageTargetSize {
  Size pixels;
  DownscaleMode mode = DownscaleMode::AspectFill;

  bool isFull() const { return !(pixels.width > 0 && pixels.height > 0); }
  // The size in pixels that a picture of `full` pixels is decoded at for this target (never
  // larger than `full`).
  Size reduce(Size full) const;
  friend bool operator==(const ImageTargetSize&, const ImageTargetSize&) = default;
};

// `image` is null exactly when `error` is set. Runs on the main queue: once, or, for a load with
// ImageLoadOption::RefreshCached, first with the cached copy and later with the server's
// different image.
using RemoteImageCompletion =
    std::function<void(std::shared_ptr<const Image> image, std::optional<Error> error,
                       ImageCacheType cacheType, const std::string& url)>;

// How a RemoteImageLoader works (RemoteImageLoader::Config).
struct RemoteImageLoaderConfig {
  static constexpr int64_t kDefaultMaxBodyBytes = 20 * 1024 * 1024;
  static constexpr int64_t kDefaultMaxPixels = 16 * 1024 * 1024;

  std::string folderName = "RemoteImages";  // under AppFolders::caches(), fixed when applied
  // A longer body stops the download (kit.net's kNetDataLengthExceedsMaximum).
  int64_t maxBodyBytes = kDefaultMaxBodyBytes;
  // An image whose header states more pixels is refused before any pixel is allocated.
  int64_t maxPixels = kDefaultMaxPixels;
  // Bytes of decoded pixels the memory part keeps (an image larger than this is not kept).
  size_t memoryCostLimit = 64 * 1024 * 1024;
  double timeout = 30;  // seconds per download
  // Seconds a download goes on once nobody waits for it, so that a load asking for the URL
  // again meanwhile (a screen built anew, a row bound again) takes it over instead of sending
  // the request again; 0 stops it at once. A download whose reply has arrived is always
  // decoded and kept.
  double abandonAfter = 2;
  // Called on the decoding thread just before each decode (a seam for tests).
  std::function<void()> willDecode;
  // Called on the decoding thread once a picture has been decoded for the loads waiting on it,
  // before it is kept and handed to them (a seam for tests).
  std::function<void()> willHandOver;
};

class RemoteImageLoader {
 public:
  static constexpr int64_t kDefaultMaxBodyBytes = RemoteImageLoaderConfig::kDefaultMaxBodyBytes;
  static constexpr int64_t kDefaultMaxPixels = RemoteImageLoaderConfig::kDefaultMaxPixels;
  using Config = RemoteImageLoaderConfig;
  using LoadId = uint64_t;

  // The process's loader, made on first use; it lives for the process.
  static RemoteImageLoader& shared();
  // Drops every load in flight (their results never arrive) and the memory part, and starts
  // again with `config` (the folder is taken from the app folders as they are now). The files
  // of the earlier folder stay. Tests only.
  void resetForTesting(Config config = Config());

  // Loads `url`: from memory, else from disk, else from the network; `completion` runs
  // on the main queue, never inside this call. A URL that is not http:// or https:// fails at
  // once with kit.net's kNetUnsupportedURL, without a request; a failed download keeps kit.net's
  // error (a status outside 200..299 is kNetBadServerResponse). Callable from any thread.
  // A download that failed for a lasting reason (a status outside 200..299, a body too long,
  // bytes that are no image or too many pixels) marks the URL as failed until an image of it
  // is loaded again; see ImageLoadOption::RetryFailed. Loads of one URL share one download
  // when they agree on MemoryOnly and RefreshCached.
  LoadId loadImage(const std::string& url, ImageLoadOptions options,
                   RemoteImageCompletion completion);
  // With no options.
  LoadId loadImage(const std::string& url, RemoteImageCompletion completion);
  // The same for a view that shows the picture at `target`: the image delivered is the picture
  // decoded for the target, with the pixels it needs and no more (a pixel either way, from
  // rounding). Loads of one URL share one download whatever their targets; its bytes are
  // decoded once for each size the loads waiting on it need, and again for a load that joined
  // (or changed size) once the decoding had begun. The picture is checked against each load's
  // target as it is handed to the load (on the main queue): a load that has no image decoded
  // for it (one that joined, or changed size, after the last check) is given the copy in memory
  // decoded for it, or else loaded again at its own size; so is one given a copy held in memory.
  LoadId loadImage(const std::string& url, ImageLoadOptions options, ImageTargetSize target,
                   RemoteImageCompletion completion);
  // The load now needs `target` (its view got its size): a decoding under way, or a picture on
  // its way to the load, is followed by another decoding at that size unless it was decoded
  // for it. A finished load (its completion has run) is left as it is. Unknown ids are ignored.
  void setTargetSize(LoadId id, ImageTargetSize target);
  // The load's completion will not run. The download goes on while other loads wait for the
  // same URL; when none does, it goes on for Config::abandonAfter seconds (a load of the URL
  // meanwhile joins it) and then stops, unless its reply has arrived, which is decoded and
  // kept. Unknown or finished ids are ignored.
  void cancel(LoadId id);

  // The largest decoded image of `url` the memory part holds (marked as just used), whatever
  // size it was decoded at; cheap enough for binding list rows on the main thread.
  std::shared_ptr<const Image> imageFromMemory(const std::string& url) const;
  // The image of `url` held that was decoded for `target` (a full target: the full picture),
  // as a load of that target is given it; null when none is.
  std::shared_ptr<const Image> imageFromMemory(const std::string& url,
                                               ImageTargetSize target) const;
  // Empties the memory part; the disk part stays (what a memory warning asks).
  void clearMemory();
  // Removes the disk part's files on a worker; `completion` (may be empty) then runs on the
  // main queue. With clearMemory this empties the loader.
  void clearDisk(std::function<void()> completion);
  // The same, `completion` told what the removal did (FileManager::removeTree).
  void clearDiskReporting(std::function<void(const FileManager::Removal& removal)> completion);
  // URLs being loaded (from disk or the network) for a load that waits for them now. Once it is
  // zero, every result, and the silent end of a revalidation that found the copy current, is
  // posted to the main queue; tests wait for zero and then for the main queue.
  size_t pendingCount() const;
  // Bytes of the disk part's files.
  uint64_t diskSize() const;
  // The file that holds (or would hold) the bytes of `url`. Its ETag and Last-Modified, when
  // the server sent them, lie next to it in diskPath(url) + ".validators".
  std::string diskPath(const std::string& url) const;

  struct Impl;

 private:
  explicit RemoteImageLoader(Config config);
  std::shared_ptr<Impl> current() const;

  mutable std::mutex mutex_;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kit
