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
#include "kit/render/Image.h"
#include "kit/ui/Screen.h"

namespace kit {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderName = "PhotoLibrary";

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

std::string fileURL(const std::string& path) {
  return "file://" + percentEncode(path, PercentAllowed::URLPathAllowed);
}

}  // namespace

PhotoLibrary& PhotoLibrary::shared() {
  static const bool hooked = registerResetHook("kit::PhotoLibrary", ResetStage::Settings, [] {
    shared().setRootPath(std::nullopt);
    shared().setAuthorizationStatus(AuthorizationStatus::Authorized);
  });
  (void)hooked;
  static PhotoLibrary* library = new PhotoLibrary();
  return *library;
}

void PhotoLibrary::setRootPath(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  root_ = std::move(path);
  imageCache_.clear();
}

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

std::optional<std::vector<PhotoLibrary::Group>> PhotoLibrary::enumerateGroups(Error* error) const {
  auto fail = [&](int code, const std::string& message) -> std::optional<std::vector<Group>> {
    if (error) *error = Error{kPhotoLibraryErrorDomain, code, message, {}};
    return std::nullopt;
  };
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
    std::error_code typeError;
    if (it->is_directory(typeError) && !it->is_symlink(typeError))
      albums.push_back(Group{it->path().filename().string(), it->path().string(), false,
                             fileURL(it->path().string())});
  }
  std::sort(albums.begin(), albums.end(),
            [](const Group& a, const Group& b) { return a.name < b.name; });
  groups.insert(groups.end(), albums.begin(), albums.end());
  return groups;
}

std::optional<PhotoLibrary::Group> PhotoLibrary::groupForURL(const std::string& url) const {
  auto groups = enumerateGroups();
  if (!groups) return std::nullopt;
  for (Group& group : *groups)
    if (group.url == url) return std::move(group);
  return std::nullopt;
}

std::vector<PhotoLibrary::Asset> PhotoLibrary::assetsOfGroup(const Group& group) const {
  std::vector<Asset> assets;
  std::error_code ec;
  for (fs::directory_iterator it(group.path, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code fileError;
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

Size PhotoLibrary::screenPixelSize() {
  const Size native = Screen::main().nativeSize();
  return {std::min(native.width, native.height), std::max(native.width, native.height)};
}

std::shared_ptr<Image> PhotoLibrary::fullScreenImage(const Asset& asset, Size screenPixels,
                                                     bool cacheable) const {
  std::error_code ec;
  const auto size = fs::file_size(asset.path, ec);
  if (ec) return nullptr;
  const auto time = fs::last_write_time(asset.path, ec);
  const std::string stamp =
      std::to_string(size) + "@" + std::to_string(ec ? 0 : time.time_since_epoch().count());
  if (cacheable) {
    std::lock_guard lock(mutex_);
    for (auto it = imageCache_.begin(); it != imageCache_.end(); ++it)
      if (it->url == asset.url && it->stamp == stamp) {
        imageCache_.splice(imageCache_.begin(), imageCache_, it);
        return it->image;
      }
  }
  auto decoded = Image::fromFile(asset.path, 1);
  if (!decoded || decoded->pixelWidth() <= 0 || decoded->pixelHeight() <= 0) return nullptr;
  const double width = decoded->pixelWidth(), height = decoded->pixelHeight();
  const double ratio = std::min({1.0, screenPixels.width / width, screenPixels.height / height});
  std::shared_ptr<Image> image = decoded;
  if (ratio < 1) {
    image = decoded->scaledTo(
        {std::max(1.0, std::round(width * ratio)), std::max(1.0, std::round(height * ratio))});
  } else if (decoded->scale() != 1) {
    image = decoded->scaledTo({width, height});
  }
  if (!image || !cacheable) return image;
  std::lock_guard lock(mutex_);
  imageCache_.push_front(CachedImage{asset.url, stamp, image});
  while (imageCache_.size() > kFullScreenCacheSize) imageCache_.pop_back();
  return image;
}

void PhotoLibrary::loadFullScreenImage(const std::string& groupURL, const std::string& assetURL,
                                       ImageCompletion completion) const {
  const Size pixels = screenPixelSize();
  dispatchGlobal([this, groupURL, assetURL, pixels, completion = std::move(completion)] {
    std::shared_ptr<Image> image;
    if (auto asset = assetForURL(groupURL, assetURL)) image = fullScreenImage(*asset, pixels);
    dispatchMain([completion, image] {
      if (completion) completion(image);
    });
  });
}

std::shared_ptr<Image> PhotoLibrary::cachedFullScreenImage(const std::string& assetURL) const {
  std::lock_guard lock(mutex_);
  for (const CachedImage& cached : imageCache_)
    if (cached.url == assetURL) return cached.image;
  return nullptr;
}

}  // namespace kit
