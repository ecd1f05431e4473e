#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Folder operations of the app's own data: creating folders, measuring and emptying them.
namespace NSFileManager_Paths {

// True when `path` already is a folder; otherwise creates it with every missing parent and
// returns whether that worked. `mode` (permission bits such as 0700), when given, is set on
// every folder this call creates, whatever the umask.
bool createDirAtPath(const std::string& path, std::optional<unsigned> mode = std::nullopt);

// The sum of the sizes of every item found below the folder, walking it recursively; the
// entries of sub-folders count with the size the file system reports for them. 0 for a
// missing or empty folder.
uint64_t fileSizeAtPath(const std::string& path);

// When something lies at `path`: removes it (false when that fails) and, with
// `keepDirectory`, makes an empty folder in its place; true. False when nothing lies there.
bool deleteFileAtPath(const std::string& path, bool keepDirectory);

}  // namespace NSFileManager_Paths
