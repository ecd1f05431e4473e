// FileManager::removeTree: a folder tree removed with a few descriptors, within one file system,
// never through a link.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"

namespace kit {

namespace {
namespace removal {

// How often the walk asks whether to stop, in names: its caller's stop, and whether the
// process ends (workersEnding), which every walk hears whether or not it was given a stop.
constexpr uint64_t kStopEvery = 256;

std::mutex gTestMutex;
std::function<bool(uint64_t, uint64_t)> gOtherFileSystem;

// Where a folder is: its file system (device), its mount (a bind mount has the device of
// what it shows, but a mount of its own) and its inode.
struct Where {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t mount = 0;
  bool knowsMount = false;
  uint64_t bytes = 0;  // the blocks it takes
};

bool whereIs(int fd, Where& where) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID, &sx) == 0) {
    where.device = (uint64_t(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    where.inode = sx.stx_ino;
    where.knowsMount = (sx.stx_mask & STATX_MNT_ID) != 0;
    where.mount = sx.stx_mnt_id;
    where.bytes = uint64_t(sx.stx_blocks) * 512;
    return true;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  where.device = st.st_dev;
  where.inode = st.st_ino;
  where.knowsMount = false;
  where.bytes = uint64_t(st.st_blocks) * 512;
  return true;
}

bool otherFileSystem(const Where& start, const Where& here) {
  if (here.device != start.device) return true;
  if (here.knowsMount && start.knowsMount && here.mount != start.mount) return true;
  std::function<bool(uint64_t, uint64_t)> test;
  {
    std::lock_guard lock(gTestMutex);
    test = gOtherFileSystem;
  }
  return test && test(here.device, here.inode);
}

bool sameFolder(const Where& a, const Where& b) {
  return a.device == b.device && a.inode == b.inode;
}

// What a regular file's name frees when it goes: its blocks, once its last name goes.
uint64_t freedBy(const struct stat& st) {
  return S_ISDIR(st.st_mode) || st.st_nlink <= 1 ? uint64_t(st.st_blocks) * 512 : 0;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// One walk. The folders from the top to the current one are frames: a name, where it is, and
// the names of the subfolders still to be walked; only the current one is open.
class Walk {
 public:
  Walk(std::string top, FileManager::Scope scope, const std::function<bool()>& stop)
      : top_(std::move(top)), scope_(scope), stop_(stop) {}

  FileManager::Removal run() {
    std::string parent = top_, leaf;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const size_t slash = parent.find_last_of('/');
    if (slash == std::string::npos) {
      leaf = parent;
      parent = ".";
    } else {
      leaf = parent.substr(slash + 1);
      parent = slash == 0 ? "/" : parent.substr(0, slash);
    }
    if (leaf.empty() || leaf == "." || leaf == "..") {
      keep(kTop, {}, EINVAL, "not a name that can be removed");
      return out_;
    }
    // The folder that holds the item is the caller's path, followed as it is named.
    Fd holder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (holder.get() < 0) {
      if (errno == ENOENT) {
        out_.code = ENOENT;
        return out_;
      }
      keep(kTop, {}, errno, "its folder cannot be opened");
      return out_;
    }
    if (!whereIs(holder.get(), start_)) {
      keep(kTop, {}, errno, "its folder cannot be looked at");
      return out_;
    }
    struct stat st {};
    if (::fstatat(holder.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) out_.code = ENOENT;
      else keep(kTop, {}, errno, "cannot be looked at");
      return out_;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (scope_ != FileManager::Scope::Whole) keep(kTop, {}, ENOTDIR, "not a folder");
      else removeName(holder.get(), leaf, st, kTop);
      return out_;
    }
    Fd folder(::openat(holder.get(), leaf.c_str(), kFolderFlags));
    if (folder.get() < 0) {
      const int code = errno;
      if (code == ENOENT) return out_;
      if (scope_ == FileManager::Scope::Whole && ::unlinkat(holder.get(), leaf.c_str(), AT_REMOVEDIR) == 0) {
        ++out_.removed;
        return out_;
      }
      keep(kTop, {}, code, "cannot be opened");
      return out_;
    }
    Where where;
    if (!whereIs(folder.get(), where)) {
      keep(kTop, {}, errno, "cannot be looked at");
      return out_;
    }
    if (otherFileSystem(start_, where)) {
      keep(kTop, {}, EXDEV, "another file system's folder, left as it is");
      return out_;
    }
    frames_.push_back(Frame{leaf, where, {}, 0, false});
    walk(folder);
    folder.reset();
    if (scope_ == FileManager::Scope::Whole && !out_.stopped && !broken_) removeFolder(holder.get(), frames_.front(), kTop);
    return out_;
  }

 private:
  struct Frame {
    std::string name;
    Where where;
    std::vector<std::string> subfolders;
    size_t next = 0;
    bool read = false;
  };

  // The path of `name` in the folder at `depth` (kTop: the top itself), for the report only.
  static constexpr size_t kTop = size_t(-1);
  std::string pathOf(size_t depth, const std::string& name = {}) const {
    if (depth == kTop) return top_;
    std::string path = top_;
    for (size_t i = 1; i <= depth && i < frames_.size(); ++i) path += "/" + frames_[i].name;
    if (!name.empty()) path += "/" + name;
    // A path thousands of folders deep is told by its ends.
    constexpr size_t kLongest = 1024;
    if (path.size() > kLongest) path = top_ + "/..." + path.substr(path.size() - kLongest / 2);
    return path;
  }

  void keep(size_t depth, const std::string& name, int code, const char* why) {
    ++out_.kept;
    if (out_.firstKept.empty()) {
      out_.firstKept = pathOf(depth, name) + ": " + why + (code ? std::string(" (") + std::strerror(code) + ")" : "");
      out_.code = code;
    }
  }

  bool shouldStop() {
    if (++asked_ % kStopEvery != 0) return false;
    if (workersEnding() || (stop_ && stop_())) out_.stopped = true;
    return out_.stopped;
  }

  void removeName(int folder, const std::string& name, const struct stat& st, size_t depth) {
    if (::unlinkat(folder, name.c_str(), 0) == 0) {
      ++out_.removed;
      out_.bytes += freedBy(st);
    } else if (errno != ENOENT) {
      keep(depth, name, errno, "cannot be removed");
    }
  }

  void removeFolder(int holder, const Frame& frame, size_t depth) {
    if (::unlinkat(holder, frame.name.c_str(), AT_REMOVEDIR) == 0) {
      ++out_.removed;
      out_.bytes += frame.where.bytes;
    } else if (errno != ENOENT) {
      // A folder that keeps what could not go is left too, and counted; only its first
      // reason is told.
      keep(depth, frame.name, errno, "cannot be removed");
    }
  }

  // Reads the current folder once: its files go, its subfolders are noted.
  void readFolder(int fd, Frame& frame) {
    frame.read = true;
    const int copy = ::dup(fd);
    if (copy < 0) {
      keep(frames_.size() - 1, {}, errno, "cannot be read");
      return;
    }
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
      ::close(copy);
      keep(frames_.size() - 1, {}, errno, "cannot be read");
      return;
    }
    const size_t depth = frames_.size() - 1;
    errno = 0;
    while (struct dirent* entry = ::readdir(dir)) {
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      if (entry->d_type == DT_DIR) {
        frame.subfolders.emplace_back(name);  // looked at as it is opened
      } else {
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          if (errno != ENOENT) keep(depth, name, errno, "cannot be looked at");
        } else if (S_ISDIR(st.st_mode)) {
          frame.subfolders.emplace_back(name);
        } else {
          removeName(fd, name, st, depth);
        }
      }
      if (shouldStop()) break;
      errno = 0;
    }
    if (errno != 0 && !out_.stopped) keep(depth, {}, errno, "cannot be read whole");
    ::closedir(dir);
  }

  // Walks below the folder `current` holds (the top frame's), leaving it open.
  void walk(Fd& current) {
    while (!out_.stopped) {
      Frame& frame = frames_.back();
      const size_t depth = frames_.size() - 1;
      if (!frame.read) {
        readFolder(current.get(), frame);
        continue;
      }
      if (frame.next < frame.subfolders.size()) {
        const std::string name = std::move(frame.subfolders[frame.next++]);
        if (shouldStop()) break;
        descend(current, name, depth);
        continue;
      }
      frame.subfolders = {};
      if (frames_.size() == 1) return;
      // The climb back asks too: a chain of thousands of folders is climbed one name at a time.
      if (shouldStop()) break;
      // Back up to the folder it came from, which must still be the one it was.
      Fd parent(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      Where where;
      if (parent.get() < 0 || !whereIs(parent.get(), where) ||
          !sameFolder(where, frames_[frames_.size() - 2].where)) {
        keep(depth, {}, ESTALE, "moved while it was removed; the rest is left");
        broken_ = true;
        return;
      }
      Frame done = std::move(frames_.back());
      frames_.pop_back();
      current.reset(parent.release());
      if (scope_ != FileManager::Scope::Files) removeFolder(current.get(), done, depth - 1);
    }
  }

  void descend(Fd& current, const std::string& name, size_t depth) {
    Fd child(::openat(current.get(), name.c_str(), kFolderFlags));
    if (child.get() < 0) {
      const int code = errno;
      if (code == ENOENT) return;
      struct stat st {};
      if ((code == ELOOP || code == ENOTDIR) &&
          ::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
        // No folder any more (a link or a file put in its place): the name goes, as any file's.
        removeName(current.get(), name, st, depth);
        return;
      }
      // An empty folder that cannot be read can still go.
      if (scope_ != FileManager::Scope::Files && ::unlinkat(current.get(), name.c_str(), AT_REMOVEDIR) == 0) {
        ++out_.removed;
        return;
      }
      keep(depth, name, code, "cannot be opened");
      return;
    }
    Where where;
    if (!whereIs(child.get(), where)) {
      keep(depth, name, errno, "cannot be looked at");
      return;
    }
    if (otherFileSystem(start_, where)) {
      keep(depth, name, EXDEV, "another file system's folder, left as it is");
      return;
    }
    frames_.push_back(Frame{name, where, {}, 0, false});
    current.reset(child.release());
  }

  const std::string top_;
  const FileManager::Scope scope_;
  const std::function<bool()>& stop_;
  Where start_;
  std::vector<Frame> frames_;
  FileManager::Removal out_;
  uint64_t asked_ = 0;
  bool broken_ = false;
};

}  // namespace removal
}  // namespace

FileManager::Removal& FileManager::Removal::operator+=(const Removal& other) {
  removed += other.removed;
  bytes += other.bytes;
  if (firstKept.empty() && !other.firstKept.empty()) {
    firstKept = other.firstKept;
    code = other.code;
  }
  kept += other.kept;
  stopped = stopped || other.stopped;
  return *this;
}

FileManager::Removal FileManager::removeTree(const std::string& path, Scope scope,
                                             const std::function<bool()>& stop) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    Removal out;
    out.kept = 1;
    out.code = EINVAL;
    out.firstKept = "a path that names no file";
    return out;
  }
  return removal::Walk(path, scope, stop).run();
}

bool FileManager::onSameFileSystem(int outer, int inner) {
  removal::Where a, b;
  return removal::whereIs(outer, a) && removal::whereIs(inner, b) && !removal::otherFileSystem(a, b);
}

void FileManager::setOtherFileSystemForTesting(std::function<bool(uint64_t, uint64_t)> test) {
  std::lock_guard lock(removal::gTestMutex);
  removal::gOtherFileSystem = std::move(test);
}

}  // namespace kit
