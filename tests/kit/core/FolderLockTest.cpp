#include "kit/core/FolderLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "kit/core/FileManager.h"
#include "kit/testing/TempDir.h"

namespace {

using kit::FolderLock;
using Outcome = FolderLock::Outcome;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A second holder is refused until the first lets go, and the lock is free again afterwards.
TEST(FolderLock, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
  kit::testing::TempDir temp;
  const std::string folder = temp.path() + "/new/home";
  FolderLock first;
  std::string why;
  ASSERT_EQ(first.lock(folder, &why), Outcome::Taken) << why;
  EXPECT_TRUE(first.held());
  // Made for the user alone, and nothing but the lock file in it.
  EXPECT_EQ(kit::FileManager::permissions(folder), 0700u);
  EXPECT_EQ(kit::FileManager::contentsOfDirectory(folder),
            std::vector<std::string>{FolderLock::kFileName});

  {
    FolderLock second;
    EXPECT_EQ(second.lock(folder, &why), Outcome::HeldElsewhere);
    EXPECT_FALSE(second.held());
    EXPECT_NE(why.find(FolderLock::kFileName), std::string::npos) << why;
  }
  first.unlock();
  FolderLock third;
  EXPECT_EQ(third.lock(folder), Outcome::Taken);
  {
    FolderLock ended;  // released as it ends
    EXPECT_EQ(ended.lock(temp.path()), Outcome::Taken);
  }
  EXPECT_EQ(first.lock(temp.path()), Outcome::Taken);
}

// Another process holds the lock; once it is gone (killed, with no chance to let go), the lock
// is free.
TEST(FolderLock, AKilledHoldersLockIsFreeAgain) {
  kit::testing::TempDir temp;
  const std::string path = temp.path() + "/" + FolderLock::kFileName;
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only calls that are safe after a fork: the same lock as FolderLock takes, then a byte to
    // say it is held, then waiting to be killed.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
    char byte = 1;
    (void)!::write(ready[1], &byte, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);  // the child holds it
  ::close(ready[0]);

  FolderLock lock;
  std::string why;
  EXPECT_EQ(lock.lock(temp.path(), &why), Outcome::HeldElsewhere) << why;
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(lock.lock(temp.path(), &why), Outcome::Taken) << why;
}

// Whatever else stands at the lock file's path is set aside, never followed, written or waited
// on, and the lock is taken on a new file.
TEST(FolderLock, SetsAsideWhatIsNoRegularFileAtItsPath) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const std::string& outside)> make;
  };
  const Case cases[] = {
      {"link to a file outside",
       [](const std::string& path, const std::string& outside) {
         ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
       }},
      {"dangling link",
       [](const std::string& path, const std::string& outside) {
         ASSERT_EQ(::symlink((outside + ".missing").c_str(), path.c_str()), 0);
       }},
      {"named pipe",
       [](const std::string& path, const std::string&) {
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       }},
      {"folder",
       [](const std::string& path, const std::string&) {
         ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::testing::TempDir temp;
    const std::string outside = temp.write("outside/file", "keep");
    const std::string home = temp.path() + "/home";
    ASSERT_TRUE(kit::FileManager::createDirectoryWithMode(home, 0700));
    const std::string path = home + "/" + FolderLock::kFileName;
    c.make(path, outside);
    FolderLock lock;
    std::string why;
    ASSERT_EQ(lock.lock(home, &why), Outcome::Taken) << why;
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(contents(outside), "keep");
    EXPECT_FALSE(std::filesystem::exists(outside + ".missing"));
    EXPECT_EQ(kit::FileManager::contentsOfDirectory(home).size(), 2u);  // the lock, and the aside
    FolderLock second;
    EXPECT_EQ(second.lock(home), Outcome::HeldElsewhere);
  }
}

}  // namespace
