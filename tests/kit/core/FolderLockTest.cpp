#include "kit/core/FolderLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/testing/ActingAsAUser.h"
#include "kit/testing/DamagedFiles.h"
#include "kit/testing/SpecialFiles.h"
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

// A home made for the user alone, the lock file's path in it, and a file outside the home
// that a link at that path may lead to.
struct LockHome {
  kit::testing::TempDir temp;
  std::string outside = temp.write("outside/file", "keep");
  std::string home = temp.path() + "/home";
  std::string path = home + "/" + FolderLock::kFileName;
  LockHome() { kit::FileManager::createDirectoryWithMode(home, 0700); }
};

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
    const LockHome at;
    const std::string &home = at.home, &path = at.path, &outside = at.outside;
    ASSERT_TRUE(kit::FileManager::isDirectory(home));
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

struct Taken {
  Outcome outcome = Outcome::Failed;
  std::string why;
};

// Two instances starting at the same instant, each on a thread of its own acting as a user:
// whatever stands at the lock file's path, one takes the lock and the other is told that it is
// held, however their steps interleave; what cannot be a lock is set aside once, as it was.
TEST(FolderLock, OfTwoTakersAtOnceOneHoldsItWhateverStandsAtItsPath) {
  kit::setLogSink([](kit::LogLevel, const std::string&) {});
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const std::string& outside)> make;
    bool setAside;
  };
  const std::vector<Case> cases = [] {
    std::vector<Case> list = {
        {"nothing", [](const std::string&, const std::string&) {}, false},
        {"an earlier run's file",
         [](const std::string& path, const std::string&) { std::ofstream(path) << ""; }, false},
        {"a link to a file outside",
         [](const std::string& path, const std::string& outside) {
           ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
         },
         true},
        {"a link to nothing",
         [](const std::string& path, const std::string& outside) {
           ASSERT_EQ(::symlink((outside + ".missing").c_str(), path.c_str()), 0);
         },
         true},
        {"a named pipe",
         [](const std::string& path, const std::string&) {
           ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
         true},
        {"a folder",
         [](const std::string& path, const std::string&) {
           ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
         },
         true},
        {"a file of mode 000",
         [](const std::string& path, const std::string&) {
           std::ofstream(path) << "";
           ASSERT_EQ(::chmod(path.c_str(), 0), 0);
         },
         true},
    };
    if (::geteuid() == 0)
      list.push_back({"another owner's file",
                      [](const std::string& path, const std::string&) {
                        std::ofstream(path) << "";
                        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
                        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
                      },
                      true});
    return list;
  }();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 100; ++round) {
      SCOPED_TRACE(round);
      const LockHome at;
      const std::string &home = at.home, &path = at.path, &outside = at.outside;
      ASSERT_TRUE(kit::FileManager::isDirectory(home));
      c.make(path, outside);
      const std::string before = kit::testing::kindAt(path);
      FolderLock locks[2];
      Taken taken[2];
      std::barrier start(2);
      std::vector<std::thread> takers;
      for (int i = 0; i < 2; ++i)
        takers.emplace_back([&, i] {
          const kit::testing::ActingAsAUser user;
          start.arrive_and_wait();
          if (user.ok()) taken[i].outcome = locks[i].lock(home, &taken[i].why);
        });
      for (std::thread& taker : takers) taker.join();
      const int held = (taken[0].outcome == Outcome::Taken) + (taken[1].outcome == Outcome::Taken);
      const int refused = (taken[0].outcome == Outcome::HeldElsewhere) +
                          (taken[1].outcome == Outcome::HeldElsewhere);
      ASSERT_TRUE(held == 1 && refused == 1) << taken[0].why << " / " << taken[1].why;
      EXPECT_EQ(kit::testing::kindAt(path), "file");
      const std::vector<std::string> kept = kit::testing::keptCopiesOf(path);
      ASSERT_EQ(kept.size(), c.setAside ? 1u : 0u);
      if (c.setAside) {
        EXPECT_EQ(kit::testing::kindAt(kept[0]), before);
      }
      EXPECT_EQ(contents(outside), "keep");
      EXPECT_FALSE(std::filesystem::exists(outside + ".missing"));
    }
  }
  kit::setLogSink(nullptr);
}

// A lock file the user cannot open is left where it is when a holder has locked it (it was
// opened, then made unreadable): the taker is told that it is held. A home where no lock file
// can be made fails, and is left as it was.
TEST(FolderLock, AFileItCannotOpenIsKeptWhileHeldAndAnUnwritableHomeFails) {
  kit::testing::TempDir temp;
  const std::string home = temp.path() + "/home";
  ASSERT_TRUE(kit::FileManager::createDirectoryWithMode(home, 0700));
  const std::string path = home + "/" + FolderLock::kFileName;
  const int held = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  auto takeAsAUser = [](const std::string& folder) {
    Taken taken;
    std::thread([&] {
      const kit::testing::ActingAsAUser user;
      if (user.ok()) taken.outcome = FolderLock().lock(folder, &taken.why);
    }).join();
    return taken;
  };
  Taken taken = takeAsAUser(home);
  EXPECT_EQ(taken.outcome, Outcome::HeldElsewhere) << taken.why;
  EXPECT_EQ(kit::testing::keptCopiesOf(path), std::vector<std::string>{});
  ::close(held);

  const std::string readOnly = temp.path() + "/read-only";
  ASSERT_TRUE(kit::FileManager::createDirectoryWithMode(readOnly, 0500));
  taken = takeAsAUser(readOnly);
  EXPECT_EQ(taken.outcome, Outcome::Failed);
  EXPECT_NE(taken.why.find(FolderLock::kFileName), std::string::npos) << taken.why;
  EXPECT_EQ(kit::FileManager::contentsOfDirectory(readOnly), std::vector<std::string>{});
}

}  // namespace
