#include "api/transport/RQCache.h"

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>

#include "api/transport/PXMServerModel.h"
#include "api/transport/RQPathTool.h"
#include "kit/core/FileManager.h"
#include "kit/core/ResetHooks.h"
#include "kit/core/Text.h"
#include "kit/crypto/Md5.h"

namespace {

std::mutex gShareMutex;
// Never destroyed at exit: worker threads may still reach the cache while the process ends.
RQCache*& shared() {
  static RQCache* cache = nullptr;
  return cache;
}

kit::Cache::Config shareCacheConfig() {
  kit::Cache::Config config;
  config.name = RQCache::kShareCacheName;
  config.memoryAgeLimit = RQCache::kMemoryAgeLimit;
  config.memoryTrimInterval = RQCache::kMemoryTrimInterval;
  config.diskAgeLimit = RQCache::kDiskAgeLimit;
  config.diskTrimInterval = RQCache::kDiskTrimInterval;
  // The API client looks a reply up on the caller's thread (peekObjectForKey).
  config.indexesDisk = true;
  return config;
}

bool isAcceptedSubPath(const std::string& subPath) {
  for (const auto& component : kit::splitString(subPath, "/"))
    if (component == "..") return false;
  return true;
}

// The archive folder, with the sub-path when one is given; nullopt for a refused sub-path.
std::optional<std::string> archiveFolder(const std::optional<std::string>& subPath) {
  std::string folder = RQPathTool::cachePath();
  if (!subPath || subPath->empty()) return folder;
  if (!isAcceptedSubPath(*subPath)) return std::nullopt;
  return folder + "/" + *subPath;
}

// The item's creation date: its birth time where the file system keeps one, else (older file
// systems, some network mounts) its last modification.
std::optional<double> creationDate(const std::string& path) {
  struct statx stx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &stx) == 0) {
    if (stx.stx_mask & STATX_BTIME)
      return double(stx.stx_btime.tv_sec) + double(stx.stx_btime.tv_nsec) / 1e9;
    if (stx.stx_mask & STATX_MTIME)
      return double(stx.stx_mtime.tv_sec) + double(stx.stx_mtime.tv_nsec) / 1e9;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

// Keeps a folder of archives from growing: when it holds more than the limit, the archive
// created first among those named like one (16 or 32 characters) is removed. One per write.
// Only files go: a sub-folder (a user's lists) is never evicted, whatever the length of its name.
void evictOldestArchive(const std::string& folder) {
  auto names = kit::FileManager::contentsOfDirectory(folder);
  if (names.size() <= RQCache::kArchiveFolderLimit) return;
  std::optional<std::string> oldest;
  double oldestDate = 0;
  for (const auto& name : names) {
    size_t length = kit::utf16Length(name);
    if (length != 16 && length != 32) continue;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(folder + "/" + name, ec))) continue;
    auto date = creationDate(folder + "/" + name);
    if (!date) continue;
    if (!oldest || *date < oldestDate) {
      oldest = name;
      oldestDate = *date;
    }
  }
  if (oldest) kit::FileManager::removeItem(folder + "/" + *oldest);
}

}  // namespace

RQCache::RQCache() : kit::Cache(shareCacheConfig()) {}

RQCache& RQCache::shareCache() {
  static const bool hooked =
      kit::registerResetHook("RQCache", kit::ResetStage::State, [] { resetShareCache(); });
  (void)hooked;
  std::lock_guard lock(gShareMutex);
  auto& cache = shared();
  if (!cache) {
    kit::Cache::registerClass<PXMServerModel>(PXMServerModel::kClassName);
    cache = new RQCache();
  }
  return *cache;
}

void RQCache::resetShareCache() {
  RQCache* old = nullptr;
  {
    std::lock_guard lock(gShareMutex);
    std::swap(old, shared());
  }
  delete old;
}

std::optional<std::string> RQCache::archivePath(const std::string& name,
                                                const std::optional<std::string>& subPath) {
  auto folder = archiveFolder(subPath);
  if (!folder) return std::nullopt;
  return *folder + "/" + kit::crypto::md5Hex(name);
}

bool RQCache::archiveObject(const kit::Codable* object, const std::string& className,
                            const std::optional<std::string>& subPath, const std::string& name) {
  auto folder = archiveFolder(subPath);
  if (!folder) return false;
  kit::FileManager::createDirectory(*folder, true);
  evictOldestArchive(*folder);
  std::string path = *folder + "/" + kit::crypto::md5Hex(name);
  if (!object) return kit::FileManager::removeItem(path);
  return kit::archiveRootObject(*object, className, path);
}

bool RQCache::archiveObject(const kit::Codable* object, const std::string& className,
                            const std::string& name) {
  return archiveObject(object, className, std::nullopt, name);
}

std::optional<kit::Coder> RQCache::unarchiveObjectWithName(
    const std::string& name, const std::optional<std::string>& subPath) {
  auto path = archivePath(name, subPath);
  if (!path) return std::nullopt;
  return kit::unarchiveFile(*path);
}

std::optional<std::vector<kit::Coder>> RQCache::unarchiveListWithName(
    const std::string& name, const std::optional<std::string>& subPath) {
  auto coder = unarchiveObjectWithName(name, subPath);
  if (!coder || coder->className() != kListClassName) return std::nullopt;
  return coder->decodeObjects(kListItemsKey);
}

bool RQCache::archiveValue(const kit::Value& value, const std::optional<std::string>& subPath,
                           const std::string& name) {
  if (value.isNull()) return archiveObject(nullptr, kit::CachedValue::kClassName, subPath, name);
  kit::CachedValue root(value);
  return archiveObject(&root, kit::CachedValue::kClassName, subPath, name);
}

std::optional<kit::Value> RQCache::unarchiveValueWithName(
    const std::string& name, const std::optional<std::string>& subPath) {
  auto coder = unarchiveObjectWithName(name, subPath);
  if (!coder || coder->className() != kit::CachedValue::kClassName) return std::nullopt;
  auto root = kit::CachedValue::initWithCoder(*coder);
  if (!root) return std::nullopt;
  return root->value;
}

bool RQCache::delArchiveWithName(const std::string& name,
                                 const std::optional<std::string>& subPath) {
  auto path = archivePath(name, subPath);
  return path && kit::FileManager::removeItem(*path);
}

bool RQCache::delArchiveWithName(const std::string& name) {
  return delArchiveWithName(name, std::nullopt);
}
