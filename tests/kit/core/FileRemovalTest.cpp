// FileManager::removeTree and removeItem: what goes, what stays (another file system's folders,
// what links lead to), at any depth with a few descriptors, and what the report says.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/core/FileManager.h"
#include "kit/testing/SpareDescriptors.h"

#include "CoreTestSupport.h"

namespace {

using kit::FileManager;
namespace fs = std::filesystem;

// Every path below `top`, relative and sorted, links not followed; empty for a missing top.
std::vector<std::string> removalListing(const std::string& top) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().lexically_relative(top).string());
  std::sort(out.begin(), out.end());
  return out;
}

bool existsAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

class FileRemovalTest : public ::testing::Test {
 protected:
  void TearDown() override { FileManager::setOtherFileSystemForTesting({}); }

  // `top` and a chain of `depth` folders "level" below it, the last holding bottom.txt; the
  // descriptor of the last folder, or -1 (a failure is the test's).
  int makeChain(const std::string& top, int depth) {
    EXPECT_EQ(::mkdir(top.c_str(), 0700), 0);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth && fd >= 0; ++i) {
      EXPECT_EQ(::mkdirat(fd, "level", 0700), 0);
      const int next = ::openat(fd, "level", O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
    }
    if (fd < 0) return -1;
    const int file = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0600);
    EXPECT_GE(file, 0);
    if (file >= 0) ::close(file);
    return fd;
  }

  // top/a.bin (8 kB), top/sub/b.txt, top/sub/deeper/c.txt, top/empty/, top/sub/pipe, and two
  // links out of the tree, to a folder and to a file that must outlive every removal.
  std::string makeTree(const std::string& name) {
    const std::string top = dir / name;
    dir.write(name + "/a.bin", std::string(8192, 'a'));
    dir.write(name + "/sub/b.txt", "b");
    dir.write(name + "/sub/deeper/c.txt", "c");
    fs::create_directories(top + "/empty");
    EXPECT_EQ(::mkfifo((top + "/sub/pipe").c_str(), 0600), 0);
    dir.write("outside/kept.txt", "kept");
    fs::create_symlink(dir / "outside", top + "/to-folder");
    fs::create_symlink(dir / "outside/kept.txt", top + "/sub/to-file");
    return top;
  }

  kit_test::TempDir dir{"vrv-removal"};
};

