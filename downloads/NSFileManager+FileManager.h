#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "kit/core/Error.h"

// Listing of one folder with an extension filter and a name-prefix filter (the HLS task finds
// its finished segments with it).
namespace NSFileManager_FileManager {

inline constexpr const char* kFileManagerEnumrateTypeKey = "FileManagerEnumrateTypeKey";
inline constexpr const char* kFileManagerEnumratePrefixKey = "FileManagerEnumratePrefixKey";

// (full path, entry name, error): an entry, or (nullopt, nullopt, error) once for a folder
// that is missing or cannot be read.
using EnumrateBlock = std::function<void(const std::optional<std::string>& fullPath,
                                         const std::optional<std::string>& name,
                                         const std::optional<kit::Error>& error)>;

// Lists the direct entries of `path` in the order the file system gives, and for each one
// calls `block` once per filter of `attributes` that it matches: "FileManagerEnumrateTypeKey"
// (the text after the entry's last "." equals it) and then "FileManagerEnumratePrefixKey" (the
// name starts with it). A missing path is reported as an error whose domain is the path and
// whose code is 1; a path that is a plain file reports nothing. `options` is not used. The
// block runs on the calling thread before the function returns.
void enumratePath(const std::string& path, uint64_t options,
                  const std::map<std::string, std::string>& attributes, const EnumrateBlock& block);

}  // namespace NSFileManager_FileManager
