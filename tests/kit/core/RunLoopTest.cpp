#include "kit/core/RunLoop.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CoreTestSupport.h"
#include "kit/testing/HangGuard.h"
#include "kit/testing/ProcessThreads.h"

namespace {

using kit::RunLoop;
using kit::RunLoopMode;
using kit::Timer;

class RunLoopTest : public kit_test::ManualClockTest {
 protected:
  RunLoop& loop = RunLoop::main();
};

TEST_F(RunLoopTest, TimersFireInDateOrderAndTiesInScheduleOrder) {
  std::vector<std::string> fired;
  auto late = Timer::scheduled(0.3, false, [&](Timer&) { fired.push_back("late"); });
  auto first = Timer::scheduled(0.1, false, [&](Timer&) { fired.push_back("first"); });
  auto second = Timer::scheduled(0.1, false, [&](Timer&) { fired.push_back("second"); });

  advance(0.05);
  EXPECT_TRUE(fired.empty());
  advance(0.5);  // all three are due in the same turn
  EXPECT_EQ(fired, (std::vector<std::string>{"first", "second", "late"}));
  EXPECT_FALSE(late->isValid());  // one-shot timers end after firing
}

TEST_F(RunLoopTest, RepeatingTimerSkipsMissedPeriodsAndKeepsItsPhase) {
  int count = 0;
  auto t = Timer::scheduled(1.0, true, [&](Timer&) { ++count; });
  EXPECT_DOUBLE_EQ(t->fireDate(), 1001.0);

  advance(3.5);  // periods at 1001, 1002, 1003 were missed: one call for all of them
  EXPECT_EQ(count, 1);
  EXPECT_DOUBLE_EQ(t->fireDate(), 1004.0);
  advance(0.4);
  EXPECT_EQ(count, 1);
  advance(0.1);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(t->isValid());
}

// Pausing and resuming a repeating timer by moving its fire date, as carousels do: the
// distant future holds it without unscheduling it; a date of now fires at the next turn; a
// later date fires then, and the period counts on from each firing.
TEST_F(RunLoopTest, RepeatingTimerFollowsItsFireDate) {
  struct Case {
    const char* what;
    double date;                     // seconds from now; +inf for the distant future
    std::vector<double> firesAfter;  // seconds from now, over 5 s of clock
  };
  const Case cases[] = {
      {"distant future", Timer::kDistantFuture, {}},
      {"now", 0, {0, 2, 4}},
      {"now + 1.5", 1.5, {1.5, 3.5}},
  };
  for (const Case& c : cases) {
    double start = kit::clock().now();
    std::vector<double> fired;
    auto t = Timer::scheduled(2.0, true, [&](Timer&) { fired.push_back(kit::clock().now() - start); });
    t->setFireDate(start + c.date);
    loop.drain();
    for (int i = 0; i < 10; ++i) advance(0.5);
    ASSERT_EQ(fired.size(), c.firesAfter.size()) << c.what;
    for (size_t i = 0; i < fired.size(); ++i) EXPECT_NEAR(fired[i], c.firesAfter[i], 1e-9) << c.what;
    EXPECT_TRUE(loop.isScheduled(*t)) << c.what;  // paused or running, it stays on the loop
    EXPECT_EQ(loop.timerCount(), 1u) << c.what;
    t->invalidate();
    EXPECT_FALSE(loop.isScheduled(*t)) << c.what;
    EXPECT_EQ(loop.timerCount(), 0u) << c.what;
    EXPECT_TRUE(std::isinf(loop.nextTimerDate())) << c.what;
  }
  auto unscheduled = Timer::create(kit::clock().now(), 1, true, [](Timer&) {});
  EXPECT_FALSE(loop.isScheduled(*unscheduled));
  EXPECT_EQ(loop.timerCount(), 0u);
  // A timer of another mode than the current one counts too.
  auto tracking = Timer::create(kit::clock().now() + 1, 1, true, [](Timer&) {});
  loop.addTimer(tracking, RunLoopMode::Tracking);
  EXPECT_EQ(loop.timerCount(), 1u);
  tracking->invalidate();
}

TEST_F(RunLoopTest, RepeatingTimerWithoutPeriodDoesNotStarveTheLoop) {
  int count = 0;
  Timer::scheduled(0, true, [&](Timer&) { ++count; });
  loop.drain();  // the clock does not move, so the timer is due once, not on every turn
  EXPECT_EQ(count, 1);
}

TEST_F(RunLoopTest, InvalidatingInsideABlockStopsThatTimerAndOthersDueInTheSameTurn) {
  int selfCount = 0, victimCount = 0;
  std::shared_ptr<Timer> victim;
  auto self = Timer::scheduled(1.0, true, [&](Timer& t) {
    if (++selfCount == 2) t.invalidate();
    victim->invalidate();
  });
  victim = Timer::scheduled(1.0, true, [&](Timer&) { ++victimCount; });

  advance(1.0);
  advance(1.0);
  advance(1.0);
  EXPECT_EQ(selfCount, 2);
  EXPECT_EQ(victimCount, 0);  // invalidated by the earlier timer before its turn came
  EXPECT_FALSE(self->isValid());
  EXPECT_TRUE(std::isinf(loop.nextTimerDate()));
}

TEST_F(RunLoopTest, InvalidationReleasesABlockThatHoldsItsTimer) {
  std::weak_ptr<Timer> weak;
  {
    // A block that keeps its own timer alive, as "repeat until done" code does.
    auto holder = std::make_shared<std::shared_ptr<Timer>>();
    auto t = Timer::scheduled(1.0, true, [holder](Timer& timer) { timer.invalidate(); });
    *holder = t;
    weak = t;
  }
  EXPECT_FALSE(weak.expired());
  advance(1.0);
  EXPECT_TRUE(weak.expired());
}

struct ModeCase {
  RunLoopMode mode;
  bool tracking;
  bool fires;

