#include "kit/core/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "kit/core/Log.h"

namespace fs = std::filesystem;

namespace kit {

namespace {

bool fail(Error* error, int code, const std::string& what) {
  if (error) *error = Error{kFileErrorDomain, code, what + ": " + std::strerror(code), {}};
  return false;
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
  if (isDirectory(path)) return true;
  if (path.empty()) return fail(error, ENOENT, "create folder");
  if (cut(path)) return fail(error, EINVAL, "create folder");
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
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return fail(error, ec, "remove " + path);
  return true;
}

bool FileManager::moveItem(const std::string& from, const std::string& to, Error* error) {
  if (cut(from) || cut(to)) return fail(error, EINVAL, "move");
  if (!exists(from)) return fail(error, ENOENT, "move " + from);
  if (exists(to)) return fail(error, EEXIST, "move to " + to);
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return true;
  if (ec.value() != EXDEV) return fail(error, ec, "move " + from);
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
  fs::path target(to);
  if (target.filename().empty()) return fail(error, EINVAL, "link to " + to);
  // Nothing at the target yet: the link itself appears in one step. Only a replacement needs
  // the temporary name and the rename (a long run of fresh names costs one call each).
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  // Made under a temporary name beside the target, then renamed over it.
  const std::string temp = (target.parent_path() / ("." + target.filename().string() + ".link." +
                                                    std::to_string(::getpid()) + "." +
                                                    std::to_string(counter.fetch_add(1))))
                               .string();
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
  if (::rename(temp.c_str(), to.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return fail(error, code, "link to " + to);
  }
  // A rename onto another name of the same file does nothing and leaves the temporary name.
  ::unlink(temp.c_str());
  return true;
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

FileManager::DiskUsage FileManager::diskUsage(const std::string& path) {
  DiskUsage usage;
  if (cut(path)) return usage;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return usage;
  usage.bytes = uint64_t(st.st_blocks) * 512;
  usage.items = 1;
  if (!S_ISDIR(st.st_mode)) return usage;
  // Folder by folder, each read through its own descriptor (no path grows with the depth).
  std::vector<int> folders;
  if (int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); fd >= 0)
    folders.push_back(fd);
  while (!folders.empty()) {
    const int fd = folders.back();
    folders.pop_back();
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      continue;
    }
    while (const dirent* entry = ::readdir(dir)) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      usage.bytes += uint64_t(st.st_blocks) * 512;
      ++usage.items;
      if (!S_ISDIR(st.st_mode)) continue;
      const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) folders.push_back(child);
    }
    ::closedir(dir);
  }
  return usage;
}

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
                                      Error* error) {
  return writeFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mode,
      error);
}

bool FileManager::writeFileAtomically(const std::string& path, std::string_view bytes,
                                      unsigned mode, Error* error) {
  return writeFileAtomically(
      path, [bytes](const ChunkWriter& write) { return write(bytes); }, mode, error);
}

bool FileManager::writeFileAtomically(const std::string& path,
                                      const std::function<bool(const ChunkWriter&)>& produce,
                                      unsigned mode, Error* error) {
  static std::atomic<uint64_t> counter{0};
  if (cut(path)) return fail(error, EINVAL, "write");
  fs::path target(path);
  if (target.filename().empty()) return fail(error, EINVAL, "write " + path);
  if (isDirectory(path)) return fail(error, EISDIR, "write " + path);
  fs::path folder = target.parent_path();
  std::string temp =
      (folder / ("." + target.filename().string() + ".tmp." + std::to_string(::getpid()) + "." +
                 std::to_string(counter.fetch_add(1))))
          .string();

  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0600);
  if (fd < 0) return fail(error, errno, "write " + path);
  auto abandon = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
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
    ::unlink(temp.c_str());
    return fail(error, code, "write " + path);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    return fail(error, code, "write " + path);
  }
  // Make the rename itself durable.
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::optional<std::string> FileManager::keepDamagedFile(const std::string& path,
                                                        std::string_view what) {
  if (!exists(path)) return std::nullopt;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = path + ".damaged-" + stamp;
  int code = EEXIST;
  // Within one second the stamp repeats: the next free number is taken.
  for (int n = 1; n <= 1000 && code == EEXIST; ++n) {
    const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    int moved = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace rename: look first (a race here is harmless).
      if (exists(target)) continue;
      moved = ::rename(path.c_str(), target.c_str());
    }
    if (moved == 0) {
      log(LogLevel::Warn, "%.*s %s could not be read; kept as %s", int(what.size()), what.data(),
          path.c_str(), target.c_str());
      return target;
    }
    code = errno;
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
