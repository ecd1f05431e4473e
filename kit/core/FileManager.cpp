#include "kit/core/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/FolderEntries.h"
#include "kit/core/Log.h"

namespace fs = std::filesystem;

namespace kit {

namespace {

bool fail(Error* error, int code, const std::string& what) {
  if (error) *error = Error{kFileErrorDomain, code, what + ": " + std::strerror(code), {}};
  return false;
}

// The same for a call that answers a descriptor.
int failed(Error* error, int code, const std::string& what) {
  fail(error, code, what);
  return -1;
}

bool fail(Error* error, const std::error_code& ec, const std::string& what) {
  return fail(error, ec.value() ? ec.value() : EIO, what);
}

// A zero byte ends the path for the system, which would then act on a shorter one.
bool cut(const std::string& path) {
  return path.find('\0') != std::string::npos;
}

bool exists(const std::string& p) {
  if (cut(p)) return false;
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// Renames without replacing: EEXIST when anything is at `to`. A file system that cannot say
// (EINVAL, ENOSYS) is asked to look first, leaving a moment in which a new item could be lost.
int renameWithoutReplacing(int fromDir, const char* from, int toDir, const char* to) {
  if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  struct stat st {};
  if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(fromDir, from, toDir, to);
}

// A path as its folder (opened, for calls relative to it) and its last name.
class Place {
 public:
  // `noFollow`: the folder may not be a symbolic link (ELOOP, or ENOTDIR).
  explicit Place(const std::string& path, bool noFollow = false) {
    const size_t slash = path.find_last_of('/');
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    folder_ = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
    if (name_.empty() || name_ == "." || name_ == "..") {
      code_ = EINVAL;
      return;
    }
    // A path only: a folder that may be written but not listed serves as well.
    fd_ = ::open(folder_.empty() ? "." : folder_.c_str(),
                 O_PATH | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    if (fd_ < 0) code_ = errno;
  }
  ~Place() {
    if (fd_ >= 0) ::close(fd_);
  }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  // 0 when the folder is open; the reason otherwise.
  int code() const { return code_; }
  int folder() const { return fd_; }
  const std::string& name() const { return name_; }
  // `other`, a name in the same folder, as a path.
  std::string pathOf(const std::string& other) const {
    return folder_.empty() ? other : folder_ == "/" ? "/" + other : folder_ + "/" + other;
  }
  std::string path() const { return pathOf(name_); }

 private:
  std::string folder_, name_;
  int fd_ = -1;
  int code_ = 0;
};

// What a mode says an item is, for messages.
const char* kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISREG(mode)) return "a file";
  return "no regular file";
}

// Moves the item `name` of the folder `folder` aside, as "<name>.damaged-<UTC time>" with the
// next free number after it when that is taken. The new name; null with `code` set otherwise.
std::optional<std::string> moveAside(int folder, const std::string& name, int& code) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = name + ".damaged-" + stamp;
  code = EEXIST;
  // Within one second the stamp repeats: the next free number is taken.
  for (int n = 1; n <= 1000 && code == EEXIST; ++n) {
    const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    if (renameWithoutReplacing(folder, name.c_str(), folder, target.c_str()) == 0) return target;
    code = errno;
  }
  return std::nullopt;
}

std::optional<std::string> moveAside(const Place& place, int& code) {
  return moveAside(place.folder(), place.name(), code);
}

// A regular file that has other names too (a hard link, wherever the other name lies): written
// in place, it would change what those names hold.
bool isLinkedFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_nlink > 1;
}

std::string kindOf(const struct stat& st) {
  if (isLinkedFile(st))
    return "a file with " + std::to_string(st.st_nlink) + " names (a hard link)";
  return kindOf(st.st_mode);
}

// Makes way for a regular file at the place, where `st` says something else stands (or a file
// with other names, for a write in place): moved aside with a warning, or, with Others::Keep,
// left there and the write failed.
bool makeWay(const Place& place, const struct stat& st, FileManager::Others others,
             Error* error) {
  const std::string path = place.path();
  const std::string kind = kindOf(st);
  if (others == FileManager::Others::Keep)
    return fail(error, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "write " + path + " (" + kind + ")");
  int code = 0;
  if (auto aside = moveAside(place, code)) {
    log(LogLevel::Warn, "%s is %s, not a regular file of its own; kept as %s, and a new file written there",
        path.c_str(), kind.c_str(), place.pathOf(*aside).c_str());
    return true;
  }
  if (code == ENOENT) return true;  // gone meanwhile: the way is clear
  log(LogLevel::Error, "%s is %s, not a regular file of its own, and could not be moved aside: %s",
      path.c_str(), kind.c_str(), std::strerror(code));
  return fail(error, code, "write " + path);
}

