/*
 * Presents a folder on disk as a photo library: the root is the camera roll, the real folders
 * directly inside it are albums, and their files are the assets. Groups and assets are read from
 * disk at each call and found again by comparing file URLs. Decoded pictures are kept in two
 * lists, full-screen images and thumbnails, with the most recently used in front and a stamp that
 * tells when the file has changed. The load methods do their work on the global pool and complete
 * on the main queue. One mutex guards the root, status, lists and thumbnail bookkeeping, and it is
 * not held while a picture is decoded.
 */
#include "kit/services/PhotoLibrary.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <cmath>

#include "kit/core/AppFolders.h"
#include "kit/core/Dispatch.h"
#include "kit/core/ResetHooks.h"
#include "kit/core/Settings.h"
#include "kit/core/Text.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/ui/Screen.h"

namespace kit {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderName = "PhotoLibrary";

// Goes by the text after the last dot, whatever its case: "IMG_1.JPG" is a Photo and "clip.MOV" a
// Video. A name with no dot, or with an ending in neither list, is Unknown.
PhotoLibrary::AssetType typeOfName(const std::string& fileName) {
  auto dot = fileName.rfind('.');
  if (dot == std::string::npos) return PhotoLibrary::AssetType::Unknown;
  std::string ext = toLower(fileName.substr(dot + 1));
  for (const char* video : {"mov", "mp4", "m4v", "3gp"})
    if (ext == video) return PhotoLibrary::AssetType::Video;
  for (const char* photo : {"jpg", "jpeg", "png", "heic", "gif"})
    if (ext == photo) return PhotoLibrary::AssetType::Photo;
  return PhotoLibrary::AssetType::Unknown;
}

// groupForURL and assetForURL compare these URLs as text, so a change to the encoding here stops
// URLs that callers kept from matching.
std::string fileURL(const std::string& path) {
  return "file://" + percentEncode(path, PercentAllowed::URLPathAllowed);
}

// The file's size and modification time, which tell a changed file from the one decoded
// before; empty when the file cannot be read.
std::string fileStamp(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return {};
  const auto time = fs::last_write_time(path, ec);
  // When only the time cannot be read, the stamp is the size followed by "@0", which is still not
  // empty, so the file counts as readable.
  return std::to_string(size) + "@" + std::to_string(ec ? 0 : time.time_since_epoch().count());
}

std::string thumbnailKey(const std::string& path, double side) {
  return std::to_string(side) + " " + path;
}

// Four bytes for each pixel: a thumbnail of 150 by 150 pixels costs 90,000.
size_t costOf(const Image& image) {
  return size_t(image.pixelWidth()) * size_t(image.pixelHeight()) * 4;
}

// The photo in the file at `path` at no more pixels than `box` asks (PNG or JPEG, within the
// library's bounds); null when it is none. A decoded picture has pixels (Image::decodeRaster
// makes no image of none).
std::shared_ptr<Image> decodePhoto(const std::string& path, Size box, DownscaleMode mode) {
  return Image::decodeRasterFile(path, box, mode, PhotoLibrary::kPhotoBounds).image;
}

}  // namespace

PhotoLibrary& PhotoLibrary::shared() {
  // The static makes the registration happen once, on the first use of the library. The setters in
  // the hook take mutex_ themselves, so the hook locks it only after they have returned.
  static const bool hooked = registerResetHook("kit::PhotoLibrary", ResetStage::Settings, [] {
    shared().setRootPath(std::nullopt);
    shared().setAuthorizationStatus(AuthorizationStatus::Authorized);
    shared().setWillDecodeForTesting(nullptr);
    std::lock_guard lock(shared().mutex_);
    // A decode already running is not stopped by this. When it ends and finds no waiters under its
    // key, it calls nobody.
    shared().thumbnailWaiters_.clear();
    shared().thumbnailLoads_.clear();
    shared().thumbnailQueue_.clear();
  });
  (void)hooked;
  // Allocated and not deleted, so the `this` that queued work captures stays valid for as long as
  // the process runs.
  static PhotoLibrary* library = new PhotoLibrary();
  return *library;
}

