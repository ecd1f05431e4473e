#include "kit/core/Dispatch.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "CoreTestSupport.h"
#include "kit/core/MainThread.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/GlobalWorkerLimit.h"

namespace {

using kit::RunLoop;

class DispatchTest : public kit_test::ManualClockTest {};

TEST_F(DispatchTest, DispatchAfterWaitsForClockTimeAndFiresWhileTracking) {
  bool fired = false;
  kit::dispatchAfter(2.0, [&] { fired = true; });
  advance(1.9);
  EXPECT_FALSE(fired);
  RunLoop::main().setTracking(true);  // delayed work runs in the common modes
  advance(0.1);
  EXPECT_TRUE(fired);
}

TEST_F(DispatchTest, DispatchAfterFromAWorkerCountsFromTheCall) {
  bool fired = false;
  std::thread([&] { kit::dispatchAfter(1.0, [&] { fired = true; }); }).join();
  clock_->advance(0.6);  // the main thread was busy: the hand-over runs late
  RunLoop::main().drain();
  EXPECT_FALSE(fired);
  advance(0.4);
  EXPECT_TRUE(fired);
}

TEST_F(DispatchTest, DispatchMainRunsInOrderOnTheMainThread) {
  std::vector<int> order;
  kit::dispatchMain([&] { order.push_back(1); });
  kit::dispatchMain([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());  // never inline
  RunLoop::main().drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(DispatchTest, GroupNotifiesOnTheMainQueueAfterGlobalWork) {
  auto group = kit::DispatchGroup::create();
  std::atomic<int> done{0};
  constexpr int kTasks = 16;
  for (int i = 0; i < kTasks; ++i) {
    group->enter();
    kit::dispatchGlobal([&, group] {
      ++done;
      group->leave();
    });
  }
  bool notified = false;
  int seenAtNotify = -1;
  bool onMain = false;
  group->notify([&] {
    notified = true;
    seenAtNotify = done.load();
    onMain = kit::isMainThread();
  });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return notified; }));
  EXPECT_EQ(seenAtNotify, kTasks);
  EXPECT_TRUE(onMain);
}

// The pool starts workers as tasks arrive: tasks that wait for each other each get one, and
// tasks posted from several threads at once all run.
TEST_F(DispatchTest, GlobalTasksGetWorkersAsTheyArrive) {
  auto group = kit::DispatchGroup::create();
  std::latch meet(2);
  std::atomic<int> met{0};
  for (int i = 0; i < 2; ++i) {
    group->enter();
    kit::dispatchGlobal([&, group] {
      meet.arrive_and_wait();
      ++met;
      group->leave();
    });
  }
  std::atomic<int> done{0};
  constexpr int kPosters = 4, kEach = 50;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    for (int i = 0; i < kEach; ++i) group->enter();
    posters.emplace_back([&, group] {
      for (int i = 0; i < kEach; ++i)
        kit::dispatchGlobal([&, group] {
          ++done;
          group->leave();
        });
    });
  }
  for (auto& t : posters) t.join();
  bool notified = false;
  group->notify([&] { notified = true; });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return notified; }));
  EXPECT_EQ(met.load(), 2);
  EXPECT_EQ(done.load(), kPosters * kEach);
}

