#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Error.h"
#include "kit/core/Geometry.h"
#include "kit/render/Image.h"

namespace kit {

// The phone's photo library, stood in for by a folder: the files directly in it are the
// camera roll, each folder in it an album of the files it holds (a link to a camera-roll
// file puts that file in the album too). The folder is `setRootPath()` (tests), else the
// setting "photoLibrary.path", else "PhotoLibrary" in the app's home. A missing folder is an
// empty library. Any local process may put files there: a photo is read and decoded within
// kPhotoBounds, as a PNG or a JPEG only (Image::decodeRasterFile); any other file, a longer
// one, a pipe or a device is no image. Thread-safe.
class PhotoLibrary {
 public:
  enum class AuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };
  enum class AssetType { Photo, Video, Unknown };

  struct Asset {
    AssetType type = AssetType::Unknown;
    std::string fileName;  // of the default representation
    std::string url;       // a "file://" URL of the file
    std::string path;
    int64_t size = 0;  // bytes
  };

  struct Group {
    std::string name;  // "Camera Roll" or the album's folder name
    std::string path;
    bool isCameraRoll = false;
    std::string url;  // a "file://" URL of the folder, stable while the folder is
  };

  static PhotoLibrary& shared();

  // What a file of the library may take to be shown: a camera's pictures (a phone's camera
  // writes up to 48 megapixels, in JPEGs of 25 MB at most, read a row at a time) fit; a JPEG of
  // several scans (a progressive one, no camera's) whose coefficients take more than 32 MB does
  // not, so that the decoders of a grid, one a core, hold a bounded amount at once.
  static constexpr LocalPictureBounds kPhotoBounds{32u << 20, 64.0 * 1024 * 1024, 32u << 20};

  void setRootPath(std::optional<std::string> path);
  std::string rootPath() const;
  // What the user (or the device's policy) allows; Authorized unless set.
  void setAuthorizationStatus(AuthorizationStatus status);
  AuthorizationStatus authorizationStatus() const;

  // The groups of every kind: the camera roll first, then the albums in name order. Fails
  // with kPhotoLibraryAccessUserDeniedError or kPhotoLibraryAccessGloballyDeniedError when
  // access is refused, kPhotoLibraryDataUnavailableError when the folder cannot be read.
  std::optional<std::vector<Group>> enumerateGroups(Error* error = nullptr) const;
  // The group whose `url` is `url`, looked up among enumerateGroups(); nullopt when none has it
  // (or access is refused).
  std::optional<Group> groupForURL(const std::string& url) const;
  // The assets of a group in name order (files only; links are followed, folders skipped).
  std::vector<Asset> assetsOfGroup(const Group& group) const;
  // The asset whose `url` is `assetURL` among the assets of the group whose `url` is
  // `groupURL` (the album is looked up, then walked); nullopt when either is missing.
  std::optional<Asset> assetForURL(const std::string& groupURL, const std::string& assetURL) const;

  // The full-screen image of an asset: its file decoded and scaled down, the aspect kept, to
  // fit the box `screenPixels`; a photo that fits keeps its size. Scale 1, so points are
  // pixels. Null when the file is not an image (within kPhotoBounds). Blocking; any thread. The
  // last few results are kept by asset URL (and the file's size and time), so paging back and
  // forth decodes nothing again; with `cacheable` false the file is decoded afresh and nothing
  // is kept, giving an image that only the caller's thread touches (drawing an image may keep
  // scaled copies inside it, so a worker that draws should not share the main thread's).
  std::shared_ptr<Image> fullScreenImage(const Asset& asset, Size screenPixels,
                                         bool cacheable = true) const;
  // The main screen's size in pixels, portrait (750 × 1334 on the default phone). Main thread.
  static Size screenPixelSize();
  // The full-screen image of the asset `assetURL` of the album `groupURL`, looked up, decoded
  // and scaled on a worker and handed to `completion` on the main queue (null when the album
  // or the asset is missing or the file is no image). The screen size is read at the call.
  // Main thread.
  using ImageCompletion = std::function<void(std::shared_ptr<Image>)>;
  void loadFullScreenImage(const std::string& groupURL, const std::string& assetURL,
                           ImageCompletion completion) const;
  // The image a load above made for `assetURL` and still keeps; null otherwise.
  std::shared_ptr<Image> cachedFullScreenImage(const std::string& assetURL) const;
  // How many full-screen images are kept.
  static constexpr size_t kFullScreenCacheSize = 6;