// Renames `from` (in the folder `fromDir`) to the place, replacing only a regular file there
// and making way (makeWay) for it where anything else stands.
bool putInPlace(int fromDir, const char* from, const Place& place, FileManager::Others others,
                Error* error) {
  const char* to = place.name().c_str();
  // A few rounds: each ends when something appeared at the place as it was looked at.
  for (int round = 0; round < 4; ++round) {
    struct stat st {};
    if (::fstatat(place.folder(), to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISREG(st.st_mode)) {
        if (::renameat(fromDir, from, place.folder(), to) == 0) return true;
        return fail(error, errno, "write " + place.path());
      }
      if (!makeWay(place, st, others, error)) return false;
    } else if (errno != ENOENT) {
      return fail(error, errno, "write " + place.path());
    }
    if (renameWithoutReplacing(fromDir, from, place.folder(), to) == 0) return true;
    if (errno != EEXIST) return fail(error, errno, "write " + place.path());
  }
  return fail(error, EAGAIN, "write " + place.path());
}

// Makes what was renamed into the place's folder durable (where the folder can be read).
void syncFolder(const Place& place) {
  const int fd = ::openat(place.folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The names of the folders of `path` below the app's home (`home`, set here); null for a path
// that is not below it: the home itself, what lies outside it, or a path that climbs back
// with "..". Those are the user's, and used as they are.
std::optional<std::vector<std::string>> namesBelowHome(const std::string& path,
                                                       std::string& home) {
  home = AppFolders::homePath();
  if (home.empty() || home == "/" || path.size() <= home.size() + 1 ||
      path.compare(0, home.size(), home) != 0 || path[home.size()] != '/')
    return std::nullopt;
  std::vector<std::string> names;
  size_t start = home.size() + 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    if (name == "..") return std::nullopt;
    if (!name.empty() && name != ".") names.push_back(name);
    start = end + 1;
  }
  if (names.empty()) return std::nullopt;
  return names;
}

// Set-asides of folders are made one at a time, each after a second look: two threads making
// the same folder never move aside the folder that the other has just made there.
std::mutex gFolderWayMutex;

// Makes way for a folder at `name` in `folder` (`path` in messages), where something else
// stands: moved aside as makeWay does for a file. False, with `code`, when it stays.
bool makeWayForFolder(int folder, const std::string& name, const std::string& path, int& code) {
  std::lock_guard lock(gFolderWayMutex);
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    code = errno;
    return code == ENOENT;  // gone meanwhile: the way is clear
  }
  if (S_ISDIR(st.st_mode)) return true;  // a folder came meanwhile
  const std::string parent = path.substr(0, path.size() - name.size());
  if (auto aside = moveAside(folder, name, code)) {
    log(LogLevel::Warn, "%s is %s, not a folder; kept as %s%s, and a folder made there",
        path.c_str(), kindOf(st.st_mode), parent.c_str(), aside->c_str());
    return true;
  }
  if (code == ENOENT) return true;
  log(LogLevel::Error, "%s is %s, not a folder, and could not be moved aside: %s", path.c_str(),
      kindOf(st.st_mode), std::strerror(code));
  return false;
}

// Makes the folders `names`, one inside the other, below the home (made first when missing,
// and followed as the user has it). Each is reached from its parent without following a
// link, so that none leads out of the home: whatever stands in place of one (a file, a pipe,
// a link to a folder or to nothing) is moved aside and a folder made there. With `mode`, the
// folders made get exactly it; without, the umask narrows 0777.
bool makeAppFolder(const std::string& home, const std::vector<std::string>& names,
                   std::optional<unsigned> mode, Error* error) {
  const bool homeMade = mode ? FileManager::createDirectoryWithMode(home, *mode, error)
                             : FileManager::createDirectory(home, true, error);
  if (!homeMade) return false;
  int folder = ::open(home.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return fail(error, errno, "create folder " + home);
  const mode_t bits = static_cast<mode_t>(mode ? *mode & 07777 : 0777);
  std::string path = home;
  for (const std::string& name : names) {
    path += "/" + name;
    int child = -1;
    int code = EAGAIN;  // what is left when every round found something new in the way
    // A few rounds: each ends when something else appeared in the folder's place meanwhile.
    for (int round = 0; round < 4; ++round) {
      child = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) break;
      code = errno;
      if (code == ENOENT) {
        if (::mkdirat(folder, name.c_str(), bits) == 0) {
          // The umask may have narrowed the mode; set it exactly.
          if (mode && ::fchmodat(folder, name.c_str(), bits, 0) != 0) {
            code = errno;
            break;
          }
        } else if (errno != EEXIST) {
          code = errno;
          break;
        }
      } else if (code != ENOTDIR && code != ELOOP) {
        break;
      } else if (!makeWayForFolder(folder, name, path, code)) {
        break;
      }
      code = EAGAIN;
    }
    ::close(folder);
    if (child < 0) return fail(error, code, "create folder " + path);
    folder = child;
  }
  ::close(folder);
  return true;
}

}  // namespace

bool FileManager::isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool FileManager::fileExists(const std::string& path) {
  return fileExists(path, nullptr);
}

