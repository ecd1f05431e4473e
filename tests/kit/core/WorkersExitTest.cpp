// The end of a process while its workers are busy: the global pool and a serial queue that
// lives for the process (as the API's reply queue does) hash with OpenSSL and decode pictures
// when main returns. Queued work is dropped, work under way ends first, and nothing runs after
// the libraries' exit handlers. What the app keeps is written before a task is given up on,
// and the tasks of one serial queue never run at once, also while the workers end.
//
// Each case runs in a process of its own: this test program, run again for one disabled test
// that reads its case from the environment.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/AppHome.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Plist.h"
#include "kit/core/UserDefaults.h"
#include "kit/crypto/Md5.h"
#include "kit/render/Image.h"
#include "kit/testing/GlobalWorkerLimit.h"
#include "kit/testing/HangGuard.h"
#include "kit/testing/TempDir.h"

namespace {

constexpr const char* kReportVariable = "VRV_WORKERS_EXIT_REPORT";
constexpr int kTasks = 64;

std::atomic<int> gStarted{0};
std::atomic<int> gFinished{0};

// Started tasks, for the barrier: main returns once work is under way on several workers.
std::mutex gMutex;
std::condition_variable gCv;

void started() {
  gStarted.fetch_add(1);
  std::lock_guard lock(gMutex);
  gCv.notify_all();
}

void hashes() {
  started();
  std::string block(4096, 'x');
  for (int i = 0; i < 300; ++i) block[size_t(i) % block.size()] = kit::crypto::md5Hex(block)[0];
  gFinished.fetch_add(1);
}

void decodes(const std::shared_ptr<std::vector<uint8_t>>& jpeg) {
  started();
  kit::crypto::md5Hex(std::string(jpeg->begin(), jpeg->begin() + 64));
  kit::Image::fromData(*jpeg);
  gFinished.fetch_add(1);
}

// Run by WorkersExit.DropsQueuedWorkAndEndsBeforeTheLibraries in a process of its own: fills
// the pool and a serial queue kept for the process with MD5 and JPEG decoding, waits until
// several tasks are under way and returns from main. The exit handler registered first runs
// last (after OpenSSL's cleanup) and reports how many tasks started.
TEST(WorkersExit, DISABLED_ChildReturnsWhileWorkersHashAndDecode) {
  ASSERT_TRUE(std::getenv(kReportVariable));
  // What is checked is that the tasks under way end before the libraries do, not how soon: on
  // a busy machine a decoding may take longer than the grace given at a close.
  kit::setWorkersExitGraceForTesting(10);
  std::atexit([] {
    std::ofstream(std::getenv(kReportVariable)) << gStarted.load() << " " << gFinished.load() << "\n";
  });
  auto jpeg = std::make_shared<std::vector<uint8_t>>(
      kit::Image::filled({1600, 1600}, kit::Color::red(), 1)->jpegData(0.9));
  ASSERT_FALSE(jpeg->empty());
  static auto* queue = new kit::SerialQueue("test.replies");  // kept for the process
  for (int i = 0; i < kTasks; ++i) {
    kit::dispatchGlobal(i % 2 ? std::function<void()>(hashes) : [jpeg] { decodes(jpeg); });
    queue->async(hashes);
  }
  std::unique_lock lock(gMutex);
  gCv.wait(lock, [] { return gStarted.load() >= 3; });
}

// What the settings tests write, and where the child finds its case and home.
constexpr const char* kCaseVariable = "VRV_WORKERS_EXIT_CASE";
constexpr const char* kHomeVariable = "VRV_WORKERS_EXIT_HOME";
constexpr const char* kZoomKey = "player.zoom";
constexpr int64_t kZoom = 3;

// A task that never ends by itself and never looks at workersEnding(): a call into a library
// that cannot be stopped. `started` is set once it runs.
void hangForever(std::atomic<bool>& started) {
  started = true;
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  never.wait(lock, [] { return false; });
}

void waitFor(const std::atomic<bool>& flag) {
  while (!flag) std::this_thread::yield();
}

// Run by WorkersExit.KeepsTheSettingsWrittenBeforeATaskIsGivenUpOn: a setting is changed just
// before the end (or by a task while it runs), a task on a worker never ends, and the process
// ends as the app's main ends it.
TEST(WorkersExit, DISABLED_ChildEndsWhileATaskHangs) {
  const char* which = std::getenv(kCaseVariable);
  const char* home = std::getenv(kHomeVariable);
  ASSERT_TRUE(which && home);
  kit::AppFolders::setHome(home);
  kit::UserDefaults::standard().setInteger("before", 1);
  ASSERT_TRUE(kit::UserDefaults::standard().synchronize());
  static std::atomic<bool> started{false};
  const std::string name = which;
  if (name == "queued") {
    // One worker, held by the hung task: the change's write waits in the queue behind it.
    kit::setGlobalWorkerLimitForTesting(1);
    kit::dispatchGlobal([] { hangForever(started); });
    waitFor(started);
    kit::UserDefaults::standard().setInteger(kZoomKey, kZoom);
  } else if (name == "during the end") {
    // The task changes the setting once the workers end, then hangs. It has a second to do so,
    // however busy the machine.
    kit::setWorkersExitGraceForTesting(1);
    kit::dispatchGlobal([] {
      started = true;
      while (!kit::workersEnding()) std::this_thread::yield();
      kit::UserDefaults::standard().setInteger(kZoomKey, kZoom);
      std::atomic<bool> again{false};
      hangForever(again);
    });
    waitFor(started);
  } else {
    FAIL() << "unknown case " << name;
  }
  kit::endWorkersForExit(0);
  std::_Exit(3);  // not reached: a task still ran, and the end ended the process
}

// Runs the disabled test `name` of this program in a process of its own, with `environment`
// added; its status as waitpid gives it, and its output in `log`.
int runChild(const std::string& name, const std::vector<std::pair<std::string, std::string>>& environment,
             const kit::testing::TempDir& dir, std::string& log) {
  char self[4096] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
  std::string command;
  for (const auto& [variable, value] : environment) command += variable + "='" + value + "' ";
  command += std::string("'") + self + "' --gtest_also_run_disabled_tests --gtest_filter=WorkersExit." +
             name + " >'" + (dir / "child.log") + "' 2>&1";
  const int status = std::system(command.c_str());
  std::stringstream childLog;
  childLog << std::ifstream(dir / "child.log").rdbuf();
  log = childLog.str();
  return status;
}

TEST(WorkersExit, DropsQueuedWorkAndEndsBeforeTheLibraries) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    kit::testing::TempDir dir;
    const std::string report = dir / "report.txt";
    std::string log;
    const int status =
        runChild("DISABLED_ChildReturnsWhileWorkersHashAndDecode", {{kReportVariable, report}}, dir, log);
    // A clean exit: no crash in OpenSSL torn down under a digest, the leak checker's run ended.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    int startedCount = -1, finishedCount = -1;
    std::ifstream(report) >> startedCount >> finishedCount;
    ASSERT_GE(startedCount, 3) << log;
    // Work queued when main returned never started, and what had started ended before the end.
    EXPECT_LT(startedCount, 2 * kTasks);
    EXPECT_EQ(finishedCount, startedCount);
  }
}

