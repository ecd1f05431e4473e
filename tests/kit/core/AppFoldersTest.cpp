#include "kit/core/AppFolders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <set>
#include <thread>
#include <vector>

#include "CoreTestSupport.h"
#include "kit/core/FileManager.h"

namespace {

using kit::AppFolders;

class AppFoldersTest : public kit_test::TempHomeTest {};

// Made for the user alone (0700), also under a umask that would let everyone in.
TEST_F(AppFoldersTest, SandboxLayoutIsCreatedOnDemandForTheUserAlone) {
  const mode_t oldMask = ::umask(0);
  const std::string home = home_.path() + "/new/home";
  AppFolders::setHome(home);
  struct Case {
    std::string (*getter)();
    std::string expected;
  };
  const Case cases[] = {
      {&AppFolders::home, home},
      {&AppFolders::documents, home + "/Documents"},
      {&AppFolders::library, home + "/Library"},
      {&AppFolders::caches, home + "/Library/Caches"},
      {&AppFolders::preferences, home + "/Library/Preferences"},
      {&AppFolders::tmp, home + "/tmp"},
  };
  for (const auto& c : cases) {
    kit::FileManager::removeItem(c.expected);  // also when the folder was deleted meanwhile
    EXPECT_EQ(c.getter(), c.expected);
    EXPECT_TRUE(kit::FileManager::isDirectory(c.expected)) << c.expected;
    EXPECT_EQ(kit::FileManager::permissions(c.expected), 0700u) << c.expected;
  }
  EXPECT_EQ(kit::FileManager::permissions(home_.path() + "/new"), 0700u);  // a missing parent
  ::umask(oldMask);
}

TEST_F(AppFoldersTest, ChangingHomeMovesEveryFolderAndBumpsTheGeneration) {
  kit_test::TempDir other;
  auto before = AppFolders::generation();
  AppFolders::setHome(other.path() + "/");  // a trailing slash names the same folder
  EXPECT_NE(AppFolders::generation(), before);
  EXPECT_EQ(AppFolders::caches(), other.path() + "/Library/Caches");
  auto after = AppFolders::generation();
  AppFolders::setHome(other.path());
  EXPECT_EQ(AppFolders::generation(), after);  // same home: nothing to reload
}

TEST_F(AppFoldersTest, DefaultHomeFollowsTheEnvironment) {
  // Only reads the environment; nothing is created there.
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  std::string savedXdg = oldXdg ? oldXdg : "";
  ::setenv("XDG_DATA_HOME", "/data/xdg", 1);
  EXPECT_EQ(AppFolders::defaultHome(), "/data/xdg/vrvideo");
  ::unsetenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  EXPECT_EQ(AppFolders::defaultHome(), std::string(home ? home : ".") + "/.local/share/vrvideo");
  if (oldXdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
}

TEST_F(AppFoldersTest, ConcurrentGettersAgree) {
  std::vector<std::thread> threads;
  std::vector<std::string> seen(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = AppFolders::caches(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_TRUE(kit::FileManager::isDirectory(seen[0]));
}

}  // namespace