bool FileManager::fileExists(const std::string& path, bool* isDirectory) {
  if (cut(path)) {
    if (isDirectory) *isDirectory = false;
    return false;
  }
  std::error_code ec;
  auto st = fs::status(path, ec);
  bool found = !ec && fs::exists(st);
  if (isDirectory) *isDirectory = found && fs::is_directory(st);
  return found;
}

bool FileManager::isDirectory(const std::string& path) {
  bool dir = false;
  return fileExists(path, &dir) && dir;
}

bool FileManager::createDirectory(const std::string& path, bool intermediates, Error* error) {
  if (cut(path)) return fail(error, EINVAL, "create folder");
  if (intermediates) {
    std::string home;
    if (const auto names = namesBelowHome(path, home))
      return makeAppFolder(home, *names, std::nullopt, error);
  }
  std::error_code ec;
  if (intermediates) {
    fs::create_directories(path, ec);
    if (ec) return fail(error, ec, "create folder " + path);
    if (!isDirectory(path)) return fail(error, EEXIST, "create folder " + path);
    return true;
  }
  if (!fs::create_directory(path, ec))
    return fail(error, ec ? ec.value() : EEXIST, "create folder " + path);
  return true;
}

bool FileManager::createDirectoryWithMode(const std::string& path, unsigned mode, Error* error) {
  if (cut(path)) return fail(error, EINVAL, "create folder");
  std::string home;
  if (const auto names = namesBelowHome(path, home)) return makeAppFolder(home, *names, mode, error);
  if (isDirectory(path)) return true;
  if (path.empty()) return fail(error, ENOENT, "create folder");
  // The missing folders, deepest first.
  std::vector<std::string> missing;
  std::string current = path;
  while (!current.empty() && !exists(current)) {
    missing.push_back(current);
    size_t slash = current.find_last_of('/');
    if (slash == std::string::npos) break;
    current.erase(slash);
    while (!current.empty() && current.back() == '/') current.pop_back();
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), static_cast<mode_t>(mode & 07777)) != 0 && errno != EEXIST)
      return fail(error, errno, "create folder " + *it);
    // The umask may have narrowed the mode; set it exactly.
    if (!setPermissions(*it, mode, error)) return false;
  }
  if (!isDirectory(path)) return fail(error, EEXIST, "create folder " + path);
  return true;
}

bool FileManager::removeItem(const std::string& path, Error* error) {
  if (cut(path)) return fail(error, EINVAL, "remove");
  if (!exists(path)) return fail(error, ENOENT, "remove " + path);
  const Removal removal = removeTree(path);
  if (removal.complete()) return true;
  if (error)
    *error = Error{kFileErrorDomain, removal.code ? removal.code : EIO,
                   "remove " + path + ": " + std::to_string(removal.kept) + " left, the first " +
                       removal.firstKept,
                   {}};
  return false;
}

bool FileManager::moveItem(const std::string& from, const std::string& to, Error* error) {
  if (cut(from) || cut(to)) return fail(error, EINVAL, "move");
  if (!exists(from)) return fail(error, ENOENT, "move " + from);
  if (exists(to)) return fail(error, EEXIST, "move to " + to);
  if (renameWithoutReplacing(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()) == 0) return true;
  if (errno != EXDEV) return fail(error, errno, "move " + from);
  // Another file system: copy, then remove the original.
  if (!copyItem(from, to, error)) return false;
  return removeItem(from, error);
}

bool FileManager::copyItem(const std::string& from, const std::string& to, Error* error) {
  if (cut(from) || cut(to)) return fail(error, EINVAL, "copy");
  if (!exists(from)) return fail(error, ENOENT, "copy " + from);
  if (exists(to)) return fail(error, EEXIST, "copy to " + to);
  std::error_code ec;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) return fail(error, ec, "copy " + from);
  return true;
}

bool FileManager::linkFile(const std::string& from, const std::string& to, Error* error) {
  static std::atomic<uint64_t> counter{0};
  if (cut(from) || cut(to)) return fail(error, EINVAL, "link");
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(from, ec)))
    return fail(error, ENOENT, "link " + from);
  Place place(to);
  if (place.code() == EINVAL) return fail(error, EINVAL, "link to " + to);
  // Nothing at the target yet: the link itself appears in one step. Only a replacement needs
  // the temporary name and the rename (a long run of fresh names costs one call each).
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  if (place.code()) return fail(error, place.code(), "link to " + to);
  // Made under a temporary name beside the target, then renamed over it.
  const std::string temp = place.pathOf("." + place.name() + ".link." +
                                        std::to_string(::getpid()) + "." +
                                        std::to_string(counter.fetch_add(1)));
  if (::link(from.c_str(), temp.c_str()) != 0) {
    const int code = errno;
    // No hard links here (another file system, or one without them): a copy instead.
    if (code != EXDEV && code != EPERM && code != EMLINK && code != ENOTSUP)
      return fail(error, code, "link to " + to);
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      ::unlink(temp.c_str());
      return fail(error, ec, "copy to " + to);
    }
  }
  const bool placed = putInPlace(AT_FDCWD, temp.c_str(), place, Others::MoveAside, error);
  // A rename onto another name of the same file does nothing and leaves the temporary name.
  ::unlink(temp.c_str());
  return placed;
}