  std::string name() const {
    const char* m = mode == RunLoopMode::Default    ? "Default"
                    : mode == RunLoopMode::Tracking ? "Tracking"
                                                    : "Common";
    return std::string(m) + (tracking ? "WhileTracking" : "WhileIdle");
  }
};
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.name();
}

class RunLoopModeTest : public RunLoopTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(RunLoopModeTest, TimerFiresOnlyInItsModes) {
  auto [mode, tracking, fires] = GetParam();
  bool fired = false;
  loop.addTimer(Timer::create(kit::clock().now() + 0.5, 0, false, [&](Timer&) { fired = true; }),
                mode);
  loop.setTracking(tracking);
  advance(1.0);
  EXPECT_EQ(fired, fires);
}

INSTANTIATE_TEST_SUITE_P(Modes, RunLoopModeTest,
                         ::testing::Values(ModeCase{RunLoopMode::Default, false, true},
                                           ModeCase{RunLoopMode::Default, true, false},
                                           ModeCase{RunLoopMode::Tracking, false, false},
                                           ModeCase{RunLoopMode::Tracking, true, true},
                                           ModeCase{RunLoopMode::Common, false, true},
                                           ModeCase{RunLoopMode::Common, true, true}),
                         [](const auto& info) { return info.param.name(); });

TEST_F(RunLoopTest, DefaultModeTimerHeldDuringTrackingFiresAfterwards) {
  int count = 0;
  Timer::scheduled(1.0, false, [&](Timer&) { ++count; });
  loop.setTracking(true);
  advance(2.0);
  EXPECT_EQ(count, 0);
  loop.setTracking(false);
  loop.drain();
  EXPECT_EQ(count, 1);
}

TEST_F(RunLoopTest, PostsFromOtherThreadsRunOnTheMainThreadInOrder) {
  std::vector<int> order;
  std::atomic<bool> allOnMain{true};
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i)
      loop.post([&, i] {
        allOnMain = allOnMain && kit::isMainThread();
        order.push_back(i);
      });
  });
  EXPECT_TRUE(loop.runUntil([&] { return order.size() == 100; }));
  worker.join();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(order[i], i);
  EXPECT_TRUE(allOnMain);
}