void PhotoLibrary::setRootPath(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  root_ = std::move(path);
  // Pictures of the earlier root are dropped with it. thumbnailCost_ must stay the sum of the
  // costs in thumbnails_, so it goes to zero along with the list.
  imageCache_.clear();
  thumbnails_.clear();
  thumbnailCost_ = 0;
}

// The path given to setRootPath wins, then a setting that is not empty, then the default folder
// under the app's home. The lock covers only root_ and is released before Settings is asked.
std::string PhotoLibrary::rootPath() const {
  {
    std::lock_guard lock(mutex_);
    if (root_) return *root_;
  }
  if (auto configured = Settings::shared().value(kPhotoLibraryPathSetting);
      configured && !configured->empty())
    return *configured;
  return (fs::path(AppFolders::home()) / kFolderName).string();
}

void PhotoLibrary::setAuthorizationStatus(AuthorizationStatus status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

PhotoLibrary::AuthorizationStatus PhotoLibrary::authorizationStatus() const {
  std::lock_guard lock(mutex_);
  return status_;
}

// `error` may be null, and is written only on failure. The status and the root are fetched through
// methods that lock for themselves, so this must not be called with mutex_ held.
std::optional<std::vector<PhotoLibrary::Group>> PhotoLibrary::enumerateGroups(Error* error) const {
  auto fail = [&](int code, const std::string& message) -> std::optional<std::vector<Group>> {
    if (error) *error = Error{kPhotoLibraryErrorDomain, code, message, {}};
    return std::nullopt;
  };
  // The status is checked before the disk is touched; a status other than these two lets the
  // listing go on.
  switch (authorizationStatus()) {
    case AuthorizationStatus::Denied:
      return fail(kPhotoLibraryAccessUserDeniedError, "User denied access");
    case AuthorizationStatus::Restricted:
      return fail(kPhotoLibraryAccessGloballyDeniedError, "Global denied access");
    default:
      break;
  }
  const std::string root = rootPath();
  std::vector<Group> groups;
  std::error_code ec;
  // A root that does not exist is an empty library, not an error: the result has no groups, not
  // even the camera roll.
  if (!fs::exists(root, ec)) return groups;
  if (!fs::is_directory(root, ec))
    return fail(kPhotoLibraryDataUnavailableError, "The library is not a folder");
  groups.push_back(Group{kPhotoLibraryCameraRollName, root, true, fileURL(root)});
  std::vector<Group> albums;
  fs::directory_iterator it(root, ec);
  if (ec) {
    if (ec == std::errc::permission_denied)
      return fail(kPhotoLibraryAccessUserDeniedError, "User denied access");
    return fail(kPhotoLibraryDataUnavailableError, "The library cannot be read");
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(kPhotoLibraryDataUnavailableError, "The library cannot be read");
    // Kept apart from `ec`, so that an entry whose type cannot be read is passed over without
    // ending the listing. Links to folders are not taken as albums.
    std::error_code typeError;
    if (it->is_directory(typeError) && !it->is_symlink(typeError))
      albums.push_back(Group{it->path().filename().string(), it->path().string(), false,
                             fileURL(it->path().string())});
  }
  // Directory order is unspecified, so albums are sorted by name, byte by byte ("Zoo" comes before
  // "art"). The camera roll is already in `groups` and stays first.
  std::sort(albums.begin(), albums.end(),
            [](const Group& a, const Group& b) { return a.name < b.name; });
  groups.insert(groups.end(), albums.begin(), albums.end());
  return groups;
}

// Lists the library afresh, so a group removed since its URL was handed out is not found. A
// listing that fails also gives nullopt, without its reason.
std::optional<PhotoLibrary::Group> PhotoLibrary::groupForURL(const std::string& url) const {
  auto groups = enumerateGroups();
  if (!groups) return std::nullopt;
  for (Group& group : *groups)
    if (group.url == url) return std::move(group);
  return std::nullopt;
}

// Files of Unknown type are listed too, so callers that want only photos must look at `type`. A
// folder that cannot be opened gives an empty list.
std::vector<PhotoLibrary::Asset> PhotoLibrary::assetsOfGroup(const Group& group) const {
  std::vector<Asset> assets;
  std::error_code ec;
  for (fs::directory_iterator it(group.path, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code fileError;
    // Skipping folders also keeps the albums, which lie inside the camera roll's folder, from
    // showing up as its assets.
    if (!it->is_regular_file(fileError)) continue;  // follows links; skips folders
    Asset asset;
    asset.fileName = it->path().filename().string();
    asset.type = typeOfName(asset.fileName);
    asset.path = it->path().string();
    asset.url = fileURL(asset.path);
    auto size = fs::file_size(it->path(), fileError);
    asset.size = fileError ? 0 : static_cast<int64_t>(size);
    assets.push_back(std::move(asset));
  }
  std::sort(assets.begin(), assets.end(),
            [](const Asset& a, const Asset& b) { return a.fileName < b.fileName; });
  return assets;
}

std::optional<PhotoLibrary::Asset> PhotoLibrary::assetForURL(const std::string& groupURL,
                                                             const std::string& assetURL) const {
  auto group = groupForURL(groupURL);
  if (!group) return std::nullopt;
  for (Asset& asset : assetsOfGroup(*group))
    if (asset.url == assetURL) return std::move(asset);
  return std::nullopt;
}

// The shorter side is always the width, whichever way the screen is turned: a native size of 2048
// by 1536 gives 1536 by 2048.
Size PhotoLibrary::screenPixelSize() {
  const Size native = Screen::main().nativeSize();
  return {std::min(native.width, native.height), std::max(native.width, native.height)};
}

std::shared_ptr<Image> PhotoLibrary::fullScreenImage(const Asset& asset, Size screenPixels,
                                                     bool cacheable) const {
  // Taken before the decode: if the file changes while it is being read, the image is kept under
  // the old stamp and the next call decodes again.
  const std::string stamp = fileStamp(asset.path);
  if (stamp.empty()) return nullptr;
  if (cacheable) {
    std::lock_guard lock(mutex_);
    for (auto it = imageCache_.begin(); it != imageCache_.end(); ++it)
      if (it->url == asset.url && it->stamp == stamp) {
        // Moves the hit to the front without copying it, so that trimming from the back drops the
        // image unused for longest.
        imageCache_.splice(imageCache_.begin(), imageCache_, it);
        return it->image;
      }
  }
  willDecode();
  auto image = decodePhoto(asset.path, screenPixels, DownscaleMode::AspectFit);
  if (!image) return nullptr;
  if (!cacheable) return image;
  std::lock_guard lock(mutex_);
  imageCache_.push_front(CachedImage{asset.url, stamp, image});
  while (imageCache_.size() > kFullScreenCacheSize) imageCache_.pop_back();
  return image;
}

void PhotoLibrary::loadFullScreenImage(const std::string& groupURL, const std::string& assetURL,
                                       ImageCompletion completion) const {
  // Measured on the calling thread, before the work moves to the pool. The completion gets null
  // when the asset is not found or cannot be decoded.
  const Size pixels = screenPixelSize();
  dispatchGlobal([this, groupURL, assetURL, pixels, completion = std::move(completion)] {
    std::shared_ptr<Image> image;
    if (auto asset = assetForURL(groupURL, assetURL)) image = fullScreenImage(*asset, pixels);
    dispatchMain([completion, image] {
      if (completion) completion(image);
    });
  });
}

void PhotoLibrary::setWillDecodeForTesting(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  willDecode_ = std::move(hook);
}

void PhotoLibrary::willDecode() const {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock and called after it is released, so the hook may call back into the
    // library.
    hook = willDecode_;
  }
  if (hook) hook();
}

std::shared_ptr<Image> PhotoLibrary::cachedThumbnail(const Asset& asset, double sidePoints) const {
  const std::string key = thumbnailKey(asset.path, sidePoints);
  // Reads the disk, so it is done before locking. An unreadable file gives an empty stamp, which
  // matches no entry, because thumbnailImage stores none with an empty stamp.
  const std::string stamp = fileStamp(asset.path);
  std::lock_guard lock(mutex_);
  for (auto it = thumbnails_.begin(); it != thumbnails_.end(); ++it)
    if (it->url == key) {
      // The outdated entry stays in the list until thumbnailImage replaces it under the same key.
      if (it->stamp != stamp) return nullptr;
      thumbnails_.splice(thumbnails_.begin(), thumbnails_, it);
      return it->image;
    }
  return nullptr;
}

std::shared_ptr<Image> PhotoLibrary::thumbnailImage(const Asset& asset, double sidePoints) const {
  constexpr double kScale = 2;
  // Written this way round so that NaN is refused along with zero and negative sides.
  if (!(sidePoints > 0)) return nullptr;
  if (auto kept = cachedThumbnail(asset, sidePoints)) return kept;
  const std::string stamp = fileStamp(asset.path);
  if (stamp.empty()) return nullptr;
  const double pixels = std::ceil(sidePoints * kScale);
  willDecode();
  auto photo = decodePhoto(asset.path, {pixels, pixels}, DownscaleMode::AspectFill);
  if (!photo) return nullptr;
  // Filled and centred (a photo smaller than the square is enlarged to cover it).
  const double w = photo->pixelWidth(), h = photo->pixelHeight();
  // The larger ratio covers the square, and the overflow is cut evenly on both sides. For side 75
  // and a decoded picture of 200 by 150, k is max(0.375, 0.5) = 0.5, so it is drawn 100 by 75 at x
  // = -12.5, y = 0.
  const double k = std::max(sidePoints / w, sidePoints / h);
  auto context = GraphicsContext::bitmap({sidePoints, sidePoints}, kScale, true);
  context->drawImage(*photo, {(sidePoints - w * k) / 2, (sidePoints - h * k) / 2, w * k, h * k});
  auto thumbnail = context->makeImage();
  if (!thumbnail) return nullptr;
  const std::string key = thumbnailKey(asset.path, sidePoints);
  std::lock_guard lock(mutex_);
  // Removes an outdated entry, or one another thread added during this decode, so that a key has
  // one entry and its cost is counted once.
  for (auto it = thumbnails_.begin(); it != thumbnails_.end(); ++it)
    if (it->url == key) {
      thumbnailCost_ -= costOf(*it->image);
      thumbnails_.erase(it);
      break;
    }
  thumbnails_.push_front(CachedImage{key, stamp, thumbnail});
  thumbnailCost_ += costOf(*thumbnail);
  // The newest thumbnail is kept even if it alone exceeds the limit.
  while (thumbnailCost_ > kThumbnailCacheCost && thumbnails_.size() > 1) {
    thumbnailCost_ -= costOf(*thumbnails_.back().image);
    thumbnails_.pop_back();
  }
  return thumbnail;
}

// Requests for the same file and side share one decode. thumbnailLoads_ maps a load's number to
// its key, thumbnailWaiters_ maps the key to those waiting, and thumbnailQueue_ holds jobs not yet
// started. All three change under one lock, so cancelThumbnailLoad sees them in step.
uint64_t PhotoLibrary::loadThumbnail(const Asset& asset, double sidePoints,
                                     ImageCompletion completion) const {
  const std::string key = thumbnailKey(asset.path, sidePoints);
  uint64_t load = 0;
  {
    std::lock_guard lock(mutex_);
    load = ++lastThumbnailLoad_;
    thumbnailLoads_[load] = key;
    auto [it, first] = thumbnailWaiters_.try_emplace(key);
    it->second.emplace_back(load, std::move(completion));
    if (!first) return load;  // joins the decode on its way
    thumbnailQueue_.emplace_back(key, [this, asset, sidePoints, key] {
      auto image = thumbnailImage(asset, sidePoints);
      dispatchMain([this, key, image] {
        std::vector<std::pair<uint64_t, ImageCompletion>> waiters;
        {
          std::lock_guard lock(mutex_);
          auto it = thumbnailWaiters_.find(key);
          // Everyone who waited has cancelled, or a reset cleared the table; the thumbnail still
          // stays in the cache if it was made.
          if (it == thumbnailWaiters_.end()) return;
          waiters = std::move(it->second);
          thumbnailWaiters_.erase(it);
          for (auto& [number, waiter] : waiters) thumbnailLoads_.erase(number);
        }
        // Called with the lock released, so a completion may ask for or cancel other thumbnails.
        for (auto& [number, waiter] : waiters)
          if (waiter) waiter(image);
      });
    });
  }
  // Locks mutex_ itself, so it must come after the block above.
  startThumbnailDecodes();
  return load;
}

void PhotoLibrary::cancelThumbnailLoad(uint64_t load) const {
  std::function<void()> dropped;  // released outside the lock
  std::vector<std::pair<uint64_t, ImageCompletion>> gone;
  // Locals are destroyed in reverse order, so declaring the lock last releases it before `gone`
  // and `dropped` destroy the callbacks they hold, whose captured objects might call back in here.
  std::lock_guard lock(mutex_);
  auto found = thumbnailLoads_.find(load);
  if (found == thumbnailLoads_.end()) return;
  const std::string key = std::move(found->second);
  thumbnailLoads_.erase(found);
  auto waiting = thumbnailWaiters_.find(key);
  if (waiting == thumbnailWaiters_.end()) return;
  auto& list = waiting->second;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->first == load) {
      gone.push_back(std::move(*it));
      list.erase(it);
      break;
    }
  // Others still want this thumbnail, so its job stays. With nobody left the job is taken off the
  // queue; one already started is not there and runs to its end.
  if (!list.empty()) return;
  thumbnailWaiters_.erase(waiting);
  for (auto it = thumbnailQueue_.begin(); it != thumbnailQueue_.end(); ++it)
    if (it->first == key) {
      dropped = std::move(it->second);
      thumbnailQueue_.erase(it);
      break;
    }
}

