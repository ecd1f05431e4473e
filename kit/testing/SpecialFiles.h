#pragma once

// What another local process may put in place of a file the app writes, none of it a regular
// file: a pipe with no reader, a device (/dev/null through a symbolic link: tests are not
// root, and cannot make device nodes), a folder holding a file, a socket. And the check that a
// writer of a file of the app's own makes way for it: no wait, nothing replaced, what stood
// there kept aside. Include from tests only.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "kit/testing/DamagedFiles.h"
#include "kit/testing/HangGuard.h"
#include "kit/testing/TempDir.h"

namespace kit::testing {

struct SpecialFile {
  const char* what;
  // Puts it at `path`, in place of whatever is there; false when it could not.
  std::function<bool(const std::string& path)> put;
};

// Removes whatever is at `path` and makes its missing parents: whether the place is free.
inline bool clearPlace(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(path, ec);
  fs::create_directories(fs::path(path).parent_path(), ec);
  return !fs::exists(fs::symlink_status(path, ec));
}

// Puts a pipe with no reader, or a symbolic link to `target`, at `path`.
inline bool putPipe(const std::string& path) {
  return clearPlace(path) && ::mkfifo(path.c_str(), 0600) == 0;
}
inline bool putLink(const std::string& target, const std::string& path) {
  std::error_code ec;
  return clearPlace(path) && (std::filesystem::create_symlink(target, path, ec), !ec);
}

inline std::vector<SpecialFile> specialFiles() {
  namespace fs = std::filesystem;
  return {
      {"a pipe with no reader", putPipe},
      {"a link to the device /dev/null",
       [](const std::string& path) { return putLink("/dev/null", path); }},
      {"a folder",
       [](const std::string& path) {
         if (!clearPlace(path)) return false;
         std::error_code ec;
         fs::create_directory(path, ec);
         std::ofstream(path + "/inside") << "kept";
         return !ec;
       }},
      {"a socket",
       [](const std::string& path) {
         if (!clearPlace(path)) return false;
         // Named through its folder's descriptor: a socket's name is short, the path may not be.
         const fs::path file(path);
         const int folder = ::open(file.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
         const std::string name =
             "/proc/self/fd/" + std::to_string(folder) + "/" + file.filename().string();
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         bool bound = false;
         if (folder >= 0 && fd >= 0 && name.size() < sizeof address.sun_path) {
           std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
           bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
         }
         if (fd >= 0) ::close(fd);  // the socket's name stays
         if (folder >= 0) ::close(folder);
         return bound;
       }},
  };
}

// What stands at `path`, to tell whether it is still what was put there: its kind, a link's
// target, a folder's names; empty when nothing is there.
inline std::string kindAt(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  switch (status.type()) {
    case fs::file_type::regular:
      return "file";
    case fs::file_type::fifo:
      return "pipe";
    case fs::file_type::socket:
      return "socket";
    case fs::file_type::character:
      return "device";
    case fs::file_type::symlink:
      return "link to " + fs::read_symlink(path, ec).string();
    case fs::file_type::directory:
      return contentsOf(path);
    case fs::file_type::not_found:
      return {};
    default:
      return "other";
  }
}

// Reads from a pipe, for as long as it lives, whatever a writer sends: what a hang guard does
// to end a wait on a pipe. It holds the pipe open for writing too, so that an open waiting
// for a writer returns as well.
class PipeReader {
 public:
  PipeReader() = default;
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  void start(const std::string& path) {
    struct stat st {};
    if (thread_.joinable() || ::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    thread_ = std::thread([this, fd] {
      char buffer[65536];
      while (!stop_) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 50) > 0) (void)!::read(fd, buffer, sizeof buffer);
      }
      ::close(fd);
    });
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// What a writer leaves at the path it writes.
enum class Leaves {
  File,     // the file it wrote
  Nothing,  // a temporary file, moved elsewhere once written
};

// For each special file put at `path`, a file of the app's own: `write` (the app's writer of
// that file) returns without waiting on it, leaves a regular file at `path` (or nothing, for a
// temporary file) and the special file kept aside beside it, as it was
// ("<name>.damaged-..."). `check`, when given, then looks at what was written.
inline void checkWritesMakeWay(const std::string& path, const std::function<void()>& write,
                               const std::function<void()>& check = nullptr,
                               Leaves leaves = Leaves::File) {
  for (const SpecialFile& special : specialFiles()) {
    SCOPED_TRACE(special.what);
    for (const std::string& kept : keptCopiesOf(path)) std::filesystem::remove_all(kept);
    ASSERT_TRUE(special.put(path));
    const std::string put = kindAt(path);
    {
      PipeReader reader;
      EXPECT_TRUE(returnsWhileHeldBack(write, [&] { reader.start(path); }))
          << "the writer waited on what stands in its file's place";
    }
    EXPECT_EQ(kindAt(path), leaves == Leaves::File ? "file" : "");
    const std::vector<std::string> kept = keptCopiesOf(path);
    ASSERT_EQ(kept.size(), 1u) << "what stood there is kept aside";
    EXPECT_EQ(kindAt(kept[0]), put);
    if (check) check();
  }
  EXPECT_EQ(kindAt("/dev/null"), "device") << "the device itself is never touched";
}

// What another local process may put in place of a folder of the app's, none of it a folder
// of its own: a file, a pipe, a link to a folder outside the home (`outside`), a link to
// nothing.
inline std::vector<SpecialFile> specialFolders(const std::string& outside) {
  return {
      {"a file",
       [](const std::string& path) {
         if (!clearPlace(path)) return false;
         std::ofstream(path) << "kept";
         return std::filesystem::is_regular_file(path);
       }},
      {"a pipe", putPipe},
      {"a link to a folder outside the home",
       [outside](const std::string& path) { return putLink(outside, path); }},
      {"a link to nothing",
       [outside](const std::string& path) { return putLink(outside + "/nothing", path); }},
  };
}

// For each of specialFolders() put at `folder`, a folder of the app's own below its home:
// `make` (what makes that folder, or a store writing into it) returns without waiting on it,
// leaves a folder there (no link), the thing kept aside beside it as it was
// ("<name>.damaged-..."), and nothing written outside the home. `check`, when given, then looks
// at what was written.
inline void checkFoldersMadeAgain(const std::string& folder, const std::function<void()>& make,
                                  const std::function<void()>& check = nullptr) {
  namespace fs = std::filesystem;
  TempDir outside("vrv-outside");
  const std::string keep = outside.write("file", "outside");
  for (const SpecialFile& special : specialFolders(outside.path())) {
    SCOPED_TRACE(special.what);
    for (const std::string& kept : keptCopiesOf(folder)) fs::remove_all(kept);
    ASSERT_TRUE(special.put(folder));
    const std::string put = kindAt(folder);
    {
      PipeReader reader;
      EXPECT_TRUE(returnsWhileHeldBack(make, [&] { reader.start(folder); }))
          << "the maker waited on what stands in its folder's place";
    }
    std::error_code ec;
    EXPECT_EQ(fs::symlink_status(folder, ec).type(), fs::file_type::directory);
    const std::vector<std::string> kept = keptCopiesOf(folder);
    ASSERT_EQ(kept.size(), 1u) << "what stood there is kept aside";
    EXPECT_EQ(kindAt(kept[0]), put);
    EXPECT_EQ(contentsOf(outside.path()), "folder:file=outside;") << "written outside the home";
    if (check) check();
  }
}

}  // namespace kit::testing
