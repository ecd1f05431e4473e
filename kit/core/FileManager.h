#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/Error.h"

namespace kit {

inline constexpr const char* kFileErrorDomain = "kit.FileManager";

// File operations that never throw. Failures return false / null / empty and, when an
// `error` is given, fill it with the system's errno value as the code. Safe to call from
// any thread (each call stands alone; concurrent writers of one path: the last rename wins).
class FileManager {
 public:
  using Bytes = std::vector<uint8_t>;

  static bool fileExists(const std::string& path);
  static bool fileExists(const std::string& path, bool* isDirectory);
  static bool isDirectory(const std::string& path);

  // With `intermediates`, missing parents are created and an existing folder is success;
  // without, the parent must exist and the folder must not.
  static bool createDirectory(const std::string& path, bool intermediates = true,
                              Error* error = nullptr);
  // Creates the folder and every missing parent, each with exactly `mode` (e.g. 0700), given as
  // it is made, so that it is never wider for a moment, whatever the umask. An existing folder
  // is success and keeps its mode.
  static bool createDirectoryWithMode(const std::string& path, unsigned mode,
                                      Error* error = nullptr);
  // Removes a file or a whole folder tree; a missing item is an error.
  static bool removeItem(const std::string& path, Error* error = nullptr);
  // Moves (renames) a file or folder; fails when `to` exists. Works across file systems.
  static bool moveItem(const std::string& from, const std::string& to, Error* error = nullptr);
  // Copies a file or a folder tree; fails when `to` exists.
  static bool copyItem(const std::string& from, const std::string& to, Error* error = nullptr);

  // Names in the folder (no "." / ".."), sorted; empty (and an error) when not a folder.
  static std::vector<std::string> contentsOfDirectory(const std::string& path,
                                                      Error* error = nullptr);
  // Every item below the folder as a relative path ("a", "a/b.txt"), sorted.
  static std::vector<std::string> subpaths(const std::string& path);

  // Size in bytes of a file; null when missing or not a regular file.
  static std::optional<uint64_t> sizeOfItem(const std::string& path);
  // Total bytes of the regular files in a folder tree (or of a file); 0 when missing.
  static uint64_t recursiveSize(const std::string& path);
  // Last modification, seconds since 1970.
  static std::optional<double> modificationDate(const std::string& path);
  static bool setModificationDate(const std::string& path, double secondsSince1970);

  static std::optional<Bytes> readFile(const std::string& path, Error* error = nullptr);
  static std::optional<std::string> readText(const std::string& path, Error* error = nullptr);

  // Writes a temporary file next to `path` with `mode` (set when it is created, so a 0600
  // secret is never readable by others, whatever the umask), flushes it to disk and renames
  // it over `path`: readers see the old file or the new one, never a part. The folder must
  // exist.
  static bool writeFileAtomically(const std::string& path, const Bytes& bytes, unsigned mode = 0644,
                                  Error* error = nullptr);
  static bool writeFileAtomically(const std::string& path, std::string_view bytes,
                                  unsigned mode = 0644, Error* error = nullptr);

  static bool setPermissions(const std::string& path, unsigned mode, Error* error = nullptr);
  // Permission bits (e.g. 0644); null when missing.
  static std::optional<unsigned> permissions(const std::string& path);
};

}  // namespace kit
