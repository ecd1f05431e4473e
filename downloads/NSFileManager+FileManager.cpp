#include "downloads/NSFileManager+FileManager.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "kit/core/FileManager.h"

namespace NSFileManager_FileManager {

void enumratePath(const std::string& path, uint64_t,
                  const std::map<std::string, std::string>& attributes,
                  const EnumrateBlock& block) {
  if (!block) return;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    block(std::nullopt, std::nullopt, kit::Error{path, 1, "", {}});
    return;
  }
  auto find = [&](const char* key) -> std::optional<std::string> {
    auto it = attributes.find(key);
    if (it == attributes.end()) return std::nullopt;
    return it->second;
  };
  std::optional<std::string> type = find(kFileManagerEnumrateTypeKey);
  std::optional<std::string> prefix = find(kFileManagerEnumratePrefixKey);

  if (::stat(path.c_str(), &info) != 0) {
    block(std::nullopt, std::nullopt, std::nullopt);  // gone since the first look
    return;
  }
  if (!S_ISDIR(info.st_mode)) return;

  // Unsorted, as the file system lists them.
  DIR* dir = ::opendir(path.c_str());
  if (!dir) {
    int code = errno;
    block(std::nullopt, std::nullopt,
          kit::Error{kit::kFileErrorDomain, code, std::strerror(code), {}});
    return;
  }
  // Joined as a path component is: "/a/" and "/a" give the same "/a/name".
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder == "/") folder.clear();
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string full = folder + "/" + name;
    if (type) {
      auto dot = name.rfind('.');
      if (dot != std::string::npos && name.compare(dot + 1, std::string::npos, *type) == 0)
        block(full, name, std::nullopt);
    }
    if (prefix && name.compare(0, prefix->size(), *prefix) == 0) block(full, name, std::nullopt);
  }
  ::closedir(dir);
}

}  // namespace NSFileManager_FileManager
