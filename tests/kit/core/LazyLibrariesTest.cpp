#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "kit/core/LazyLibraries.h"
#include "kit/testing/Barriers.h"
#include "render/LoaderHold.h"

// A thread whose short work must not meet a library being opened (it would wait on the dynamic
// loader holding a lock the main thread needs) holds library loads off; a load waits for it,
// and a thread that holds them off may still load.

namespace {

std::atomic<bool> gLetGo{false};
std::atomic<bool> gLoaderRan{false};
std::atomic<bool> gLoaderSawLetGo{false};

int recordingLoader(char*, unsigned long) {
  gLoaderSawLetGo = gLetGo.load();
  gLoaderRan = true;
  return 1;
}

TEST(LazyLibrariesTest, LoadWaitsWhileAnotherThreadHoldsLoadsOff) {
  gLetGo = false;
  gLoaderRan = false;
  gLoaderSawLetGo = false;
  auto heldOff = std::make_unique<kit::LibraryLoadsHeldOff>();
  std::atomic<pid_t> tid{0};
  std::thread loading([&] {
    tid = gettid();
    EXPECT_TRUE(kit::loadLazyLibraries(recordingLoader));
  });
  // Until the load waits, or (held off in vain) has run.
  kit::testing::waitWithoutTurningTheLoop(
      [&] { return gLoaderRan || (tid && kit::test::isThreadWaiting(tid)); }, 30);
  gLetGo = true;
  heldOff.reset();
  loading.join();
  EXPECT_TRUE(gLoaderRan);
  EXPECT_TRUE(gLoaderSawLetGo) << "the library was opened while loads were held off";
}

TEST(LazyLibrariesTest, HoldingThreadLoadsAndNestsWithoutWaiting) {
  gLoaderRan = false;
  {
    kit::LibraryLoadsHeldOff outer;
    kit::LibraryLoadsHeldOff inner;
    EXPECT_TRUE(kit::loadLazyLibraries(recordingLoader));
    kit::LibraryLoading ownLoad;  // as a library opened its own way on this thread
  }
  EXPECT_TRUE(gLoaderRan);
  // Held off and let go: a load on another thread goes ahead.
  std::thread([] { EXPECT_TRUE(kit::loadLazyLibraries(recordingLoader)); }).join();
}

TEST(LazyLibrariesTest, HoldingOffWaitsForALoadUnderWay) {
  std::atomic<bool> loadEnded{false}, sawEnd{false};
  auto loading = std::make_unique<kit::LibraryLoading>();
  std::atomic<pid_t> tid{0};
  std::atomic<bool> done{false};
  std::thread holder([&] {
    tid = gettid();
    kit::LibraryLoadsHeldOff heldOff;
    sawEnd = loadEnded.load();
    done = true;
  });
  kit::testing::waitWithoutTurningTheLoop(
      [&] { return done || (tid && kit::test::isThreadWaiting(tid)); }, 30);
  loadEnded = true;
  loading.reset();
  holder.join();
  EXPECT_TRUE(sawEnd) << "loads were held off while a library was being opened";
}

}  // namespace
