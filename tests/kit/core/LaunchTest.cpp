#include "kit/core/Launch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "kit/core/MainThread.h"

namespace {

// Warm-ups run side by side, off the main thread, each once, and are joined.
TEST(LaunchTest, WarmUpsRunOnThreadsOfTheirOwnAndAreJoined) {
  std::latch meet(2);
  std::atomic<int> runs{0};
  std::atomic<bool> onMain{false};
  for (int i = 0; i < 2; ++i)
    kit::addLaunchWarmUp([&] {
      onMain = onMain || kit::isMainThread();
      meet.arrive_and_wait();  // both are running at once
      ++runs;
    });
  kit::startLaunchWarmUps();
  kit::startLaunchWarmUps();  // nothing new to start
  kit::joinLaunchWarmUps();
  EXPECT_EQ(runs.load(), 2);
  EXPECT_FALSE(onMain.load());

  // One added later waits for the next start.
  kit::addLaunchWarmUp([&] { ++runs; });
  kit::joinLaunchWarmUps();
  EXPECT_EQ(runs.load(), 2);
  kit::startLaunchWarmUps();
  kit::joinLaunchWarmUps();
  EXPECT_EQ(runs.load(), 3);
}

// Without a launch frame the work runs at once; during one, in order when the frame ends, and
// only then.
TEST(LaunchTest, WorkAfterTheLaunchFrameRunsWhenItEnds) {
  std::vector<int> ran;
  kit::afterLaunchFrame([&] { ran.push_back(0); });
  EXPECT_EQ(ran, (std::vector<int>{0}));

  kit::beginLaunchFrame();
  kit::afterLaunchFrame([&] { ran.push_back(1); });
  std::thread([&] { kit::afterLaunchFrame([&] { ran.push_back(2); }); }).join();
  EXPECT_EQ(ran, (std::vector<int>{0}));
  kit::endLaunchFrame();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  kit::endLaunchFrame();  // a second end runs nothing again
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  kit::afterLaunchFrame([&] { ran.push_back(3); });
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
}

// A warm-up that goes on once the first frame is on screen waits for the launch frame's end
// (without one, not at all), and is told to stop early once the warm-ups are joined.
TEST(LaunchTest, AWarmUpGoesOnAfterTheLaunchFrameAndStopsWhenJoined) {
  kit::waitForLaunchFrame();  // no frame: at once
  std::atomic<bool> stoppedWhenAsked{false};
  std::latch goneOn(1);
  kit::beginLaunchFrame();
  kit::addLaunchWarmUp([&] {
    kit::waitForLaunchFrame();
    goneOn.count_down();
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!kit::launchWarmUpsEnding() && std::chrono::steady_clock::now() < guard)
      std::this_thread::yield();  // until joined
    stoppedWhenAsked = kit::launchWarmUpsEnding();
  });
  kit::startLaunchWarmUps();
  EXPECT_FALSE(kit::launchWarmUpsEnding());
  kit::endLaunchFrame();
  goneOn.wait();
  kit::joinLaunchWarmUps();
  EXPECT_TRUE(stoppedWhenAsked.load());
  EXPECT_FALSE(kit::launchWarmUpsEnding());  // the next launch's warm-ups start afresh
}

}  // namespace
