#pragma once

#include <memory>
#include <optional>
#include <string>

namespace kit {
class Image;
struct Size;
enum class DownscaleMode;
}  // namespace kit

// Every folder and file location of the app's own data, inside the app's home:
//
//   Library/dez.edudizuz                       rootCachePath (made on demand)
//   Library/dez.edudizuz/zav.rqvr.data         dataBasePath (made on demand)
//   Library/dez.edudizuz/zav.rqvr.data/glasses.rqvr   glassDataPath (a file path)
//   Library/dez.edudizuz/zav.rqvr.data/head.jpg       headImagePath (a file path)
//   Library/dez.edudizuz/zav.rqcache.archive   cachePath (made on demand)
//   Library/vd                                 videoDownloadPath (made on demand)
//
// Paths are file-system paths; URLs are "file://" URLs of folders (ending in "/"). A folder
// that cannot be made is not reported: the path is returned anyway and later writes into it
// fail. Safe from any thread.
class RQPathTool {
 public:
  // The platform's standard folders, by their directory codes.
  enum class SearchPathDirectory : int {
    LibraryDirectory = 5,
    DocumentDirectory = 9,
    CachesDirectory = 13,
  };

  RQPathTool() = delete;

  // The folder's URL / path; nullopt for a code that names no folder of the app's home.
  static std::optional<std::string> URLForDirectory(SearchPathDirectory directory);
  static std::optional<std::string> pathForDirectory(SearchPathDirectory directory);

  static std::string documentsURL();
  static std::string documentsPath();
  static std::string libraryURL();
  static std::string libraryPath();
  static std::string cachesURL();
  static std::string cachesPath();

  static std::string rootCachePath();
  static std::string dataBasePath();
  static std::string glassDataPath();
  // The logged-in user's own copy of the avatar picture (a JPEG the account settings write);
  // it belongs to that user and goes with a logout or a login of another user.
  static std::string headImagePath();
  // That copy decoded at no more pixels than it takes to cover or fit `box` (as `mode` says),
  // when it is such a picture as the account settings write: a JPEG (or PNG) of one scan, at
  // most 64 kB and 512 × 512 pixels. Null for no copy and for any other file there (another
  // local process may have put it): the copy only stands for the account's avatar address. Quick
  // enough for the main thread: the worst such file takes some 2 ms as a JPEG, 3.5 ms as a PNG
  // (bench/local_pictures_bench).
  static std::shared_ptr<kit::Image> headImage(kit::Size box, kit::DownscaleMode mode);
  static std::string cachePath();
  static std::string videoDownloadCustomDirPath();
  static std::string videoDownloadPath();

  // Moves the item at `from` to `to`.
  static bool changePath(const std::string& from, const std::string& to);

  // Whether a value can stand as one file or folder name: not empty, not "." or "..", without
  // "/" or a zero byte. Values that come from the server (a user id, an advert id) are checked
  // with this before any path is built from them.
  static bool isPlainName(const std::string& name);
};

inline constexpr const char* kRQRootCacheDirName = "dez.edudizuz";
inline constexpr const char* kRQDataBaseDirName = "zav.rqvr.data";
inline constexpr const char* kRQGlassDataFileName = "glasses.rqvr";
inline constexpr const char* kRQHeadImageFileName = "head.jpg";
inline constexpr const char* kRQCacheArchiveDirName = "zav.rqcache.archive";
inline constexpr const char* kRQVideoDownloadDirName = "vd";