// A limit forced for a test holds the pool to that many tasks at once, a queued task starting
// as a running one ends; once it is lifted, the machine's count of tasks run side by side again.
TEST_F(DispatchTest, AForcedWorkerLimitHoldsThePoolToThatManyTasksAtOnce) {
  struct Held {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0, most = 0, done = 0, released = 0;
  };
  auto held = std::make_shared<Held>();
  // A task that runs until the test lets one task go.
  auto post = [held] {
    kit::dispatchGlobal([held] {
      std::unique_lock lock(held->mutex);
      held->most = std::max(held->most, ++held->running);
      held->changed.notify_all();
      held->changed.wait(lock, [&] { return held->released > 0; });
      --held->released;
      --held->running;
      ++held->done;
      held->changed.notify_all();
    });
  };
  auto release = [held](int tasks) {
    {
      std::lock_guard lock(held->mutex);
      held->released += tasks;
    }
    held->changed.notify_all();
  };
  // No task is left waiting when the test ends, whatever failed.
  std::shared_ptr<void> letGo(nullptr, [release](void*) { release(1000); });
  // Until so many tasks run and so many ended (the bound only ends a hang).
  auto reaches = [held](int running, int done) {
    std::unique_lock lock(held->mutex);
    return held->changed.wait_for(lock, std::chrono::seconds(20), [&] {
      return held->running == running && held->done == done;
    });
  };
  {
    kit::testing::GlobalWorkerLimit two(2);
    EXPECT_EQ(kit::globalWorkerCount(), 2u);
    for (int i = 0; i < 4; ++i) post();
    ASSERT_TRUE(reaches(2, 0));
    release(1);
    ASSERT_TRUE(reaches(2, 1)) << "a queued task takes the place of the one that ended";
    release(3);
    ASSERT_TRUE(reaches(0, 4));
    EXPECT_EQ(held->most, 2);
  }
  EXPECT_EQ(kit::globalWorkerCount(), std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
  const int side = std::min(4, int(kit::globalWorkerCount()));
  for (int i = 0; i < side; ++i) post();
  EXPECT_TRUE(reaches(side, 4)) << "lifted, " << side << " tasks run at once";
  release(side);
  ASSERT_TRUE(reaches(0, 4 + side));
}

// Once the pool's workers are started, tasks as many as the workers run at once and no thread
// is made for them: a post on the main thread never waits for a thread's making (which waits
// for the dynamic loader while another thread opens a library).
TEST_F(DispatchTest, StartedWorkersTakeTasksWithoutMakingThreads) {
  auto threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator{});
  };
  // More workers than the pool may have started yet, whatever ran before.
  kit::testing::GlobalWorkerLimit more(kit::globalWorkerCount() + 3);
  kit::startGlobalWorkers();
  const auto before = threads();
  const int tasks = int(kit::globalWorkerCount());
  // Shared: a task may still be leaving its wait when the test ends.
  auto all = std::make_shared<std::latch>(tasks + 1);
  auto counted = std::make_shared<std::latch>(1);
  for (int i = 0; i < tasks; ++i)
    kit::dispatchGlobal([all, counted] {
      all->count_down();
      counted->wait();
    });
  all->arrive_and_wait();  // every task runs, each on a worker of its own
  const auto during = threads();
  counted->count_down();
  EXPECT_EQ(during, before);
}

// The cores counted are those the thread may run on (a process confined to two cores of the
// machine's eight counts two); the global pool keeps one worker per hardware thread.
TEST(DispatchCoresTest, CoresAreThoseTheThreadMayRunOn) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int i = 0; i < CPU_SETSIZE && cpus.size() < 2; ++i)
    if (CPU_ISSET(i, &all)) cpus.push_back(i);
  unsigned one = 0, two = 0, unconfined = 0;
  std::thread([&] {
    unconfined = kit::availableCores();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpus[0], &set);
    if (sched_setaffinity(0, sizeof set, &set) == 0) one = kit::availableCores();
    if (cpus.size() > 1) {
      CPU_SET(cpus[1], &set);
      if (sched_setaffinity(0, sizeof set, &set) == 0) two = kit::availableCores();
    }
  }).join();
  EXPECT_EQ(unconfined, unsigned(CPU_COUNT(&all)));
  EXPECT_EQ(one, 1u);
  if (cpus.size() > 1) {
    EXPECT_EQ(two, 2u);
  }
  EXPECT_EQ(kit::globalWorkerCount(), std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
}

TEST_F(DispatchTest, GroupWithNothingOutstandingNotifiesOnTheNextTurn) {
  auto group = kit::DispatchGroup::create();
  bool notified = false;
  group->notify([&] { notified = true; });
  EXPECT_FALSE(notified);
  RunLoop::main().drain();
  EXPECT_TRUE(notified);
}

TEST_F(DispatchTest, GroupWaitTimesOutWhileWorkIsOutstanding) {
  auto group = kit::DispatchGroup::create();
  group->enter();
  EXPECT_FALSE(group->wait(0.01));
  std::thread([group] { group->leave(); }).join();
  EXPECT_TRUE(group->wait(0.01));
}

