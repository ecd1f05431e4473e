/*
 * Checks that threadWaitsOnFutex tells a blocked thread from a running one: a second thread
 * publishes its id and blocks on a mutex held here, and the test polls until the helper sees it.
 */
#include "kit/testing/ProcessThreads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using kit::testing::threadWaitsOnFutex;

TEST(ProcessThreadsTest, TellsAThreadWaitingForAMutexFromOneThatRuns) {
  EXPECT_FALSE(threadWaitsOnFutex(gettid())) << "the asking thread runs";
  EXPECT_FALSE(threadWaitsOnFutex(0)) << "no such thread";

  std::mutex held;
  std::unique_lock lock(held);
  // Zero means that the id is not published yet.
  std::atomic<pid_t> waiter{0};
  std::thread thread([&] {
    waiter = gettid();
    std::lock_guard wait(held);
  });
  while (waiter == 0) std::this_thread::yield();
  // The thread comes to its wait at once; the deadline only keeps a broken helper from hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool waits = false;
  while (!(waits = threadWaitsOnFutex(waiter)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_TRUE(waits);
  // Must come before the join, or the thread would never get the mutex and end.
  lock.unlock();
  thread.join();
}

}  // namespace
