#include "kit/core/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

#include "kit/core/Error.h"
#include "kit/core/FileManager.h"

namespace kit {

namespace {

constexpr unsigned kLockFolderMode = 0700;
constexpr mode_t kLockFileMode = 0600;
// Not blocking: nothing at the path is waited on. Never through a link.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
// How long a taker waits for another to finish looking at the lock file (each holds the folder
// for a few calls): only a program that keeps the folder locked waits it out.
constexpr auto kGuardWait = std::chrono::seconds(2);
constexpr auto kGuardRetry = std::chrono::milliseconds(1);

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether any process holds a lock on the file `st` describes, from the kernel's list of the
// locks held: for a lock file that this process cannot open, and so cannot try. Null when the
// list cannot be read.
std::optional<bool> lockedByAnyone(const struct stat& st) {
  const auto list = FileManager::readBoundedText("/proc/locks", 16u << 20);
  if (!list) return std::nullopt;
  // Each line names the locked file as "MAJOR:MINOR:INODE" (hexadecimal device numbers):
  // "1: FLOCK  ADVISORY  WRITE 1234 fe:01:5678 0 EOF", a waiter's as "1: -> FLOCK ...".
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", unsigned(major(st.st_dev)),
                unsigned(minor(st.st_dev)), static_cast<unsigned long long>(st.st_ino));
  const std::string_view text(*list), name(wanted);
  for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const bool startsWord = at > 0 && text[at - 1] == ' ';
    const size_t end = at + name.size();
    if (startsWord && end < text.size() && text[end] == ' ') return true;
  }
  return false;
}

// The folder's own lock, taken around every look at the lock file and every change of it (a
// few calls), so that no two takers ever look and act in between each other's steps: one
// never sets aside the file another has just made and locked on seeing what stood there a
// moment before. Not taken (`held` false, with `code`) where the folder cannot be locked, or a
// program other than the app keeps it locked.
class Guard {
 public:
  explicit Guard(int folder) : folder_(folder) {
    const auto until = std::chrono::steady_clock::now() + kGuardWait;
    for (;;) {
      if (::flock(folder_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      code_ = errno;
      if (code_ != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) return;
      std::this_thread::sleep_for(kGuardRetry);
    }
  }
  ~Guard() {
    if (held_) ::flock(folder_, LOCK_UN);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  bool held() const { return held_; }
  int code() const { return code_; }

 private:
  int folder_;
  bool held_ = false;
  int code_ = 0;
};

// Opens the regular file `name` in `folder` for locking, read and write, else read only (a
// lock needs no more): -1 with errno when that fails.
int openLockFile(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDWR | kOpenFlags);
  if (fd >= 0 || errno != EACCES) return fd;
  return ::openat(folder, name, O_RDONLY | kOpenFlags);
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
  Error error;
  if (!FileManager::createDirectoryWithMode(folder, kLockFolderMode, &error)) {
    if (why) *why = error.message;
    return Outcome::Failed;
  }
  // Every step is taken in the folder as it was opened here; it is read for its own lock (the
  // guard), or only named where it cannot be read.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail("cannot open " + folder, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closeDir{dir};
  const Guard guard(dir);
  const std::string path = folder + "/" + kFileName;

  // A few rounds: each ends when what stood at the path was set aside, or changed meanwhile (by
  // a taker that could not have the guard).
  for (int round = 0; round < 8; ++round) {
    struct stat st {};
    int fd = -1;
    std::string unfit;  // why what stands at the path is to be set aside
    if (::fstatat(dir, kFileName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return fail("cannot look at " + path, errno);
      // Made here; another taker that made it first is found in the next round.
      fd = ::openat(dir, kFileName, O_RDWR | O_CREAT | O_EXCL | kOpenFlags, kLockFileMode);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) return fail("cannot make " + path, errno);
    } else if (S_ISREG(st.st_mode)) {
      fd = openLockFile(dir, kFileName);
      if (fd < 0 && errno != EACCES && errno != EPERM) {
        if (errno == ENOENT || errno == ELOOP || errno == ENXIO || errno == EISDIR) continue;
        return fail("cannot open " + path, errno);
      }
      if (fd < 0) {
        // A file this user may not open (mode 000, another owner's): no instance of the app
        // but one of another user (root) can have locked it. In a home of the user's own it is
        // set aside, unless the kernel says that it is locked.
        const int code = errno;
        struct stat home {};
        if (::fstat(dir, &home) != 0 || home.st_uid != ::geteuid())
          return fail("cannot open " + path, code);
        const std::optional<bool> locked = lockedByAnyone(st);
        if (!locked) return fail("cannot open " + path + ", nor tell whether it is locked", code);
        if (*locked) {
          if (why) *why = path + " is locked by another holder";
          return Outcome::HeldElsewhere;
        }
        unfit = std::string("a file this user cannot open (") + std::strerror(code) + ")";
      }
    } else {
      unfit = "not a file";  // a link, a named pipe, a device, a folder: never a lock of ours
    }

    if (fd >= 0) {
      struct stat opened {};
      if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);  // something else came meanwhile: looked at again
        continue;
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) {
          if (why) *why = path + " is locked by another holder";
          return Outcome::HeldElsewhere;
        }
        return fail("cannot lock " + path, code);
      }
      // The lock holds only while the path names the locked file: a file set aside (by a
      // taker without the guard) locks nothing that the next taker would see.
      struct stat named {};
      if (::fstatat(dir, kFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, opened)) {
        fd_ = fd;
        return Outcome::Taken;
      }
      ::close(fd);
      continue;
    }

    // Set aside, and a new file made in its place in the next round. Only under the guard: the
    // look above and this move are then one step for every other taker.
    if (!guard.held())
      return fail("cannot set aside " + path + " (" + unfit + ") while the folder " + folder +
                      " cannot be locked",
                  guard.code());
    if (!FileManager::keepDamagedFile(path, "the lock file")) {  // it logs why
      if (why) *why = "cannot set aside " + path + " (" + unfit + ")";
      return Outcome::Failed;
    }
  }
  return fail("cannot take " + path + ": it changed at every look", EAGAIN);
}

}  // namespace kit