// A serial queue held by a task that waits until the main run loop has turned once: work handed
// to it after that task runs only once the main thread turns its loop.
struct HeldQueue {
  kit::SerialQueue queue{"test.handoff"};
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  HeldQueue() {
    queue.async([this] {
      std::unique_lock lock(mutex);
      cv.wait(lock, [this] { return released; });
    });
    RunLoop::main().post([this] {
      std::lock_guard lock(mutex);
      released = true;
      cv.notify_all();
    });
  }
};

TEST_F(DispatchTest, HandOffsComeBackInOrderAndCountUntilTheirOutcomeRan) {
  HeldQueue held;
  std::vector<int> delivered;
  std::vector<bool> onMain;
  for (int i = 0; i < 20; ++i)
    kit::dispatchThenMain(held.queue, [&, i]() -> std::function<void()> {
      if (i % 5 == 4) return nullptr;  // nothing to hand on
      return [&, i] {
        delivered.push_back(i);
        onMain.push_back(kit::isMainThread());
      };
    });
  EXPECT_EQ(kit::pendingMainHandoffs(), 20u) << "counted from the call";
  // Zero means every outcome has run.
  ASSERT_TRUE(RunLoop::main().runUntil([] { return kit::pendingMainHandoffs() == 0; }, 10));
  std::vector<int> expected;
  for (int i = 0; i < 20; ++i)
    if (i % 5 != 4) expected.push_back(i);
  EXPECT_EQ(delivered, expected);
  EXPECT_EQ(onMain, std::vector<bool>(expected.size(), true));
}

TEST_F(DispatchTest, HttpBarrierWaitsForHandOffsOnTheirWay) {
  // The barrier must not call the process quiet while a reply is decoded off the main thread:
  // its outcome is posted only after the barrier's first turn of the loop, and what the
  // outcome posts in turn has run too.
  HeldQueue held;
  bool delivered = false, followedUp = false;
  kit::dispatchThenMain(held.queue, [&] {
    return [&] {
      delivered = true;
      kit::dispatchMain([&] { followedUp = true; });
    };
  });
  ASSERT_TRUE(kit::testing::httpBarrier());
  EXPECT_TRUE(delivered);
  EXPECT_TRUE(followedUp);
}

TEST_F(DispatchTest, AHandOffDroppedWithTheMainQueueIsNoLongerCounted) {
  kit::SerialQueue queue("test.dropped");
  kit::dispatchThenMain(queue, [] { return [] {}; });
  queue.sync([] {});  // the outcome is on the main queue
  EXPECT_EQ(kit::pendingMainHandoffs(), 1u);
  RunLoop::main().reset();  // a test's end drops what is posted
  EXPECT_EQ(kit::pendingMainHandoffs(), 0u);
}

TEST(SerialQueueTest, RunsTasksOneAtATimeInOrder) {
  kit::SerialQueue queue("test.serial");
  std::vector<int> order;  // touched only on the queue
  std::atomic<int> running{0};
  bool overlapped = false;
  for (int i = 0; i < 200; ++i)
    queue.async([&, i] {
      if (running.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);
      running.fetch_sub(1);
    });
  std::vector<int> seen;
  queue.sync([&] { seen = order; });  // runs after everything queued before it
  ASSERT_EQ(seen.size(), 200u);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(seen[i], i);
  EXPECT_FALSE(overlapped);
}

TEST(SerialQueueTest, SyncFromTheQueueItselfRunsInline) {
  kit::SerialQueue queue("test.reentrant");
  bool inner = false;
  bool current = false;
  queue.sync([&] {
    current = queue.isCurrent();
    queue.sync([&] { inner = true; });  // would dead-lock if queued behind this task
  });
  EXPECT_TRUE(inner);
  EXPECT_TRUE(current);
  EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueueTest, DestructorRunsWhatIsQueued) {
  std::atomic<int> count{0};
  {
    kit::SerialQueue queue("test.drain");
    for (int i = 0; i < 50; ++i) queue.async([&] { ++count; });
  }
  EXPECT_EQ(count.load(), 50);
}

TEST(SerialQueueTest, QueueDestroyedByItsOwnTaskEndsCleanly) {
  std::atomic<bool> done{false};
  auto* queue = new kit::SerialQueue("test.self");
  queue->async([queue, &done] {
    delete queue;  // the last owner lets go from inside a task
    done = true;
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(done);
}

}  // namespace