std::vector<std::string> FileManager::contentsOfDirectory(const std::string& path, Error* error) {
  std::vector<std::string> names;
  if (cut(path)) {
    fail(error, EINVAL, "list");
    return names;
  }
  std::error_code ec;
  fs::directory_iterator it(path, ec), end;
  if (ec) {
    fail(error, ec, "list " + path);
    return names;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename().string());
  }
  if (ec) {
    fail(error, ec, "list " + path);
    return {};
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> FileManager::subpaths(const std::string& path) {
  std::vector<std::string> out;
  if (cut(path)) return out;
  std::error_code ec;
  fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
  if (ec) return out;
  fs::path base(path);
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    out.push_back(it->path().lexically_relative(base).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<uint64_t> FileManager::sizeOfItem(const std::string& path) {
  if (cut(path)) return std::nullopt;
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return static_cast<uint64_t>(size);
}

uint64_t FileManager::recursiveSize(const std::string& path) {
  if (cut(path)) return 0;
  std::error_code ec;
  auto st = fs::symlink_status(path, ec);
  if (ec) return 0;
  if (fs::is_regular_file(st)) return sizeOfItem(path).value_or(0);
  if (!fs::is_directory(st)) return 0;
  uint64_t total = 0;
  fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
  if (ec) return 0;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code sizeError;
    if (it->is_regular_file(sizeError)) {
      auto size = it->file_size(sizeError);
      if (!sizeError) total += size;
    }
  }
  return total;
}

namespace {

// The folders this thread's disk-usage walks opened (FileManager::diskUsageOpens).
thread_local uint64_t gUsageOpens = 0;

// A folder of a disk-usage walk: its name in its parent and its identity, the folders in it
// still to walk (with the inode its listing named, for those not looked at yet: 0 for those
// counted already), and its descriptor while it is open (-1 once closed to stay within the
// bound).
struct UsageFolder {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
  int fd = -1;
  std::vector<std::pair<std::string, ino_t>> folders;
  size_t next = 0;
};

class UsageWalk {
 public:
  UsageWalk(const std::vector<std::string>& roots, const std::function<void(int, size_t)>& eachFolder,
            const std::function<void(const std::string&)>& eachOther,
            const std::function<void(const std::string&)>& eachLinked)
      : eachFolder_(eachFolder), eachOther_(eachOther), eachLinked_(eachLinked) {
    for (const std::string& root : roots) {
      struct stat st {};
      if (!cut(root) && ::lstat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        roots_.emplace_back(st.st_dev, st.st_ino);
    }
  }
  ~UsageWalk() { closeAll(); }

  FileManager::DiskUsage measure(const std::string& root) {
    FileManager::DiskUsage usage;
    struct stat st {};
    if (cut(root) || ::lstat(root.c_str(), &st) != 0) return usage;
    count(st, usage);
    if (!S_ISDIR(st.st_mode)) return usage;
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ++gUsageOpens;
    if (fd < 0) return usage;
    root_ = root;
    current_ = {st.st_dev, st.st_ino};
    fillsEachRead_ = FolderEntries::fillsEachRead(fd);
    push(UsageFolder{{}, st.st_dev, st.st_ino, -1, {}, 0}, fd, usage);
    while (!stack_.empty()) {
      UsageFolder& top = stack_.back();
      if (top.next == top.folders.size()) {
        // Its parent, closed to stay within the bound, is opened again from it before it closes:
        // climbing back up costs one open a folder, however deep the tree.
        if (stack_.size() > 1) reopenParent(stack_.size() - 1);
        close(stack_.size() - 1);
        stack_.pop_back();
        lowestOpen_ = std::min(lowestOpen_, stack_.size());
        continue;
      }
      const auto [name, listed] = top.folders[top.next++];
      const dev_t device = top.device;
      const int parent = reopen(stack_.size() - 1);
      if (parent < 0) {
        top.next = top.folders.size();  // gone or replaced: its other folders with it
        continue;
      }
      int child = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ++gUsageOpens;
      struct stat opened {};
      if (child >= 0 && ::fstat(child, &opened) != 0) {
        ::close(child);
        child = -1;
      }
      if (listed != 0) {
        // Named by its parent's listing alone: counted as it is opened.
        if (child >= 0 && opened.st_dev == device && opened.st_ino == listed) {
          count(opened, usage);
        } else if (!lookAtListed(parent, name, child >= 0 ? &opened : nullptr, usage)) {
          if (child >= 0) ::close(child);
          continue;
        }
      }
      if (child < 0) continue;
      push(UsageFolder{name, opened.st_dev, opened.st_ino, -1, {}, 0}, child, usage);
    }
    return usage;
  }

 private:
  // Counts an item; a file with other names counts its blocks once in the whole walk.
  void count(const struct stat& st, FileManager::DiskUsage& usage) {
    ++usage.items;
    if (!S_ISDIR(st.st_mode) && st.st_nlink > 1 && !linked_.emplace(st.st_dev, st.st_ino).second) return;
    usage.bytes += uint64_t(st.st_blocks) * 512;
  }
  bool isOtherRoot(dev_t device, ino_t inode) const {
    const std::pair<dev_t, ino_t> id{device, inode};
    return id != current_ && std::find(roots_.begin(), roots_.end(), id) != roots_.end();
  }
  bool isOtherRoot(const struct stat& st) const { return isOtherRoot(st.st_dev, st.st_ino); }
  // Tells of an item that is neither a file nor a folder, or of a file with other names: `name`
  // in the folder `below` of the walk's top folder (empty: in the top folder itself).
  void tell(const struct stat& st, const std::string& below, const char* name) {
    if (!((eachOther_ && !S_ISREG(st.st_mode)) || (eachLinked_ && S_ISREG(st.st_mode) && st.st_nlink > 1))) return;
    std::string path = root_;
    for (size_t i = 1; i < stack_.size(); ++i) path += "/" + stack_[i].name;
    if (!below.empty()) path += "/" + below;
    (S_ISREG(st.st_mode) ? eachLinked_ : eachOther_)(path + "/" + name);
  }
  // The folder `name` of the walk's top folder (open at `parent`), which its listing named, where
  // its opening was not of the folder listed (`opened`: null when it could not be opened): a
  // mount on it, which the listing names below the mount, or another item put in its place
  // since. Looked at by its name, as a listing that looked at each entry would have, and
  // counted; whether it is to be walked (`opened` is the folder that stands there).
  bool lookAtListed(int parent, const std::string& name, const struct stat* opened, FileManager::DiskUsage& usage) {
    struct stat st {};
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;  // gone meanwhile
    if (S_ISDIR(st.st_mode) && isOtherRoot(st)) return false;  // counted as its own tree
    count(st, usage);
    if (!S_ISDIR(st.st_mode)) {
      tell(st, {}, name.c_str());
      return false;
    }
    return opened && opened->st_dev == st.st_dev && opened->st_ino == st.st_ino;
  }
  void close(size_t index) {
    if (stack_[index].fd < 0) return;
    ::close(stack_[index].fd);
    stack_[index].fd = -1;
    --open_;
  }
  void keepOpen(size_t index, int fd) {
    stack_[index].fd = fd;
    ++open_;
    lowestOpen_ = std::min(lowestOpen_, index);
  }
  // Closes the open folders nearest the root until fewer than `most` are open.
  void closeDownTo(size_t most) {
    for (; open_ >= most && lowestOpen_ < stack_.size(); ++lowestOpen_) close(lowestOpen_);
  }
  void closeAll() {
    for (size_t i = 0; i < stack_.size(); ++i) close(i);
    stack_.clear();
    lowestOpen_ = 0;
  }

  // Reads the folder whose descriptor is `fd` whole (counting every item in it but its folders,
  // which are counted as they are opened, and noting its folders) and puts it on top of the walk,
  // open.
  void push(UsageFolder folder, int fd, FileManager::DiskUsage& usage) {
    // One for this folder, one to open another from it (kDiskUsageDescriptors in all).
    closeDownTo(size_t(FileManager::kDiskUsageDescriptors) - 1);
    if (eachFolder_) eachFolder_(fd, stack_.size());
    struct stat st {};
    entries_.read(fd, fillsEachRead_ && folder.device == current_.first);
    while (const struct dirent64* entry = entries_.next()) {
      const char* name = entry->d_name;
      // A folder is looked at as the walk opens it; one of a kind the file system does not tell,
      // or that may be another root, is looked at now.
      if (entry->d_type == DT_DIR && entry->d_ino != 0 && !isOtherRoot(folder.device, entry->d_ino)) {
        folder.folders.emplace_back(name, ino_t(entry->d_ino));
        continue;
      }
      if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        if (isOtherRoot(st)) continue;  // counted as its own tree
        folder.folders.emplace_back(name, 0);
      } else {
        tell(st, folder.name, name);
      }
      count(st, usage);
    }
    stack_.push_back(std::move(folder));
    keepOpen(stack_.size() - 1, fd);
  }

  // Opens the closed parent of the walk's open folder `index` again through "..", when that is
  // still the parent the walk read (the folder was not moved meanwhile); reopen() otherwise
  // finds it by its names, or finds it gone.
  void reopenParent(size_t index) {
    if (stack_[index].fd < 0 || stack_[index - 1].fd >= 0) return;
    closeDownTo(size_t(FileManager::kDiskUsageDescriptors) - 1);
    if (stack_[index].fd < 0) return;
    const int fd = ::openat(stack_[index].fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ++gUsageOpens;
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_dev != stack_[index - 1].device || st.st_ino != stack_[index - 1].inode) {
      ::close(fd);
      return;
    }
    keepOpen(index - 1, fd);
  }

  // The descriptor of the walk's folder `index`, opened again by the names from the nearest
  // folder still open (or the root's path) when it was closed; -1 when it is no longer there,
  // or another folder stands at its name.
  int reopen(size_t index) {
    if (stack_[index].fd >= 0) return stack_[index].fd;
    closeDownTo(size_t(FileManager::kDiskUsageDescriptors) - 1);
    size_t from = index;
    while (from > 0 && stack_[from].fd < 0) --from;
    int fd = stack_[from].fd;
    bool owned = false;
    if (fd < 0) {
      fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ++gUsageOpens;
      owned = true;
      if (fd < 0) return -1;
    }
    for (size_t i = stack_[from].fd >= 0 ? from + 1 : 1; i <= index; ++i) {
      const int next = ::openat(fd, stack_[i].name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ++gUsageOpens;
      if (owned) ::close(fd);
      fd = next;
      owned = true;
      if (fd < 0) return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_dev != stack_[index].device || st.st_ino != stack_[index].inode) {
      ::close(fd);
      return -1;
    }
    keepOpen(index, fd);
    return fd;
  }

  const std::function<void(int, size_t)>& eachFolder_;
  const std::function<void(const std::string&)>& eachOther_;
  const std::function<void(const std::string&)>& eachLinked_;
  std::vector<std::pair<dev_t, ino_t>> roots_;
  std::pair<dev_t, ino_t> current_{};
  std::string root_;
  std::vector<UsageFolder> stack_;
  size_t open_ = 0;        // folders of the stack open
  size_t lowestOpen_ = 0;  // every folder below it is closed
  std::set<std::pair<dev_t, ino_t>> linked_;
  FolderEntries entries_;
  bool fillsEachRead_ = false;  // the root's file system's reads fill the buffer to the end
};

}  // namespace

FileManager::DiskUsage FileManager::diskUsage(const std::string& path) {
  return diskUsage(std::vector<std::string>{path}).front();
}

std::vector<FileManager::DiskUsage> FileManager::diskUsage(const std::vector<std::string>& paths,
                                                           const std::function<void(int folder, size_t depth)>& eachFolder,
                                                           const std::function<void(const std::string& path)>& eachOther,
                                                           const std::function<void(const std::string& path)>& eachLinked) {
  UsageWalk walk(paths, eachFolder, eachOther, eachLinked);
  std::vector<DiskUsage> usages;
  usages.reserve(paths.size());
  for (const std::string& path : paths) usages.push_back(walk.measure(path));
  return usages;
}

uint64_t FileManager::diskUsageOpens() { return gUsageOpens; }

std::optional<double> FileManager::modificationDate(const std::string& path) {
  if (cut(path)) return std::nullopt;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

bool FileManager::setModificationDate(const std::string& path, double secondsSince1970) {
  if (cut(path)) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  double whole = std::floor(secondsSince1970);
  times[1].tv_sec = static_cast<time_t>(whole);
  times[1].tv_nsec = static_cast<long>((secondsSince1970 - whole) * 1e9);
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

namespace {

// Reads at most `maxBytes` of the regular file at `path`; `whole` says whether the file must
// hold no more (EFBIG otherwise).
std::optional<FileManager::Bytes> readRegularFile(const std::string& path, size_t maxBytes,
                                                  bool whole, bool followLinks, Error* error) {
  if (cut(path)) {
    fail(error, EINVAL, "read");
    return std::nullopt;
  }
  // Not blocking: a pipe in the file's place would otherwise wait for a writer for ever.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    fail(error, errno, "read " + path);
    return std::nullopt;
  }
  FileManager::Bytes bytes;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;  // a folder, a pipe, a device
    ::close(fd);
    fail(error, code, "read " + path);
    return std::nullopt;
  }
  // A file that says it is longer is refused unread; one that grows while it is read is caught
  // by the one byte read past the bound.
  const size_t limit = whole && maxBytes < std::numeric_limits<size_t>::max() ? maxBytes + 1
                                                                              : maxBytes;
  if (whole && static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    fail(error, EFBIG, "read " + path);
    return std::nullopt;
  }
  if (st.st_size > 0) bytes.reserve(std::min(static_cast<size_t>(st.st_size), limit));
  uint8_t buf[65536];
  while (bytes.size() < limit) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      ::close(fd);
      fail(error, code, "read " + path);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  ::close(fd);
  if (whole && bytes.size() > maxBytes) {
    fail(error, EFBIG, "read " + path);
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::optional<FileManager::Bytes> FileManager::readFile(const std::string& path, Error* error) {
  return readFileHead(path, std::numeric_limits<size_t>::max(), error);
}

std::optional<FileManager::Bytes> FileManager::readFileHead(const std::string& path,
                                                            size_t maxBytes, Error* error) {
  return readRegularFile(path, maxBytes, false, true, error);
}

std::optional<std::string> FileManager::readText(const std::string& path, Error* error) {
  auto bytes = readFile(path, error);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::optional<FileManager::Bytes> FileManager::readBoundedFile(const std::string& path,
                                                               size_t maxBytes, Error* error,
                                                               Links links) {
  return readRegularFile(path, maxBytes, true, links == Links::Follow, error);
}

std::optional<std::string> FileManager::readBoundedText(const std::string& path, size_t maxBytes,
                                                        Error* error, Links links) {
  auto bytes = readBoundedFile(path, maxBytes, error, links);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

bool FileManager::writeFileAtomically(const std::string& path, const Bytes& bytes, unsigned mode,
                                      Error* error, Others others) {
  return writeFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mode,
      error, others);
}

bool FileManager::writeFileAtomically(const std::string& path, std::string_view bytes,
                                      unsigned mode, Error* error, Others others) {
  return writeFileAtomically(
      path, [bytes](const ChunkWriter& write) { return write(bytes); }, mode, error, others);
}

bool FileManager::writeFileAtomically(const std::string& path,
                                      const std::function<bool(const ChunkWriter&)>& produce,
                                      unsigned mode, Error* error, Others others) {
  static std::atomic<uint64_t> counter{0};
  if (cut(path)) return fail(error, EINVAL, "write");
  Place place(path);
  if (place.code()) return fail(error, place.code(), "write " + path);
  const std::string temp = "." + place.name() + ".tmp." + std::to_string(::getpid()) + "." +
                           std::to_string(counter.fetch_add(1));

  int fd = ::openat(place.folder(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    mode & 0600);
  if (fd < 0) return fail(error, errno, "write " + path);
  auto abandon = [&](int code) {
    ::close(fd);
    ::unlinkat(place.folder(), temp.c_str(), 0);
    return fail(error, code, "write " + path);
  };
  // The final mode is set on the open file, not through the umask.
  if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) return abandon(errno);
  int writeError = 0;
  const ChunkWriter write = [fd, &writeError](std::string_view piece) {
    if (writeError) return false;
    const char* p = piece.data();
    size_t left = piece.size();
    while (left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        writeError = errno;
        return false;
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
    return true;
  };
  const bool produced = produce(write);
  if (writeError) return abandon(writeError);
  if (!produced) return abandon(ECANCELED);
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    int code = errno;
    ::unlinkat(place.folder(), temp.c_str(), 0);
    return fail(error, code, "write " + path);
  }
  if (!putInPlace(place.folder(), temp.c_str(), place, others, error)) {
    ::unlinkat(place.folder(), temp.c_str(), 0);
    return false;
  }
  // Make the rename itself durable.
  syncFolder(place);
  return true;
}

int FileManager::openForWriting(const std::string& path, const WriteOpening& how, Error* error) {
  if (cut(path)) return failed(error, EINVAL, "write");
  Place place(path, how.refuseLinkedFolder);
  if (place.code()) return failed(error, place.code(), "write " + path);
  // Not blocking: a pipe in the file's place would otherwise wait for a reader for ever. Never
  // through a link, nor making one's target.
  const int flags = (how.readable ? O_RDWR : O_WRONLY) | O_CREAT | O_NOFOLLOW | O_NONBLOCK |
                    O_NOCTTY | O_CLOEXEC | (how.append ? O_APPEND : 0);
  // A few rounds: each ends when something else appeared in the file's place meanwhile.
  for (int round = 0; round < 4; ++round) {
    struct stat st {};
    // A file with other names is set aside too: written in place, it would change the file
    // another name gives, which may lie outside the home (a rename leaves that one alone).
    if (::fstatat(place.folder(), place.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (!S_ISREG(st.st_mode) || isLinkedFile(st))) {
      if (!makeWay(place, st, Others::MoveAside, error)) return -1;
    }
    const int fd = ::openat(place.folder(), place.name().c_str(), flags,
                            static_cast<mode_t>(how.mode & 07777));
    if (fd < 0) {
      // A link (ELOOP), a folder, a pipe without a reader or a socket (ENXIO), come meanwhile.
      if (errno == ELOOP || errno == EISDIR || errno == ENXIO || errno == EWOULDBLOCK) continue;
      return failed(error, errno, "write " + path);
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || isLinkedFile(st)) {
      ::close(fd);
      continue;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    if (how.truncate && ::ftruncate(fd, 0) != 0) {
      const int code = errno;
      ::close(fd);
      return failed(error, code, "write " + path);
    }
    return fd;
  }
  return failed(error, EAGAIN, "write " + path);
}

bool FileManager::moveFileIntoPlace(const std::string& from, const std::string& to,
                                    Error* error) {
  if (cut(from) || cut(to)) return fail(error, EINVAL, "move");
  const int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(error, errno == ELOOP ? EINVAL : errno, "move " + from);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(error, EINVAL, "move " + from);
  }
  const bool synced = ::fsync(fd) == 0;
  const int code = errno;
  ::close(fd);
  if (!synced) return fail(error, code, "move " + from);
  Place place(to);
  if (place.code()) return fail(error, place.code(), "move to " + to);
  if (!putInPlace(AT_FDCWD, from.c_str(), place, Others::MoveAside, error)) return false;
  syncFolder(place);
  return true;
}

namespace {

// How long a reader of a device or a pipe the user named has to take the whole write, however
// it takes it (a reader taking a little at a time ends within the bound too).
constexpr double kUserFileBound = 30;

// Writes `bytes` into the device or pipe at `path` as it is: opened without waiting for a
// reader, without truncating, written as fast as it takes them.
bool writeInto(const std::string& path, const struct stat& seen, std::string_view bytes,
               Error* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    if (code == ENXIO && S_ISFIFO(seen.st_mode))
      return fail(error, code, "write " + path + " (a pipe nothing reads from)");
    if (code == ENXIO && S_ISSOCK(seen.st_mode))
      return fail(error, code, "write " + path + " (a socket, which is no file)");
    return fail(error, code, "write " + path);
  }
  // A reader that has gone raises SIGPIPE, which would end the process: held back on this
  // thread while it writes, and taken if the write raised it.
  sigset_t pipe, before, pending;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &before);
  sigpending(&pending);
  const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
  int code = 0;
  const char* p = bytes.data();
  size_t left = bytes.size();
  const double deadline = clock().now() + kUserFileBound;
  while (left > 0 && code == 0) {
    // Looked at before every write, not only when the pipe is full: a reader that takes a
    // little at a time as fast as it comes never fills it.
    const double remaining = deadline - clock().now();
    if (remaining <= 0) {
      code = ETIMEDOUT;
      break;
    }
    const ssize_t n = ::write(fd, p, left);
    if (n > 0) {
      p += n;
      left -= size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      code = errno;
      break;
    }
    pollfd ready{fd, POLLOUT, 0};
    const int wait = int(std::ceil(std::min(remaining, kUserFileBound) * 1000));
    if (::poll(&ready, 1, wait) < 0 && errno != EINTR) code = errno;
  }
  if (code == EPIPE && !pendingBefore) {
    const timespec now{0, 0};
    ::sigtimedwait(&pipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (::close(fd) != 0 && code == 0 && errno != EINTR) code = errno;
  if (code == ETIMEDOUT)
    return fail(error, code, "write " + path + " (its reader did not take it all within 30 s)");
  if (code == EPIPE) return fail(error, code, "write " + path + " (its reader has gone)");
  if (code) return fail(error, code, "write " + path);
  return true;
}

}  // namespace

bool FileManager::writeUserFile(const std::string& path, std::string_view bytes, unsigned mode,
                                Error* error) {
  if (cut(path)) return fail(error, EINVAL, "write");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int code = errno;
    if (code != ENOENT) return fail(error, code, "write " + path);
    if (::lstat(path.c_str(), &st) == 0)
      return fail(error, ENOENT, "write " + path + " (a link to nothing)");
    return writeFileAtomically(path, bytes, mode, error, Others::Keep);
  }
  if (S_ISDIR(st.st_mode)) return fail(error, EISDIR, "write " + path);
  if (!S_ISREG(st.st_mode)) return writeInto(path, st, bytes, error);
  // The file itself is replaced, not a link that leads to it.
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return fail(error, errno, "write " + path);
  const std::string target = real;
  std::free(real);
  return writeFileAtomically(target, bytes, mode, error, Others::Keep);
}

std::optional<std::string> FileManager::keepDamagedFile(const std::string& path,
                                                        std::string_view what) {
  if (!exists(path)) return std::nullopt;
  Place place(path);
  int code = place.code();
  if (!code) {
    if (auto aside = moveAside(place, code)) {
      const std::string target = place.pathOf(*aside);
      log(LogLevel::Warn, "%.*s %s could not be read; kept as %s", int(what.size()), what.data(),
          path.c_str(), target.c_str());
      return target;
    }
  }
  log(LogLevel::Error, "%.*s %s could not be read, nor moved aside: %s", int(what.size()),
      what.data(), path.c_str(), std::strerror(code));
  return std::nullopt;
}

bool FileManager::setPermissions(const std::string& path, unsigned mode, Error* error) {
  if (cut(path)) return fail(error, EINVAL, "chmod");
  if (::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) != 0)
    return fail(error, errno, "chmod " + path);
  return true;
}

std::optional<unsigned> FileManager::permissions(const std::string& path) {
  if (cut(path)) return std::nullopt;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<unsigned>(st.st_mode & 07777);
}

}  // namespace kit
