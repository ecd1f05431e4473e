#pragma once

// A folder's entries read by the system's call itself (getdents64) into a buffer of the reader's,
// for the walks of folder trees: a stream of the C library (fdopendir) looks at the folder twice
// more before its first read, two system calls a folder. Each entry comes with its inode and,
// where the file system tells it, its kind (d_type; DT_UNKNOWN where it does not). "." and ".."
// are left out. One reader serves folder after folder; the descriptor stays the caller's.
//
// A read the system ends with room left for the longest entry is, on a file system whose reads
// fill the buffer until the folder's end (fillsEachRead: ext2/3/4, tmpfs), the last: the call
// that would only say so is saved, one a folder of a few entries. (Such a read also ends where
// the file system met an error after some entries: that reading is then taken for whole, where
// the next call would have failed.)

#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kit {

class FolderEntries {
 public:
  // Starts reading the folder open at `fd` (from where its descriptor stands); `fillsEachRead`:
  // it lies on a file system fillsEachRead() answers true for.
  void read(int fd, bool fillsEachRead = false);
  // The next entry, valid until the next call; null at the end, or once the reading failed.
  const struct dirent64* next();
  // Whether the reading failed (an error of the system's before the end): the entries read are
  // then not all the folder holds.
  bool failed() const { return failed_; }

  // Whether the file system of the folder open at `fd` is one whose reads of a folder fill the
  // buffer until the folder's end (a look at the file system, one system call).
  static bool fillsEachRead(int fd);

  static constexpr size_t kBufferBytes = 32 * 1024;

 private:
  int fd_ = -1;
  bool fillsEachRead_ = false;
  std::unique_ptr<uint64_t[]> buffer_;  // 8-byte aligned, as the entries are
  size_t got_ = 0;
  size_t at_ = 0;
  bool ended_ = true;
  bool failed_ = false;
};

}  // namespace kit