TEST(WorkersExit, KeepsTheSettingsWrittenBeforeATaskIsGivenUpOn) {
  for (const char* which : {"queued", "during the end"}) {
    SCOPED_TRACE(which);
    kit::testing::TempDir home;
    std::string log;
    const int status = runChild("DISABLED_ChildEndsWhileATaskHangs",
                                {{kCaseVariable, which}, {kHomeVariable, home.path()}}, home, log);
    // The end gave up on the hung task and ended the process with the app's status.
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    kit::AppFolders::setHome(home.path());
    kit::UserDefaults::resetAll();
    auto stored = kit::readPlist(kit::UserDefaults::standard().filePath());
    ASSERT_TRUE(stored) << log;
    EXPECT_EQ((*stored)["before"], kit::Value(1));
    EXPECT_EQ((*stored)[kZoomKey], kit::Value(kZoom));
    kit::UserDefaults::resetAll();
  }
}

// Run by WorkersExit.ASerialQueueRunsOneTaskAtATimeAlsoWhileTheWorkersEnd: task A runs on a
// queue when the workers end, and another thread asks the queue for task B with sync(), either
// once the end has begun or already before (B then waits in the queue, which the end empties).
// A ends by itself within the grace. The status tells what was seen: 0 B never ran beside A,
// 1 it did, 2 the sync() never returned.
TEST(WorkersExit, DISABLED_ChildSyncsWhileTheWorkersEnd) {
  const char* which = std::getenv(kCaseVariable);
  ASSERT_TRUE(which);
  const bool before = std::string(which) == "before the end";
  // A ends by itself within the grace, however busy the machine.
  kit::setWorkersExitGraceForTesting(10);
  static auto* queue = new kit::SerialQueue("test.exit.sync");
  static std::mutex mutex;
  static std::condition_variable changed;
  static bool aRunning = false, bStarted = false, overlapped = false;
  static std::atomic<bool> aStarted{false}, syncing{false};
  queue->async([] {
    std::unique_lock lock(mutex);
    aRunning = true;
    aStarted = true;
    lock.unlock();
    while (!kit::workersEnding()) std::this_thread::yield();
    lock.lock();
    // Waits a while for B: a queue that ran B beside A would run it now.
    changed.wait_for(lock, std::chrono::milliseconds(500), [] { return bStarted; });
    overlapped = overlapped || bStarted;
    aRunning = false;
  });
  waitFor(aStarted);
  std::thread caller([before] {
    if (!before)
      while (!kit::workersEnding()) std::this_thread::yield();
    syncing = true;
    queue->sync([] {
      std::lock_guard lock(mutex);
      bStarted = true;
      overlapped = overlapped || aRunning;
      changed.notify_all();
    });
  });
  if (before) waitFor(syncing);
  kit::endWorkersForExit(5);  // 5: A outlived the grace
  const bool returned =
      kit::testing::returnsWhileHeldBack([&] { caller.join(); }, [] { std::_Exit(2); }, 10);
  std::lock_guard lock(mutex);
  std::_Exit(!returned ? 2 : overlapped ? 1 : 0);
}

