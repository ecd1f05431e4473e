#pragma once

// Images from http(s) URLs for lists and pages: a memory part (decoded images, least recently
// used dropped first), a disk part (the downloaded bytes, one file per URL under
// Library/Caches/<folderName>, mode 0600), downloads through the process's HTTP client, and
// decoding on worker threads, never on the main thread. Concurrent loads of one URL share one
// download. Image views bind to it through kit/services/ImageViewLoading.h.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kit/core/Error.h"

namespace kit {

class Image;

// Where a loaded image came from.
enum class ImageCacheType { None, Disk, Memory };

inline constexpr const char* kRemoteImageErrorDomain = "kit.RemoteImage";
enum RemoteImageErrorCode : int64_t {
  kRemoteImageNotAnImage = 1,  // the bytes are no image that can be decoded (or were cut short)
  kRemoteImageTooLarge = 2,    // the image's header states more pixels than allowed
};

// `image` is null exactly when `error` is set. Runs on the main queue.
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
  // Called on the decoding thread just before each decode (a seam for tests).
  std::function<void()> willDecode;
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

  // Loads `url`: from memory, else from disk, else from the network; `completion` runs once
  // on the main queue, never inside this call. A URL that is not http:// or https:// fails at
  // once with kit.net's kNetUnsupportedURL, without a request; a failed download keeps kit.net's
  // error (a status outside 200..299 is kNetBadServerResponse). Callable from any thread.
  LoadId loadImage(const std::string& url, RemoteImageCompletion completion);
  // The load's completion will not run. The download goes on while other loads wait for the
  // same URL, and stops otherwise. Unknown or finished ids are ignored.
  void cancel(LoadId id);

  // The decoded image of `url` when the memory part holds it (marked as just used); cheap
  // enough for binding list rows on the main thread.
  std::shared_ptr<const Image> imageFromMemory(const std::string& url) const;
  // Empties the memory part; the disk part stays (what a memory warning asks).
  void clearMemory();
  // Removes the disk part's files on a worker; `completion` (may be empty) then runs on the
  // main queue. With clearMemory this empties the loader.
  void clearDisk(std::function<void()> completion);
  // Bytes of the disk part's files.
  uint64_t diskSize() const;
  // The file that holds (or would hold) the bytes of `url`.
  std::string diskPath(const std::string& url) const;

  struct Impl;

 private:
  explicit RemoteImageLoader(Config config);
  std::shared_ptr<Impl> current() const;

  mutable std::mutex mutex_;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kit
