#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Error.h"

namespace kit {

// The phone's photo library, stood in for by a folder: the files directly in it are the
// camera roll, each folder in it an album of the files it holds (a link to a camera-roll
// file puts that file in the album too). The folder is `setRootPath()` (tests), else the
// setting "photoLibrary.path", else "PhotoLibrary" in the app's home. A missing folder is an
// empty library. Thread-safe.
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

 private:
  PhotoLibrary() = default;
  mutable std::mutex mutex_;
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
