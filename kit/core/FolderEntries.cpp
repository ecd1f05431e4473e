#include "kit/core/FolderEntries.h"

#include <cerrno>
#include <cstring>

namespace kit {

void FolderEntries::read(int fd) {
  fd_ = fd;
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
  }
}

}  // namespace kit
