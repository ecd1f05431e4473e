#include "kit/core/OperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using kit::OperationQueue;

// A gate operations wait at until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  void pass() {
    std::unique_lock lock(mutex);
    ++waiting;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  bool waitForWaiting(int n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return waiting >= n; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
};

TEST(OperationQueueTest, SerialQueueRunsOneAtATimeInOrder) {
  OperationQueue queue;
  queue.setMaxConcurrentOperationCount(1);
  std::vector<int> order;  // written by one operation at a time only
  std::atomic<int> running{0}, most{0};
  for (int i = 0; i < 200; ++i) {
    queue.addOperation([&, i] {
      int now = ++running;
      most = std::max(most.load(), now);
      order.push_back(i);
      --running;
    });
  }
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(most.load(), 1);
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueueTest, ConcurrentQueueRunsUpToItsCount) {
  OperationQueue queue;
  queue.setMaxConcurrentOperationCount(3);
  Gate gate;
  std::atomic<int> running{0}, most{0};
  for (int i = 0; i < 5; ++i) {
    queue.addOperation([&] {
      int now = ++running;
      most = std::max(most.load(), now);
      gate.pass();
      --running;
    });
  }
  ASSERT_TRUE(gate.waitForWaiting(3));
  EXPECT_EQ(queue.operationCount(), 5u);  // three running, two waiting for a slot
  gate.release();
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(most.load(), 3);
}

TEST(OperationQueueTest, CancelDropsWhatHasNotStartedAndWaitCoversTheRunningOne) {
  OperationQueue queue;
  queue.setMaxConcurrentOperationCount(1);
  Gate gate;
  std::atomic<bool> firstDone{false};
  std::atomic<int> later{0};
  queue.addOperation([&] {
    gate.pass();
    firstDone = true;
  });
  for (int i = 0; i < 10; ++i) queue.addOperation([&] { ++later; });
  ASSERT_TRUE(gate.waitForWaiting(1));
  queue.cancelAllOperations();
  EXPECT_EQ(queue.operationCount(), 1u);
  std::thread opener([&] { gate.release(); });
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(firstDone);  // waited for the running one
  opener.join();
  EXPECT_EQ(later.load(), 0);
}

TEST(OperationQueueTest, OwnOperationsMayWaitOnAndDestroyTheQueue) {
  auto queue = std::make_shared<OperationQueue>();
  queue->setMaxConcurrentOperationCount(1);
  std::atomic<bool> waited{false}, current{false};
  queue->addOperation([&, raw = queue.get()] {
    current = raw->isCurrent();
    raw->waitUntilAllOperationsAreFinished();  // would wait for itself: returns at once
    waited = true;
  });
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(waited);
  EXPECT_TRUE(current);
  EXPECT_FALSE(queue->isCurrent());

  // The last owner is the operation itself.
  std::atomic<bool> destroyed{false};
  std::mutex mutex;
  std::condition_variable cv;
  auto holder = std::make_shared<std::shared_ptr<OperationQueue>>(queue);
  queue->addOperation([holder, &destroyed, &mutex, &cv] {
    holder->reset();
    std::lock_guard lock(mutex);
    destroyed = true;
    cv.notify_all();
  });
  queue.reset();
  std::unique_lock lock(mutex);
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return destroyed.load(); }));
}

}  // namespace
