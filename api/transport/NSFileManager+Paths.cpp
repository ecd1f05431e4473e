#include "api/transport/NSFileManager+Paths.h"

#include <sys/stat.h>

#include "kit/core/FileManager.h"

namespace NSFileManager_Paths {

bool createDirAtPath(const std::string& path, std::optional<unsigned> mode) {
  if (path.empty()) return false;
  if (!mode) return kit::FileManager::createDirectory(path, true);
  return kit::FileManager::createDirectoryWithMode(path, *mode);
}

uint64_t fileSizeAtPath(const std::string& path) {
  if (!kit::FileManager::isDirectory(path)) return 0;
  uint64_t total = 0;
  for (const std::string& relative : kit::FileManager::subpaths(path)) {
    struct stat st {};
    if (::lstat((path + "/" + relative).c_str(), &st) == 0)
      total += static_cast<uint64_t>(st.st_size);
  }
  return total;
}

bool deleteFileAtPath(const std::string& path, bool keepDirectory) {
  if (!kit::FileManager::fileExists(path)) return false;
  if (!kit::FileManager::removeItem(path)) return false;
  if (keepDirectory) createDirAtPath(path);
  return true;
}

}  // namespace NSFileManager_Paths