TEST(WorkersExit, ASerialQueueRunsOneTaskAtATimeAlsoWhileTheWorkersEnd) {
  for (const char* which : {"during the end", "before the end"}) {
    SCOPED_TRACE(which);
    kit::testing::TempDir dir;
    std::string log;
    const int status =
        runChild("DISABLED_ChildSyncsWhileTheWorkersEnd", {{kCaseVariable, which}}, dir, log);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: two tasks of the queue ran at once; 2: sync() "
                                         "never returned; 5: the first task outlived the grace\n"
                                      << log;
  }
}

// A removal given no stop of its own, under way when the process ends: a chain of folders
// deeper than a walk's few hundred names between two looks, held at its bottom so that only the
// climb back is left, and one folder of many files, held as the walk enters it.
constexpr int kRemovalNames = 3000;
constexpr const char* kRemovalReportVariable = "VRV_WORKERS_EXIT_REMOVAL_REPORT";

// Where the launch sets aside what it removes, and the tree put there.
std::string setAsideTree(const std::string& home) {
  return home + "/" + kit::AppHome::kSetAsideName + "/tmp-1";
}

void makeRemovalTree(const std::string& top, const std::string& which) {
  std::filesystem::create_directories(top);
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < kRemovalNames; ++i) {
    if (which == "chain") {
      ASSERT_EQ(::mkdirat(fd, "level", 0700), 0);
      const int next = ::openat(fd, "level", O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
      ASSERT_GE(fd, 0);
    } else {
      const int file = ::openat(fd, std::to_string(i).c_str(), O_WRONLY | O_CREAT, 0600);
      ASSERT_GE(file, 0);
      ::close(file);
    }
  }
  ::close(fd);
}

