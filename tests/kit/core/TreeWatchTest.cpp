// The watch of folder trees: after a measure it says "changed" only once something in a tree
// has, however deep, and its measure is the file manager's.

#include "kit/core/TreeWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kit/core/FileManager.h"
#include "kit/testing/TempDir.h"

namespace {

using kit::FileManager;
using kit::TreeWatch;

TEST(TreeWatchTest, AChangeAnywhereInTheTreesIsSeenAndNothingElse) {
  struct Case {
    const char* name;
    std::function<void(const std::string& top)> change;
  };
  const auto write = [](const std::string& path, const char* text, int flags) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_GT(::write(fd, text, std::char_traits<char>::length(text)), 0);
    ::close(fd);
  };
  const Case cases[] = {
      {"a file made deep down", [&](const std::string& top) { write(top + "/a/b/c/new", "n", 0); }},
      {"a file written to", [&](const std::string& top) { write(top + "/a/b/c/file", "more", O_APPEND); }},
      {"a file emptied", [&](const std::string& top) { ASSERT_EQ(::truncate((top + "/a/file").c_str(), 0), 0); }},
      {"a file removed", [](const std::string& top) { ASSERT_EQ(::unlink((top + "/a/b/file").c_str()), 0); }},
      {"a file renamed",
       [](const std::string& top) { ASSERT_EQ(::rename((top + "/a/b/c/file").c_str(), (top + "/a/b/c/moved").c_str()), 0); }},
      {"a folder made", [](const std::string& top) { ASSERT_EQ(::mkdir((top + "/a/b/c/d").c_str(), 0700), 0); }},
      {"a folder removed", [](const std::string& top) { ASSERT_TRUE(FileManager::removeItem(top + "/a/b/c")); }},
      {"a file in the second tree", [&](const std::string& top) { write(top + "-other/x/new", "n", 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::testing::TempDir dir("vrv-tree-watch");
    const std::string top = dir / "top";
    ASSERT_TRUE(FileManager::createDirectory(top + "/a/b/c"));
    ASSERT_TRUE(FileManager::createDirectory(top + "-other/x"));
    for (const char* file : {"/a/file", "/a/b/file", "/a/b/c/file"}) write(top + file, "text", 0);
    const std::vector<std::string> roots{top, top + "-other"};

    TreeWatch watch;
    EXPECT_TRUE(watch.changed()) << "never measured";
    const auto before = watch.measure(roots);
    if (!watch.watchesAll()) GTEST_SKIP() << "the system watches no folder here";
    EXPECT_EQ(before[0].items, FileManager::diskUsage(top).items);
    EXPECT_EQ(before[1].items, FileManager::diskUsage(top + "-other").items);
    EXPECT_FALSE(watch.changed());
    // Reading the trees changes nothing.
    EXPECT_FALSE(FileManager::subpaths(top).empty());
    (void)FileManager::readFile(top + "/a/b/c/file");
    EXPECT_FALSE(watch.changed());

    // What waits for a change polls the descriptor: quiet until something changes.
    pollfd quiet{watch.descriptor(), POLLIN, 0};
    ASSERT_GE(quiet.fd, 0);
    EXPECT_EQ(::poll(&quiet, 1, 0), 0);
    c.change(top);
    pollfd told{watch.descriptor(), POLLIN, 0};
    EXPECT_EQ(::poll(&told, 1, 0), 1);
    EXPECT_TRUE(watch.changed());
    EXPECT_TRUE(watch.changed()) << "said once, then forgotten before a measure";
    watch.measure(roots);
    EXPECT_FALSE(watch.changed());
  }
}

// A folder made after a measure is watched from the next one.
TEST(TreeWatchTest, AFolderMadeSinceIsWatchedFromTheNextMeasure) {
  kit::testing::TempDir dir("vrv-tree-watch");
  TreeWatch watch;
  watch.measure({dir.path()});
  if (!watch.watchesAll()) GTEST_SKIP() << "the system watches no folder here";
  ASSERT_TRUE(FileManager::createDirectory(dir / "new/deeper"));
  EXPECT_TRUE(watch.changed());
  watch.measure({dir.path()});
  EXPECT_FALSE(watch.changed());
  ASSERT_TRUE(FileManager::writeFileAtomically(dir / "new/deeper/file", std::string("x")));
  EXPECT_TRUE(watch.changed());
}

// However wide the trees, the watch holds no more of the user's watches than its budget: the
// levels nearest the roots that the budget holds whole, where a change is still seen.
TEST(TreeWatchTest, AWideTreeKeepsWithinTheBudget) {
  kit::testing::TempDir dir("vrv-tree-watch");
  // 1 + 12 + 240 folders: the budget holds the top two levels whole.
  for (int a = 0; a < 12; ++a)
    for (int b = 0; b < 20; ++b) ASSERT_TRUE(FileManager::createDirectory(dir / ("a" + std::to_string(a) + "/b" + std::to_string(b))));
  constexpr size_t kBudget = 40;
  TreeWatch watch(kBudget);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const auto usage = watch.measure({dir.path()});
    EXPECT_EQ(usage[0].items, 253u);
    EXPECT_LE(watch.watches(), kBudget);
    EXPECT_FALSE(watch.watchesAll());
  }
  if (watch.watches() == 0) GTEST_SKIP() << "the system watches no folder here";
  EXPECT_EQ(watch.watches(), 13u);
  EXPECT_FALSE(watch.changed());
  ASSERT_TRUE(FileManager::writeFileAtomically(dir / "a7/new", std::string("x")));
  EXPECT_TRUE(watch.changed());
  // Once the tree fits, all of it is watched again, from the measure after the one that saw it
  // fit (as a folder made since a measure is).
  for (int a = 1; a < 12; ++a) ASSERT_TRUE(FileManager::removeItem(dir / ("a" + std::to_string(a))));
  watch.measure({dir.path()});
  EXPECT_LE(watch.watches(), kBudget);
  watch.measure({dir.path()});
  EXPECT_TRUE(watch.watchesAll());
  EXPECT_EQ(watch.watches(), 22u);
}

// A folder that goes releases its watch: at once when it is removed, at the next measure when it
// is moved out of the trees.
TEST(TreeWatchTest, FoldersThatGoReleaseTheirWatches) {
  kit::testing::TempDir dir("vrv-tree-watch");
  const std::string top = dir / "top";
  for (int a = 0; a < 30; ++a) ASSERT_TRUE(FileManager::createDirectory(top + "/f" + std::to_string(a) + "/sub"));
  TreeWatch watch;
  watch.measure({top});
  if (!watch.watchesAll()) GTEST_SKIP() << "the system watches no folder here";
  EXPECT_EQ(watch.watches(), 61u);
  for (int a = 0; a < 10; ++a) ASSERT_TRUE(FileManager::removeItem(top + "/f" + std::to_string(a)));
  EXPECT_TRUE(watch.changed());
  EXPECT_EQ(watch.watches(), 41u);
  for (int a = 10; a < 20; ++a)
    ASSERT_EQ(::rename((top + "/f" + std::to_string(a)).c_str(), (dir / ("out" + std::to_string(a))).c_str()), 0);
  EXPECT_TRUE(watch.changed());
  watch.measure({top});
  EXPECT_EQ(watch.watches(), 21u);
  // Nothing moved out is watched: a change there is none of the trees'.
  ASSERT_TRUE(FileManager::writeFileAtomically(dir / "out15/sub/new", std::string("x")));
  EXPECT_FALSE(watch.changed());
}

}  // namespace
