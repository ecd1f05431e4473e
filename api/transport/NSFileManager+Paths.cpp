#include "api/transport/NSFileManager+Paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "kit/core/FileManager.h"

namespace NSFileManager_Paths {

bool createDirAtPath(const std::string& path, std::optional<unsigned> mode) {
  if (kit::FileManager::isDirectory(path)) return true;
  if (path.empty()) return false;
  if (!mode) return kit::FileManager::createDirectory(path, true);

  // The missing folders, deepest first, so each gets the mode as it is made (never wider for
  // a moment, as a chmod afterwards would leave it).
  std::vector<std::string> missing;
  std::string current = path;
  while (!current.empty() && !kit::FileManager::fileExists(current)) {
    missing.push_back(current);
    size_t slash = current.find_last_of('/');
    if (slash == std::string::npos) break;
    current.erase(slash);
    while (!current.empty() && current.back() == '/') current.pop_back();
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), static_cast<mode_t>(*mode)) != 0 && errno != EEXIST) return false;
    // The umask may have narrowed the mode; set it exactly.
    kit::FileManager::setPermissions(*it, *mode);
  }
  return kit::FileManager::isDirectory(path);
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