// Run by WorkersExit.EndsARemovalThatWasGivenNoStop: a worker removes the tree with no stop,
// held by the test's hook (called for each folder the walk enters) until the end of the workers
// has begun; the process then ends as the app's main ends it. The status tells what was seen:
// 0 the walk heard the end and left the rest, 1 it removed everything (it never heard), 4 it
// outlived the grace. The names it removed go to the report.
TEST(WorkersExit, DISABLED_ChildEndsWhileARemovalRuns) {
  const char* which = std::getenv(kCaseVariable);
  const char* home = std::getenv(kHomeVariable);
  const char* report = std::getenv(kRemovalReportVariable);
  ASSERT_TRUE(which && home && report);
  // Long, however busy the machine: what is checked is whether the walk ends, not how soon.
  kit::setWorkersExitGraceForTesting(30);
  static std::mutex mutex;
  static std::condition_variable changed;
  static bool held = false, ending = false, removed = false;
  static kit::FileManager::Removal removal;
  const int holdAt = std::string(which) == "chain" ? kRemovalNames + 1 : 1;
  static std::atomic<int> entered{0};
  kit::FileManager::setOtherFileSystemForTesting([holdAt](uint64_t, uint64_t) {
    if (++entered == holdAt) {
      std::unique_lock lock(mutex);
      held = true;
      changed.notify_all();
      changed.wait(lock, [] { return ending; });
    }
    return false;
  });
  kit::addAtWorkersEnd({.stop =
                            [] {
                              std::lock_guard lock(mutex);
                              ending = true;
                              changed.notify_all();
                            },
                        .keep = {},
                        .join = {}});
  const std::string top = setAsideTree(home);
  kit::dispatchGlobal([top] {
    const kit::FileManager::Removal done = kit::FileManager::removeTree(top);
    std::lock_guard lock(mutex);
    removal = done;
    removed = true;
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [] { return held; });
  }
  kit::endWorkersForExit(4);
  std::lock_guard lock(mutex);
  std::ofstream(report) << removal.removed << "\n";
  std::_Exit(!removed ? 4 : removal.stopped ? 0 : 1);
}

// The end of the process ends any removal under way, also one whose caller gave it no stop,
// within a few hundred names of the end, on the way down and on the climb back up alike; what
// it leaves in the folder the launch sets aside goes at the next launch.
TEST(WorkersExit, EndsARemovalThatWasGivenNoStop) {
  for (const char* which : {"chain", "files"}) {
    SCOPED_TRACE(which);
    kit::testing::TempDir home;
    const std::string top = setAsideTree(home.path());
    makeRemovalTree(top, which);
    const std::string report = home / "report.txt";
    std::string log;
    const int status = runChild("DISABLED_ChildEndsWhileARemovalRuns",
                                {{kCaseVariable, which},
                                 {kHomeVariable, home.path()},
                                 {kRemovalReportVariable, report}},
                                home, log);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the removal never heard the end; 4: it outlived the grace\n"
                                      << log;
    uint64_t removedThen = 0;
    std::ifstream(report) >> removedThen;
    EXPECT_LT(removedThen, 600u) << "the walk went on past the end";
    EXPECT_TRUE(std::filesystem::exists(top));

    // The next launch takes the rest.
    const kit::FileManager::Removal rest = kit::AppHome::removeSetAside(home.path());
    EXPECT_TRUE(rest.complete()) << rest.firstKept;
    EXPECT_EQ(removedThen + rest.removed, uint64_t(kRemovalNames) + 1);
    EXPECT_TRUE(std::filesystem::is_empty(home / kit::AppHome::kSetAsideName));
  }
}

}  // namespace
