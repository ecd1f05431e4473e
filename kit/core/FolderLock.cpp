#include "kit/core/FolderLock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/core/Error.h"
#include "kit/core/FileManager.h"

namespace kit {

namespace {

constexpr unsigned kLockFolderMode = 0700;
constexpr mode_t kLockFileMode = 0600;
// O_NONBLOCK: a named pipe at the path opens at once rather than waiting for a writer.
constexpr int kLockOpenFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Opens the lock file, a regular file; -1 with errno when the path holds anything else.
int openLockFile(const std::string& path) {
  int fd = ::open(path.c_str(), kLockOpenFlags, kLockFileMode);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

FolderLock::~FolderLock() {
  unlock();
}

void FolderLock::unlock() {
  if (fd_ < 0) return;
  ::close(fd_);  // the lock ends with the last descriptor of its open file
  fd_ = -1;
}

FolderLock::Outcome FolderLock::lock(const std::string& folder, std::string* why) {
  unlock();
  auto fail = [&](const std::string& what, int code) {
    if (why) *why = what + ": " + std::strerror(code);
    return Outcome::Failed;
  };
  if (!FileManager::isDirectory(folder)) {
    Error error;
    if (!FileManager::createDirectoryWithMode(folder, kLockFolderMode, &error)) {
      if (why) *why = error.message;
      return Outcome::Failed;
    }
  }
  const std::string path = folder + "/" + kFileName;
  int fd = openLockFile(path);
  int openError = errno;
  struct stat st {};
  if (fd < 0 && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // Not a file of the lock's kind (a link, a pipe, a device, a folder): set aside, and a
    // new file made in its place.
    const std::string aside = path + ".aside-" + std::to_string(::getpid());
    if (::rename(path.c_str(), aside.c_str()) != 0) return fail("cannot set aside " + path, errno);
    fd = openLockFile(path);
    openError = errno;
  }
  if (fd < 0) return fail("cannot open " + path, openError);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    ::close(fd);
    if (code == EWOULDBLOCK) {
      if (why) *why = path + " is locked by another holder";
      return Outcome::HeldElsewhere;
    }
    return fail("cannot lock " + path, code);
  }
  fd_ = fd;
  return Outcome::Taken;
}

}  // namespace kit