TEST_F(RunLoopTest, TaskPostedByATaskRunsOnTheNextTurn) {
  std::vector<std::string> ran;
  loop.post([&] {
    ran.push_back("outer");
    loop.post([&] { ran.push_back("inner"); });
  });
  loop.runOnce();
  EXPECT_EQ(ran, std::vector<std::string>{"outer"});
  loop.runOnce();
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(RunLoopTest, RunUntilGivesUpAfterItsTimeout) {
  EXPECT_FALSE(loop.runUntil([] { return false; }, 0.05));
}

TEST_F(RunLoopTest, SourcesArePolledEveryTurnAndMayRemoveThemselves) {
  int polls = 0;
  int id = 0;
  id = loop.addSource([&] {
    if (++polls == 3) loop.removeSource(id);
    return true;
  });
  loop.drain();
  EXPECT_EQ(polls, 3);
}

TEST_F(RunLoopTest, WaitHookSleepsAtMostUntilTheNextTimerAndWakeHookFollowsPosts) {
  kit::setClock(nullptr);  // the wait is computed from the real clock's next timer
  std::vector<double> waits;
  std::atomic<int> wakes{0};
  loop.setWaitHooks([&](double s) { waits.push_back(s); }, [&] { ++wakes; });
  auto t = Timer::scheduled(0.2, false, [](Timer&) {});
  loop.runOnce(5.0);
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_LE(waits[0], 0.2);
  EXPECT_GT(waits[0], 0.0);
  std::thread([&] { loop.post([] {}); }).join();
  EXPECT_EQ(wakes.load(), 1);
  loop.setWaitHooks(nullptr, nullptr);
  t->invalidate();
}

// A pipe watched as a descriptor source: counts rounds and the reads that found a byte.
struct PipeSource {
  int fds[2] = {-1, -1};
  int prepared = 0, dispatched = 0, bytes = 0;
  int id = 0;
  PipeSource() {
    if (::pipe(fds) != 0) ADD_FAILURE() << "pipe";
    kit::FdSource source;
    source.prepare = [this](std::vector<kit::FdWatch>& w) {
      ++prepared;
      w.push_back({fds[0], POLLIN, 0});
      return std::numeric_limits<double>::infinity();
    };
    source.dispatch = [this](std::vector<kit::FdWatch>& w) {
      ++dispatched;
      if (w.size() != 1 || !(w[0].revents & POLLIN)) return false;
      char c;
      if (::read(fds[0], &c, 1) == 1) ++bytes;
      return true;
    };
    id = RunLoop::main().addFdSource(std::move(source));
  }
  ~PipeSource() {
    RunLoop::main().removeFdSource(id);
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void writeLater() {
    std::thread([fd = fds[1]] { EXPECT_EQ(::write(fd, "x", 1), 1); }).detach();
  }
};

// The loop sleeps on the descriptors: a long runOnce returns as soon as the other thread wrote,
// or (when the sleep ignores them) only after the full wait, with nothing read.
TEST_F(RunLoopTest, DescriptorSourceWakesTheSleepingLoopAndEveryPrepareIsDispatched) {
  PipeSource pipe;
  pipe.writeLater();
  while (pipe.bytes == 0 && pipe.prepared < 10) loop.runOnce(30.0);
  EXPECT_EQ(pipe.bytes, 1);
  EXPECT_EQ(pipe.prepared, pipe.dispatched);
}

TEST_F(RunLoopTest, PostFromAnotherThreadWakesALoopSleepingOnDescriptors) {
  PipeSource pipe;
  std::atomic<bool> ran{false};
  std::thread([&] { loop.post([&] { ran = true; }); }).detach();
  for (int i = 0; i < 3 && !ran; ++i) loop.runOnce(30.0);
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(pipe.bytes, 0);
}

// A host that sleeps in its own way while it lives (the main loop's wait hooks): on a condition
// variable, until the loop wakes it or the wait is over. `duringSleep`, when set, runs once as
// the next sleep begins (what it starts, only the descriptor helper can then end the sleep).
// Without it a sleep lasts as asked, or, when `sleepsUnasked` is false, ends at once (as when
// another event, a window's, ends it).
class SleepingHost {
 public:
  explicit SleepingHost(bool sleepsUnasked = true) : sleepsUnasked_(sleepsUnasked) {
    RunLoop::main().setWaitHooks([this](double seconds) { sleep(seconds); }, [this] { wake(); });
  }
  ~SleepingHost() { RunLoop::main().setWaitHooks(nullptr, nullptr); }
  SleepingHost(const SleepingHost&) = delete;
  SleepingHost& operator=(const SleepingHost&) = delete;

  std::function<void()> duringSleep;
  int wakes() {
    std::lock_guard lock(m_);
    return wakes_;
  }

 private:
  void sleep(double seconds) {
    if (duringSleep) std::exchange(duringSleep, nullptr)();
    else if (!sleepsUnasked_) return;
    std::unique_lock lock(m_);
    cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return woken_; });
    woken_ = false;
  }
  void wake() {
    std::lock_guard lock(m_);
    woken_ = true;
    ++wakes_;
    cv_.notify_all();
  }

  const bool sleepsUnasked_;
  std::mutex m_;
  std::condition_variable cv_;
  bool woken_ = false;
  int wakes_ = 0;
};

