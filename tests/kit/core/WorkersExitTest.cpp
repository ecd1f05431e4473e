// The end of a process while its workers are busy: the global pool and a serial queue that
// lives for the process (as the API's reply queue does) hash with OpenSSL and decode pictures
// when main returns. Queued work is dropped, work under way ends first, and nothing runs after
// the libraries' exit handlers.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kit/core/Dispatch.h"
#include "kit/crypto/Md5.h"
#include "kit/render/Image.h"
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

TEST(WorkersExit, DropsQueuedWorkAndEndsBeforeTheLibraries) {
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    kit::testing::TempDir dir;
    const std::string report = dir / "report.txt";
    const std::string command = std::string(kReportVariable) + "='" + report + "' '" + self +
                                "' --gtest_also_run_disabled_tests "
                                "--gtest_filter=WorkersExit.DISABLED_* >'" +
                                (dir / "child.log") + "' 2>&1";
    const int status = std::system(command.c_str());
    std::stringstream childLog;
    childLog << std::ifstream(dir / "child.log").rdbuf();
    // A clean exit: no crash in OpenSSL torn down under a digest, the leak checker's run ended.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << childLog.str();
    int startedCount = -1, finishedCount = -1;
    std::ifstream(report) >> startedCount >> finishedCount;
    ASSERT_GE(startedCount, 3) << childLog.str();
    // Work queued when main returned never started, and what had started ended before the end.
    EXPECT_LT(startedCount, 2 * kTasks);
    EXPECT_EQ(finishedCount, startedCount);
  }
}

}  // namespace
