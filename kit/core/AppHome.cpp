#include "kit/core/AppHome.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <fstream>
#include <sstream>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>

#include "kit/core/AppFolders.h"
#include "kit/core/Bundle.h"
#include "kit/core/FolderLock.h"
#include "kit/core/KeyedArchive.h"
#include "kit/core/Log.h"
#include "kit/core/Plist.h"

namespace kit {

namespace {

// The folders the app makes in its home, and its lock file.
constexpr std::string_view kHomeFolders[] = {"Documents", "Library", "tmp", "PhotoLibrary"};
constexpr std::string_view kHomeLockName = ".lock";
constexpr std::string_view kHomeSetAsideSuffix = ".damaged-";
constexpr mode_t kHomeFolderMode = 0700;

constexpr const char* kHomeMarkText =
    "This folder is the home of vrvideo. The app removes and replaces what it keeps here.\n";

class HomeFd {
 public:
  explicit HomeFd(int fd) : fd_(fd) {}
  ~HomeFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  HomeFd(const HomeFd&) = delete;
  HomeFd& operator=(const HomeFd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool isHomeFolderName(std::string_view name) {
  for (std::string_view folder : kHomeFolders)
    if (name == folder) return true;
  return false;
}

// What the app set aside of its own names: "<name>.damaged-<time>".
bool isHomeSetAsideName(std::string_view name) {
  const size_t at = name.find(kHomeSetAsideSuffix);
  if (at == std::string_view::npos) return false;
  const std::string_view base = name.substr(0, at);
  return base == kHomeLockName || isHomeFolderName(base) || base == AppHome::kMarkName ||
         base == AppHome::kSetAsideName;
}

// A name as a message shows it: control characters as "?", at most 80 bytes.
std::string shownName(std::string_view name) {
  std::string shown(name.substr(0, 80));
  if (name.size() > shown.size()) {
    // Not in the middle of a character.
    while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0) shown.pop_back();
    shown += "...";
  }
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return shown;
}

std::mutex gOwnFilesMutex;
std::vector<AppHome::OwnFile> gAddedOwnFiles;

// The longest own file read: the downloads' state of thousands of videos takes a few MB.
constexpr off_t kOwnFileBound = 32 * 1024 * 1024;

// Whether the app's own file `own` is in the home open at `home`, in the app's form: each
// folder of its path a folder of the home's file system (no link followed), the file a regular
// one of a single name, a property list of a dictionary (of the archive's class when it says).
bool holdsOwnFile(int home, const AppHome::OwnFile& own) {
  std::string_view rest = own.path;
  HomeFd folder(::dup(home));
  if (folder.get() < 0) return false;
  for (size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1)) {
    const std::string name(rest.substr(0, slash));
    if (!FileManager::isPlainName(name)) return false;
    HomeFd inner(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (inner.get() < 0 || !FileManager::onSameFileSystem(home, inner.get())) return false;
    folder.reset(inner.release());
  }
  const std::string name(rest);
  struct stat st {};
  // Only a regular file is opened (a device is never opened for a look).
  if (!FileManager::isPlainName(name) || ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode))
    return false;
  HomeFd file(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      st.st_size <= 0 || st.st_size > kOwnFileBound)
    return false;
  std::string bytes(size_t(st.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  bytes.resize(got);
  const std::optional<Value> plist = readPlistData(std::string_view(bytes));
  if (!plist || !plist->isDictionary()) return false;
  if (own.archiveClass.empty()) return true;
  const auto& top = plist->asDictionary();
  const auto archiveClass = top.find(kArchiveClassKey);
  return archiveClass != top.end() && archiveClass->second.isString() &&
         archiveClass->second.asString() == own.archiveClass;
}

std::string setAsideTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm {};
  ::gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

// Whether a mount point this process sees lies at `path` or below it (/proc/self/mountinfo,
// whose fifth field is the mount point, with " ", tab, newline and "\\" as octal escapes).
// True when it cannot be told.
bool holdsMountPoint(const std::string& path) {
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return true;
  const std::string at = resolved;
  std::ifstream mounts("/proc/self/mountinfo");
  if (!mounts) return true;
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string field, point;
    for (int i = 0; i < 5 && fields >> field; ++i) point = field;
    std::string decoded;
    for (size_t i = 0; i < point.size(); ++i) {
      const auto octal = [&point](size_t k) { return k < point.size() && point[k] >= '0' && point[k] <= '7'; };
      if (point[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
        decoded += char(std::stoi(point.substr(i + 1, 3), nullptr, 8));
        i += 3;
      } else {
        decoded += point[i];
      }
    }
    if (decoded == at || (decoded.size() > at.size() && decoded.compare(0, at.size(), at) == 0 &&
                          (at == "/" || decoded[at.size()] == '/')))
      return true;
  }
  return false;
}

}  // namespace

AppHome::Look AppHome::examine(const std::string& path) {
  auto foreign = [&](std::string why) { return Look{Kind::Foreign, std::move(why)}; };
  struct stat st {};
  if (path.empty() || path.find('\0') != std::string::npos) return foreign("no folder's path");
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Look{Kind::Missing, {}};
    return foreign(std::string("it cannot be looked at: ") + std::strerror(errno));
  }
  if (!S_ISDIR(st.st_mode)) return foreign("it is not a folder");
  HomeFd home(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
  if (home.get() < 0) return foreign(std::string("it cannot be read: ") + std::strerror(errno));

  struct stat mark {};
  if (::fstatat(home.get(), kMarkName, &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(mark.st_mode))
    return Look{Kind::Marked, {}};

  const int copy = ::dup(home.get());
  DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!dir) {
    if (copy >= 0) ::close(copy);
    return foreign(std::string("it cannot be read: ") + std::strerror(errno));
  }
  std::string why;
  bool lock = false;
  int entries = 0;
  while (struct dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    ++entries;
    if (name == kHomeLockName) {
      struct stat file {};
      lock = ::fstatat(home.get(), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode);
      continue;
    }
    if (isHomeSetAsideName(name) || name == kSetAsideName) continue;
    if (!isHomeFolderName(name)) {
      why = "it holds \"" + shownName(name) + "\", which the app never keeps in its home";
      break;
    }
    struct stat folder {};
    if (::fstatat(home.get(), entry->d_name, &folder, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(folder.st_mode)) {
      why = "its \"" + shownName(name) + "\" is not a folder of its own (a link, a file)";
      break;
    }
    HomeFd opened(::openat(home.get(), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (opened.get() < 0 || !FileManager::onSameFileSystem(home.get(), opened.get())) {
      why = "its \"" + shownName(name) + "\" is another file system's folder";
      break;
    }
  }
  ::closedir(dir);
  if (!why.empty()) return foreign(why);
  if (entries == 0 || (lock && entries == 1)) return Look{Kind::Empty, {}};
  // Names any app's container or a user's profile may have are no sign: only what the app
  // alone writes there, in its form, is.
  for (const OwnFile& own : ownFiles())
    if (holdsOwnFile(home.get(), own)) return Look{Kind::EarlierBuild, {}};
  return foreign(
      "it holds folders of the names the app uses, but none of the files only the app writes "
      "(its settings, its downloads' state)");
}

std::vector<AppHome::OwnFile> AppHome::ownFiles() {
  std::vector<OwnFile> files;
  const std::string identifier = Bundle::main().bundleIdentifier();
  if (!identifier.empty() && FileManager::isPlainName(identifier + ".plist"))
    files.push_back({"Library/Preferences/" + identifier + ".plist", {}});
  std::lock_guard lock(gOwnFilesMutex);
  files.insert(files.end(), gAddedOwnFiles.begin(), gAddedOwnFiles.end());
  return files;
}

void AppHome::addOwnFile(OwnFile file) {
  std::lock_guard lock(gOwnFilesMutex);
  for (const OwnFile& added : gAddedOwnFiles)
    if (added.path == file.path) return;
  gAddedOwnFiles.push_back(std::move(file));
}

bool AppHome::mark(const std::string& path, Error* error) {
  const std::string file = path + "/" + kMarkName;
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  if (!FileManager::createDirectoryWithMode(path, kHomeFolderMode, error)) return false;
  return FileManager::writeFileAtomically(file, std::string_view(kHomeMarkText), 0600, error);
}

bool AppHome::setAsideTemporaryFolder(const std::string& home) {
  static std::atomic<unsigned> counter{0};
  HomeFd folder(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return false;
  HomeFd tmp(::openat(folder.get(), "tmp", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (tmp.get() < 0) return false;  // missing, or no folder of its own: left to AppFolders
  if (!FileManager::onSameFileSystem(folder.get(), tmp.get())) {
    log(LogLevel::Warn, "%s/tmp is another file system's folder: nothing in it is removed", home.c_str());
    return false;
  }
  {
    const int copy = ::dup(tmp.get());
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
      if (copy >= 0) ::close(copy);
      return false;
    }
    bool empty = true;
    while (struct dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") {
        empty = false;
        break;
      }
    }
    ::closedir(dir);
    if (empty) return false;
  }
  const std::string setAside = home + "/" + kSetAsideName;
  Error error;
  if (!FileManager::createDirectoryWithMode(setAside, kHomeFolderMode, &error)) {
    log(LogLevel::Warn, "%s", error.message.c_str());
    return false;
  }
  HomeFd aside(::openat(folder.get(), kSetAsideName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (aside.get() < 0) return false;
  const std::string name = "tmp-" + setAsideTime() + "-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1));
  if (::renameat2(folder.get(), "tmp", aside.get(), name.c_str(), RENAME_NOREPLACE) != 0) {
    log(LogLevel::Warn, "cannot set aside %s/tmp: %s", home.c_str(), std::strerror(errno));
    return false;
  }
  if (::mkdirat(folder.get(), "tmp", kHomeFolderMode) == 0) ::fchmodat(folder.get(), "tmp", kHomeFolderMode, 0);
  return true;
}

std::string AppHome::whyUnwritable(const std::string& home) {
  const auto told = [](int code) -> std::string {
    switch (code) {
      case EROFS:
        return "its file system is read-only";
      case ENOSPC:
      case EDQUOT:
        return "the disk holding it is full";
      case EACCES:
      case EPERM:
        return "this user may not write in it (" + std::string(std::strerror(code)) + ")";
      default:
        return std::strerror(code);
    }
  };
  struct stat st {};
  if (::lstat(home.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(home.c_str(), &st) != 0) {
    char target[4096];
    const ssize_t length = ::readlink(home.c_str(), target, sizeof target - 1);
    const std::string to = length > 0 ? std::string(target, size_t(length)) : std::string("?");
    return "it is a symbolic link to " + shownName(to) +
           (errno == ENOENT ? ", which leads to nothing" : std::string(", which cannot be followed: ") + std::strerror(errno));
  }
  Error error;
  if (!FileManager::createDirectoryWithMode(home, kHomeFolderMode, &error))
    return "it cannot be made: " + told(int(error.code));
  struct statvfs disk {};
  if (::statvfs(home.c_str(), &disk) == 0) {
    if (disk.f_flag & ST_RDONLY) return told(EROFS);
    const unsigned long long free = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    if (free < kLeastFreeBytes) return told(ENOSPC) + " (" + std::to_string(free / 1024) + " kB free)";
  }
  // A file made, written and removed at its top: an immutable folder, a quota, a user without
  // the right to write there fail it.
  HomeFd folder(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return "it cannot be opened: " + told(errno);
  const std::string probe = std::string(kMarkName) + ".write-check-" + std::to_string(::getpid());
  HomeFd file(::openat(folder.get(), probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return "no file can be made in it: " + told(errno);
  const bool written = ::write(file.get(), "x", 1) == 1;
  const int code = errno;
  ::unlinkat(folder.get(), probe.c_str(), 0);
  if (!written) return "no file can be written in it: " + told(code);
  return {};
}

AppHome::Opening AppHome::open(const std::string& home, FolderLock& lock) {
  AppFolders::setHome(home);
  const Look look = examine(home);
  if (!isOwn(look.kind)) return {Outcome::NotOwn, look.why};
  std::string why;
  switch (lock.lock(home, &why)) {
    case FolderLock::Outcome::Taken:
      break;
    case FolderLock::Outcome::HeldElsewhere:
      return {Outcome::HeldElsewhere, why};
    case FolderLock::Outcome::Failed: {
      const std::string unwritable = whyUnwritable(home);
      if (!unwritable.empty()) return {Outcome::Unwritable, unwritable};
      return {Outcome::Unlocked, why};
    }
  }
  Error error;
  if (look.kind != Kind::Marked && !mark(home, &error)) why = "cannot mark it as the app's: " + error.message;
  // What the web engine's processes left in the temporary folder as the app last ended (a
  // page's blob on its way to storage) goes, now that no other instance uses it.
  setAsideTemporaryFolder(home);
  // A lock file can still be made on a disk with no room left.
  const std::string unwritable = whyUnwritable(home);
  if (!unwritable.empty()) return {Outcome::Unwritable, unwritable};
  return {Outcome::Taken, why};
}

std::optional<std::string> AppHome::setAsideForRemoval(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  std::string home = AppFolders::home();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (path.size() <= home.size() + 1 || path.compare(0, home.size() + 1, home + "/") != 0) return std::nullopt;
  std::string leaf = path;
  while (leaf.size() > 1 && leaf.back() == '/') leaf.pop_back();
  leaf = leaf.substr(leaf.find_last_of('/') + 1);
  if (leaf.empty() || leaf == "." || leaf == ".." || leaf == kSetAsideName) return std::nullopt;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode) && holdsMountPoint(path)) {
    log(LogLevel::Warn, "%s holds a mount point: what is left of it stays where it is", path.c_str());
    return std::nullopt;
  }
  const std::string setAside = home + "/" + kSetAsideName;
  Error error;
  if (!FileManager::createDirectoryWithMode(setAside, kHomeFolderMode, &error)) {
    log(LogLevel::Warn, "%s", error.message.c_str());
    return std::nullopt;
  }
  const std::string to = setAside + "/" + leaf + "-" + setAsideTime() + "-" + std::to_string(::getpid()) +
                         "-" + std::to_string(counter.fetch_add(1));
  // One rename, never a copy: what cannot move so (a mount point, another file system's
  // folder) stays where it is.
  if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return to;
  if (errno != EXDEV && errno != EBUSY && errno != ENOENT)
    log(LogLevel::Warn, "cannot set aside %s for its removal: %s", path.c_str(), std::strerror(errno));
  return std::nullopt;
}

FileManager::Removal AppHome::removeSetAside(const std::string& home, const std::function<bool()>& stop) {
  const std::string path = home + "/" + kSetAsideName;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  FileManager::Removal removal = FileManager::removeTree(path, FileManager::Scope::Contents, stop);
  if (removal.kept > 0)
    log(LogLevel::Warn, "%llu items the app set aside in %s could not be removed; the first %s",
        static_cast<unsigned long long>(removal.kept), path.c_str(), removal.firstKept.c_str());
  else if (removal.removed > 0)
    log(LogLevel::Info, "removed %llu items (%.1f MB) of the home's earlier temporary files%s",
        static_cast<unsigned long long>(removal.removed), double(removal.bytes) / 1e6,
        removal.stopped ? ", the rest at the next launch" : "");
  return removal;
}

}  // namespace kit
