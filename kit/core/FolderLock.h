#pragma once

#include <string>

namespace kit {

// An advisory lock on a folder (flock on a file `.lock` in it), held until released or until the
// process ends, however it ends: a process that crashed or was killed leaves no stale lock. The
// app takes it on its home, so that a second instance on the same home stops before touching it.
//
// Taking it creates the folder (mode 0700, with its missing parents) and the lock file (0600)
// when they are missing, and nothing else. The lock file is opened without blocking and without
// following a link (read only where it may not be written). What cannot be a lock is set aside
// as FileManager::keepDamagedFile does (`.lock.damaged-<time>`) and a new file made in its
// place: anything but a regular file (a link, a named pipe, a device, a folder), and, in a
// folder the user owns, a file the user cannot open (mode 000, another owner's) that the kernel
// lists no lock on. A file another holder has locked is never set aside: takers look at the
// path and change it only while holding a lock on the folder itself (a few calls each), and a
// lock counts only while the path still names the locked file. Where the folder cannot be
// locked (another program keeps it locked, a file system without such locks), nothing is set
// aside and the taking fails. The descriptor is closed on exec: a program the process starts
// does not hold the lock.
class FolderLock {
 public:
  enum class Outcome {
    Taken,          // this object holds the lock
    HeldElsewhere,  // another holder (another process, or another FolderLock) has it
    Failed,         // the folder or its lock file could not be made or opened (see `why`)
  };

  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock on `folder` without waiting; a lock already held by this object is released
  // first. `why`, when given, says what failed.
  Outcome lock(const std::string& folder, std::string* why = nullptr);
  void unlock();
  bool held() const { return fd_ >= 0; }

  static constexpr const char* kFileName = ".lock";

 private:
  int fd_ = -1;
};

}  // namespace kit