// With a host's wait hook the host sleeps; a helper watches the descriptors and wakes it.
TEST_F(RunLoopTest, DescriptorSourceWakesAHostThatSleepsInItsOwnWay) {
  kit::setClock(nullptr);
  SleepingHost host;
  {
    PipeSource pipe;
    // The byte comes once the host has gone to sleep, so only the helper can wake it.
    host.duringSleep = [&] { pipe.writeLater(); };
    while (pipe.bytes == 0 && pipe.prepared < 10) loop.runOnce(30.0);
    EXPECT_EQ(pipe.bytes, 1);
  }
  EXPECT_GE(host.wakes(), 1);
}

// A host whose sleeps end by themselves (a window event, a timer) leaves the descriptors with
// the helper from one sleep to the next: handing them over at every sleep would wake the helper
// twice a sleep, an idle window's every turn. A byte written during a later sleep still wakes
// the host, and a source that goes takes its descriptor from the helper.
TEST_F(RunLoopTest, DescriptorsStayWithTheHelperAcrossTheHostsSleeps) {
  SleepingHost host(false);  // its sleeps end at once unless a write is to come
  {
    PipeSource pipe;
    loop.runOnce(30.0);  // the first sleep hands the descriptor over
    const std::vector<pid_t> helper = kit::testing::threadsNamed("kit.fdwait");
    ASSERT_EQ(helper.size(), 1u);
    // The helper may still be on its way into poll(2) from the hand-over: one sleep of its own.
    const long before = kit::testing::threadSleeps(helper[0]);
    for (int i = 0; i < 50; ++i) loop.runOnce(30.0);
    EXPECT_LE(kit::testing::threadSleeps(helper[0]) - before, 1)
        << "the descriptors were handed to the helper again at the host's sleeps";

    host.duringSleep = [&] { pipe.writeLater(); };
    for (int i = 0; i < 5 && pipe.bytes == 0; ++i) loop.runOnce(30.0);
    EXPECT_EQ(pipe.bytes, 1);
  }

  // Descriptors that change from one sleep to the next are handed over each time, also when the
  // helper sits in poll(2) on the last ones: it lets go of them and takes the new ones (it does
  // not go back to polling the old ones, which would keep the main thread waiting without end).
  {
    PipeSource a, b;
    loop.removeFdSource(a.id);
    loop.removeFdSource(b.id);
    int rounds = 0;
    kit::FdSource alternating;
    alternating.prepare = [&](std::vector<kit::FdWatch>& w) {
      // A turn prepares twice (as it starts, and for its sleep): the sleeps alternate.
      w.push_back({(rounds++ / 2 % 2 ? a : b).fds[0], POLLIN, 0});
      return std::numeric_limits<double>::infinity();
    };
    alternating.dispatch = [](std::vector<kit::FdWatch>&) { return false; };
    const int id = loop.addFdSource(std::move(alternating));
    const pid_t helper = kit::testing::threadsNamed("kit.fdwait").at(0);
    // Each sleep ends once the helper polls what it was given.
    loop.setWaitHooks(
        [&](double) {
          for (int i = 0; i < 1000000 && !kit::testing::threadWaitsInPoll(helper); ++i) std::this_thread::yield();
        },
        [] {});
    const bool returned = kit::testing::returnsWhileHeldBack(
        [&] {
          for (int i = 0; i < 20; ++i) loop.runOnce(30.0);
        },
        [] {
          std::fprintf(stderr, "the main thread waits without end for the helper to let go of its descriptors\n");
          std::_Exit(1);
        },
        30);
    EXPECT_TRUE(returned);
    loop.removeFdSource(id);
  }
}

// Captures whose destructors reach the loop again must not dead-lock reset().
struct PostsWhenDestroyed {
  ~PostsWhenDestroyed() {
    RunLoop::main().post([] {});
  }
};

TEST_F(RunLoopTest, ResetDropsTasksTimersAndSourcesAndBreaksTimerCycles) {
  auto guard = std::make_shared<PostsWhenDestroyed>();
  bool ran = false;
  loop.post([guard, &ran] { ran = true; });
  guard.reset();

  std::weak_ptr<Timer> weak;
  {
    auto holder = std::make_shared<std::shared_ptr<Timer>>();
    auto t = Timer::scheduled(1.0, false, [holder](Timer&) {});
    *holder = t;
    weak = t;
  }
  int polls = 0;
  loop.addSource([&] { return ++polls, false; });

  loop.reset();
  EXPECT_TRUE(weak.expired());
  advance(2.0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(polls, 0);
}

TEST_F(RunLoopTest, FireRunsTheBlockNowAndEndsAOneShotTimer) {
  int count = 0;
  auto t = Timer::scheduled(10, false, [&](Timer&) { ++count; });
  t->fire();
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(t->isValid());
  advance(20);
  EXPECT_EQ(count, 1);
}

}  // namespace
