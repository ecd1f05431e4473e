#include "api/transport/RQPathTool.h"

#include "api/transport/NSFileManager+Paths.h"
#include "kit/core/AppFolders.h"
#include "kit/core/FileManager.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"

namespace {

std::string join(const std::string& folder, const std::string& name) {
  return folder + "/" + name;
}

std::string madeFolder(const std::string& path) {
  NSFileManager_Paths::createDirAtPath(path);
  return path;
}

std::string folderURL(const std::string& path) {
  std::string url = "file://" + kit::percentEncode(path, kit::PercentAllowed::URLPathAllowed);
  if (url.back() != '/') url += '/';
  return url;
}

}  // namespace

std::optional<std::string> RQPathTool::pathForDirectory(SearchPathDirectory directory) {
  switch (directory) {
    case SearchPathDirectory::LibraryDirectory:
      return kit::AppFolders::library();
    case SearchPathDirectory::DocumentDirectory:
      return kit::AppFolders::documents();
    case SearchPathDirectory::CachesDirectory:
      return kit::AppFolders::caches();
  }
  return std::nullopt;
}

std::optional<std::string> RQPathTool::URLForDirectory(SearchPathDirectory directory) {
  std::optional<std::string> path = pathForDirectory(directory);
  if (!path) return std::nullopt;
  return folderURL(*path);
}

std::string RQPathTool::documentsURL() {
  return *URLForDirectory(SearchPathDirectory::DocumentDirectory);
}
std::string RQPathTool::documentsPath() {
  return *pathForDirectory(SearchPathDirectory::DocumentDirectory);
}
std::string RQPathTool::libraryURL() {
  return *URLForDirectory(SearchPathDirectory::LibraryDirectory);
}
std::string RQPathTool::libraryPath() {
  return *pathForDirectory(SearchPathDirectory::LibraryDirectory);
}
std::string RQPathTool::cachesURL() {
  return *URLForDirectory(SearchPathDirectory::CachesDirectory);
}
std::string RQPathTool::cachesPath() {
  return *pathForDirectory(SearchPathDirectory::CachesDirectory);
}

std::string RQPathTool::rootCachePath() {
  return madeFolder(join(libraryPath(), kRQRootCacheDirName));
}

std::string RQPathTool::dataBasePath() {
  return madeFolder(join(rootCachePath(), kRQDataBaseDirName));
}

std::string RQPathTool::glassDataPath() {
  return join(dataBasePath(), kRQGlassDataFileName);
}

std::string RQPathTool::headImagePath() {
  return join(dataBasePath(), kRQHeadImageFileName);
}

std::shared_ptr<kit::Image> RQPathTool::headImage(kit::Size box, kit::DownscaleMode mode) {
  // The settings write a baseline JPEG of 500 x 500 pixels, of 20 kB at most.
  constexpr kit::LocalPictureBounds kBounds{64 * 1024, 512 * 512, 0};
  return kit::Image::decodeRasterFile(headImagePath(), box, mode, kBounds).image;
}

std::string RQPathTool::cachePath() {
  return madeFolder(join(rootCachePath(), kRQCacheArchiveDirName));
}

std::string RQPathTool::videoDownloadCustomDirPath() {
  return kRQVideoDownloadDirName;
}

std::string RQPathTool::videoDownloadPath() {
  return madeFolder(join(libraryPath(), videoDownloadCustomDirPath()));
}

bool RQPathTool::changePath(const std::string& from, const std::string& to) {
  return kit::FileManager::moveItem(from, to);
}

bool RQPathTool::isPlainName(const std::string& name) {
  return kit::FileManager::isPlainName(name);
}