int PhotoLibrary::thumbnailDecoders() {
  return int(std::min(globalWorkerCount(), availableCores()));
}

// Thumbnails are decoded by at most thumbnailDecoders() workers at a time, in the order asked,
// so that a grid of large photos leaves the global pool's queue to other work between them (the
// crop editor's picture waits for one decode at most).
void PhotoLibrary::startThumbnailDecodes() const {
  std::vector<std::function<void()>> jobs;
  {
    const int most = thumbnailDecoders();
    std::lock_guard lock(mutex_);
    while (thumbnailDecoders_ < most && !thumbnailQueue_.empty()) {
      // The place is counted as the job is taken, under the same lock, so calls from several
      // threads cannot exceed the limit together.
      ++thumbnailDecoders_;
      jobs.push_back(std::move(thumbnailQueue_.front().second));
      thumbnailQueue_.pop_front();
    }
  }
  for (auto& job : jobs)
    dispatchGlobal([this, job = std::move(job)] {
      job();
      {
        std::lock_guard lock(mutex_);
        --thumbnailDecoders_;
      }
      // Hands the freed place to the next job. With a limit of 4 and 10 jobs queued, 4 start at
      // once and each one that ends starts another until the queue is empty.
      startThumbnailDecodes();
    });
}

// Uses neither cache: each call decodes the file again, and the completion gets null if that
// fails.
void PhotoLibrary::loadImage(const std::string& path, Size boxPixels, DownscaleMode mode,
                             ImageCompletion completion) const {
  dispatchGlobal([this, path, boxPixels, mode, completion = std::move(completion)] {
    willDecode();
    auto image = decodePhoto(path, boxPixels, mode);
    dispatchMain([completion, image] {
      if (completion) completion(image);
    });
  });
}

// Looks only in memory: it does not compare the stamp with the file or move the entry to the
// front.
std::shared_ptr<Image> PhotoLibrary::cachedFullScreenImage(const std::string& assetURL) const {
  std::lock_guard lock(mutex_);
  for (const CachedImage& cached : imageCache_)
    if (cached.url == assetURL) return cached.image;
  return nullptr;
}

}  // namespace kit