// Each scope removes what it says and nothing a link leads to; the report counts the names.
TEST_F(FileRemovalTest, EachScopeRemovesItsPartAndNoLinkIsFollowed) {
  struct Case {
    const char* name;
    FileManager::Scope scope;
    bool topLink;                     // the path given is itself a link to the tree
    std::vector<std::string> left;    // below the tree's top afterwards
    bool topLeft;
    uint64_t removed;
    uint64_t kept;
  };
  const std::vector<std::string> folders = {"empty", "sub", "sub/deeper"};
  const Case cases[] = {
      {"whole", FileManager::Scope::Whole, false, {}, false, 10, 0},
      {"contents", FileManager::Scope::Contents, false, {}, true, 9, 0},
      {"files", FileManager::Scope::Files, false, folders, true, 6, 0},
      {"a link given, whole: the link alone goes", FileManager::Scope::Whole, true,
       {"a.bin", "empty", "sub", "sub/b.txt", "sub/deeper", "sub/deeper/c.txt", "sub/pipe", "sub/to-file", "to-folder"},
       true, 1, 0},
      {"a link given, contents: nothing goes", FileManager::Scope::Contents, true,
       {"a.bin", "empty", "sub", "sub/b.txt", "sub/deeper", "sub/deeper/c.txt", "sub/pipe", "sub/to-file", "to-folder"},
       true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string top = makeTree(c.name);
    std::string given = top;
    if (c.topLink) {
      given = dir / (std::string(c.name) + "-link");
      fs::create_symlink(top, given);
    }
    const FileManager::Removal removal = FileManager::removeTree(given, c.scope);
    EXPECT_EQ(removal.removed, c.removed);
    EXPECT_EQ(removal.kept, c.kept) << removal.firstKept;
    EXPECT_EQ(removal.complete(), c.kept == 0);
    EXPECT_EQ(existsAt(top), c.topLeft);
    EXPECT_EQ(removalListing(top), c.left);
    if (!c.topLink && c.scope != FileManager::Scope::Files) { EXPECT_GE(removal.bytes, 8192u); }
    EXPECT_EQ(FileManager::readText(dir / "outside/kept.txt"), "kept");
    fs::remove_all(top);
  }
}

// A folder of another file system (or another mount of the same) inside the tree is left whole,
// whoever removes and however: what holds it stays too, and the report says what was left and
// why. A removal that starts on such a folder removes nothing.
TEST_F(FileRemovalTest, AnotherFileSystemsFolderIsLeftWholeAndReported) {
  struct Case {
    const char* name;
    std::function<FileManager::Removal(const std::string& top)> remove;
    uint64_t kept;  // the mount, and each folder holding it that was to go
  };
  const Case cases[] = {
      {"whole", [](const std::string& top) { return FileManager::removeTree(top); }, 3},
      {"contents", [](const std::string& top) { return FileManager::removeTree(top, FileManager::Scope::Contents); }, 2},
      {"files", [](const std::string& top) { return FileManager::removeTree(top, FileManager::Scope::Files); }, 1},
      {"the mount itself", [](const std::string& top) { return FileManager::removeTree(top + "/sub/mnt"); }, 1},
      {"removeItem",
       [](const std::string& top) {
         kit::Error error;
         EXPECT_FALSE(FileManager::removeItem(top, &error));
         EXPECT_EQ(error.code, EXDEV);
         EXPECT_NE(error.message.find("sub/mnt"), std::string::npos) << error.message;
         return FileManager::Removal{};
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string top = dir / c.name;
    dir.write(std::string(c.name) + "/sub/mnt/user/file.txt", "theirs");
    dir.write(std::string(c.name) + "/sub/ours.txt", "ours");
    struct stat mount {};
    ASSERT_EQ(::stat((top + "/sub/mnt").c_str(), &mount), 0);
    FileManager::setOtherFileSystemForTesting(
        [&](uint64_t, uint64_t inode) { return inode == mount.st_ino; });
    const FileManager::Removal removal = c.remove(top);
    FileManager::setOtherFileSystemForTesting({});
    EXPECT_EQ(FileManager::readText(top + "/sub/mnt/user/file.txt"), "theirs");
    if (c.kept == 0) continue;
    EXPECT_EQ(removal.kept, c.kept);
    EXPECT_EQ(removal.code, EXDEV);
    EXPECT_NE(removal.firstKept.find(top + "/sub/mnt"), std::string::npos) << removal.firstKept;
    EXPECT_FALSE(removal.complete());
    EXPECT_EQ(existsAt(top + "/sub/ours.txt"), std::string(c.name) == "the mount itself");
  }
}

// The same with a real bind mount, where the system lets the test make one (a mount namespace
// of a child process's own, so that nothing outlives it).
TEST_F(FileRemovalTest, ABindMountInsideIsNeverEntered) {
  dir.write("theirs/file.txt", "theirs");
  dir.write("tree/tmp/ours.txt", "ours");
  fs::create_directories(dir / "tree/tmp/mnt");
  const std::optional<bool> kept = kit_test::withBindMount(dir / "theirs", dir / "tree/tmp/mnt", [&] {
    const FileManager::Removal removal = FileManager::removeTree(dir / "tree");
    return existsAt(dir / "tree/tmp/mnt/file.txt") && !existsAt(dir / "tree/tmp/ours.txt") &&
           removal.code == EXDEV && removal.kept == 3;
  });
  if (!kept) GTEST_SKIP() << "no bind mounts here";
  EXPECT_TRUE(*kept);
  EXPECT_EQ(FileManager::readText(dir / "theirs/file.txt"), "theirs");
}

using kit::testing::SpareDescriptors;

// A chain of folders far deeper than the descriptors the process may open (and than a path
// can name) goes whole, with four to spare.
TEST_F(FileRemovalTest, AChainDeeperThanTheDescriptorLimitGoesWhole) {
  constexpr int kDepth = 3000;
  for (const FileManager::Scope scope : {FileManager::Scope::Whole, FileManager::Scope::Contents}) {
    SCOPED_TRACE(scope == FileManager::Scope::Whole ? "whole" : "contents");
    const std::string top = dir / "chain";
    const int fd = makeChain(top, kDepth);
    ASSERT_GE(fd, 0);
    ::close(fd);

    FileManager::Removal removal;
    {
      SpareDescriptors limit(4);
      ASSERT_TRUE(limit.ok());
      removal = FileManager::removeTree(top, scope);
    }
    EXPECT_TRUE(removal.complete()) << removal.firstKept;
    EXPECT_EQ(removal.removed, uint64_t(kDepth) + 1 + (scope == FileManager::Scope::Whole ? 1 : 0));
    EXPECT_EQ(existsAt(top), scope == FileManager::Scope::Contents);
    if (scope == FileManager::Scope::Contents) { ASSERT_EQ(::rmdir(top.c_str()), 0); }
  }
}

// The climb back up a deep chain asks whether to stop as the way down does: a quit during it
// ends the walk within a few hundred names, and the next removal goes on from what is left.
TEST_F(FileRemovalTest, AStopIsHeardOnTheClimbBackUpAChain) {
  constexpr int kDepth = 3000;
  for (const FileManager::Scope scope : {FileManager::Scope::Whole, FileManager::Scope::Contents}) {
    SCOPED_TRACE(scope == FileManager::Scope::Whole ? "whole" : "contents");
    const std::string top = dir / "chain";
    const int fd = makeChain(top, kDepth);
    ASSERT_GE(fd, 0);
    // Asked to stop from the moment the bottom is gone: only the climb hears it.
    const auto climbing = [&] {
      struct stat st {};
      return ::fstatat(fd, "bottom.txt", &st, AT_SYMLINK_NOFOLLOW) != 0;
    };
    const FileManager::Removal first = FileManager::removeTree(top, scope, climbing);
    ::close(fd);
    EXPECT_TRUE(first.stopped);
    EXPECT_LT(first.removed, 600u) << "the climb went on past the stop";
    EXPECT_TRUE(existsAt(top + "/level"));
    const FileManager::Removal rest = FileManager::removeTree(top, scope);
    EXPECT_TRUE(rest.complete()) << rest.firstKept;
    EXPECT_EQ(first.removed + rest.removed, uint64_t(kDepth) + 1 + (scope == FileManager::Scope::Whole ? 1 : 0));
    if (scope == FileManager::Scope::Contents) { ASSERT_EQ(::rmdir(top.c_str()), 0); }
  }
}

// Asked to stop, the walk ends there and says so; what is left goes at the next removal.
TEST_F(FileRemovalTest, AStoppedRemovalLeavesTheRestForTheNext) {
  const std::string top = dir / "many";
  for (int i = 0; i < 2000; ++i) dir.write("many/" + std::to_string(i % 10) + "/" + std::to_string(i), "x");
  int asked = 0;
  const FileManager::Removal first =
      FileManager::removeTree(top, FileManager::Scope::Whole, [&] { return ++asked >= 2; });
  EXPECT_TRUE(first.stopped);
  EXPECT_FALSE(first.complete());
  EXPECT_GT(first.removed, 0u);
  EXPECT_LT(first.removed, 2011u);
  EXPECT_TRUE(existsAt(top));
  const FileManager::Removal rest = FileManager::removeTree(top);
  EXPECT_TRUE(rest.complete());
  EXPECT_EQ(first.removed + rest.removed, 2011u);
  EXPECT_FALSE(existsAt(top));
}

}  // namespace
