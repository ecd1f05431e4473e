#pragma once

// A folder's entries read by the system's call itself (getdents64) into a buffer of the reader's,
// for the walks of folder trees: a stream of the C library (fdopendir) looks at the folder twice
// more before its first read, two system calls a folder. Each entry comes with its inode and,
// where the file system tells it, its kind (d_type; DT_UNKNOWN where it does not). "." and ".."
// are left out. One reader serves folder after folder; the descriptor stays the caller's.

#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kit {

class FolderEntries {
 public:
  // Starts reading the folder open at `fd` (from where its descriptor stands).
  void read(int fd);
  // The next entry, valid until the next call; null at the end, or once the reading failed.
  const struct dirent64* next();
  // Whether the reading failed (an error of the system's before the end): the entries read are
  // then not all the folder holds.
  bool failed() const { return failed_; }

  static constexpr size_t kBufferBytes = 32 * 1024;

 private:
  int fd_ = -1;
  std::unique_ptr<uint64_t[]> buffer_;  // 8-byte aligned, as the entries are
  size_t got_ = 0;
  size_t at_ = 0;
  bool ended_ = true;
  bool failed_ = false;
};

}  // namespace kit