  // The square thumbnail of a photo for a grid cell of `sidePoints`: the photo's middle square,
  // filling it, at 2 pixels a point (scale 2), turned by its EXIF orientation. The photo is
  // decoded at no more pixels than the thumbnail needs, or taken from the thumbnail a camera
  // stored in it when that one is large enough (Image::decodeRasterFile). Blocking; any
  // thread. Thumbnails are kept in
  // memory by file, its size and modification time, and the side: a file that is unchanged
  // gives the same image again without decoding, a changed one a new image. Null when the
  // file is no image.
  std::shared_ptr<Image> thumbnailImage(const Asset& asset, double sidePoints) const;
  // The kept thumbnail while the file is unchanged; null otherwise. Cheap (one stat of the
  // file): for binding cells on the main thread.
  std::shared_ptr<Image> cachedThumbnail(const Asset& asset, double sidePoints) const;
  // thumbnailImage() on a worker, handed to `completion` on the main queue (never inside this
  // call). Loads of one thumbnail share one decode. Thumbnails are decoded by as many workers
  // at once as the global pool has (one per core), in the order asked. Main thread. The number
  // returned names the load for cancelThumbnailLoad.
  uint64_t loadThumbnail(const Asset& asset, double sidePoints, ImageCompletion completion) const;
  // Withdraws a load: its completion is not called, and a decode that no load waits for any
  // more is dropped unless it has begun (a grid cell scrolled away or given another photo leaves
  // the workers to the cells on the screen). Unknown or finished loads are ignored. Main thread.
  void cancelThumbnailLoad(uint64_t load) const;
  // How many thumbnails are decoded at once.
  static int thumbnailDecoders();
  // The photo at `path` decoded on a worker at no more pixels than it takes to cover or fit
  // `boxPixels` (Image::decodeRasterFile; an infinite box keeps the photo's own size), handed
  // to `completion` on the main queue (null when the file is no image). Nothing is kept. Main
  // thread.
  void loadImage(const std::string& path, Size boxPixels, DownscaleMode mode,
                 ImageCompletion completion) const;
  // Bytes of decoded thumbnail pixels kept; the least recently used go first beyond it.
  static constexpr size_t kThumbnailCacheCost = 32u << 20;
  // Called on the decoding thread just before each photo this class decodes (tests).
  void setWillDecodeForTesting(std::function<void()> hook);

 private:
  PhotoLibrary() = default;
  struct CachedImage {
    std::string url;
    std::string stamp;  // the file's size and time when it was decoded
    std::shared_ptr<Image> image;
  };
  mutable std::mutex mutex_;
  mutable std::list<CachedImage> imageCache_;  // most recent first
  // Thumbnails: `url` holds the file and the side, `stamp` the file's size and time.
  mutable std::list<CachedImage> thumbnails_;  // most recent first
  mutable size_t thumbnailCost_ = 0;
  // Completions waiting for a thumbnail being decoded, with their loads' numbers, by the
  // thumbnail's key; and the key of each load waiting.
  mutable std::map<std::string, std::vector<std::pair<uint64_t, ImageCompletion>>>
      thumbnailWaiters_;
  mutable std::map<uint64_t, std::string> thumbnailLoads_;
  mutable uint64_t lastThumbnailLoad_ = 0;
  // Thumbnail decodes waiting for a worker (with their keys), and how many workers decode
  // thumbnails now.
  mutable std::deque<std::pair<std::string, std::function<void()>>> thumbnailQueue_;
  mutable int thumbnailDecoders_ = 0;
  void startThumbnailDecodes() const;
  std::function<void()> willDecode_;
  void willDecode() const;
  std::optional<std::string> root_;
  AuthorizationStatus status_ = AuthorizationStatus::Authorized;
};

inline constexpr const char* kPhotoLibraryErrorDomain = "ALAssetsLibraryErrorDomain";
enum PhotoLibraryErrorCode : int {
  kPhotoLibraryDataUnavailableError = -3310,
  kPhotoLibraryAccessUserDeniedError = -3311,
  kPhotoLibraryAccessGloballyDeniedError = -3312,
};
inline constexpr const char* kPhotoLibraryCameraRollName = "Camera Roll";
inline constexpr const char* kPhotoLibraryPathSetting = "photoLibrary.path";

}  // namespace kit
