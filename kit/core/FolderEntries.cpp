#include "kit/core/FolderEntries.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

namespace kit {

namespace {

// The longest entry a read gives: a name of NAME_MAX bytes and its end, aligned as entries are.
constexpr size_t kLongestEntry = (offsetof(struct dirent64, d_name) + NAME_MAX + 1 + 7) / 8 * 8;

}  // namespace

bool FolderEntries::fillsEachRead(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  return fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == TMPFS_MAGIC;  // ext2 and ext3 share ext4's
}

void FolderEntries::read(int fd, bool fillsEachRead) {
  fd_ = fd;
  fillsEachRead_ = fillsEachRead;
  got_ = at_ = 0;
  ended_ = fd < 0;
  failed_ = fd < 0;
  if (!buffer_) buffer_ = std::make_unique<uint64_t[]>(kBufferBytes / sizeof(uint64_t));
}

const struct dirent64* FolderEntries::next() {
  char* const bytes = reinterpret_cast<char*>(buffer_.get());
  for (;;) {
    while (at_ < got_) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(bytes + at_);
      if (entry->d_reclen == 0 || entry->d_reclen > got_ - at_) {  // never from a sound system
        at_ = got_;
        ended_ = failed_ = true;
        return nullptr;
      }
      at_ += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      return entry;
    }
    if (ended_) return nullptr;
    ssize_t got;
    do got = ::getdents64(fd_, bytes, kBufferBytes);
    while (got < 0 && errno == EINTR);
    at_ = 0;
    got_ = got > 0 ? size_t(got) : 0;
    if (got <= 0) {
      ended_ = true;
      failed_ = got < 0;
      return nullptr;
    }
    // Room left for any entry: the folder's end.
    if (fillsEachRead_ && got_ + kLongestEntry <= kBufferBytes) ended_ = true;
  }
}

}  // namespace kit
