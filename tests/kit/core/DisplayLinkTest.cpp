#include "kit/core/DisplayLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CoreTestSupport.h"

namespace {

using kit::DisplayLink;
constexpr double kFrame = DisplayLink::kRefreshInterval;

class DisplayLinkTest : public kit_test::ManualClockTest {
 protected:
  struct Frame {
    double timestamp, target;
  };
  std::shared_ptr<DisplayLink> makeLink() {
    return DisplayLink::create([this](DisplayLink& link) {
      frames.push_back({link.timestamp(), link.targetTimestamp()});
    });
  }
  // Steps the clock one refresh at a time, as the display would.
  void refreshes(int n) {
    for (int i = 0; i < n; ++i) advance(kFrame);
  }
  static bool onVsync(double t) { return std::abs(t / kFrame - std::round(t / kFrame)) < 1e-6; }
  std::vector<Frame> frames;
};

TEST_F(DisplayLinkTest, CallsOncePerRefreshWithVsyncTimestamps) {
  auto link = makeLink();
  link->start();
  refreshes(5);
  ASSERT_EQ(frames.size(), 5u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_TRUE(onVsync(frames[i].timestamp)) << frames[i].timestamp;
    EXPECT_NEAR(frames[i].target - frames[i].timestamp, kFrame, 1e-9);
    EXPECT_LE(frames[i].timestamp, clock_->now() + 1e-9);
    if (i > 0) {
      EXPECT_NEAR(frames[i].timestamp - frames[i - 1].timestamp, kFrame, 1e-9);
    }
  }
}

TEST_F(DisplayLinkTest, PauseStopsCallbacksAndResumingStartsOnTheNextVsync) {
  auto link = makeLink();
  link->start();
  refreshes(2);
  link->setPaused(true);
  refreshes(10);
  EXPECT_EQ(frames.size(), 2u);

  double resumedAt = clock_->now();
  link->setPaused(false);
  refreshes(1);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_GT(frames[2].target, resumedAt);  // no burst of the frames missed while paused
  EXPECT_TRUE(onVsync(frames[2].timestamp));
}

TEST_F(DisplayLinkTest, FrameIntervalSkipsRefreshes) {
  auto link = makeLink();
  link->setFrameInterval(2);
  link->start();
  refreshes(8);
  EXPECT_EQ(frames.size(), 4u);
  EXPECT_DOUBLE_EQ(link->duration(), 2 * kFrame);
}

TEST_F(DisplayLinkTest, KeepsRunningWhileTracking) {
  auto link = makeLink();
  link->start();
  kit::RunLoop::main().setTracking(true);
  refreshes(3);
  EXPECT_EQ(frames.size(), 3u);
}

TEST_F(DisplayLinkTest, InvalidateInsideTheBlockAndDestructionStopCallbacks) {
  int calls = 0;
  auto link = DisplayLink::create([&](DisplayLink& l) {
    if (++calls == 2) l.invalidate();
  });
  link->start();
  refreshes(5);
  EXPECT_EQ(calls, 2);

  auto other = makeLink();
  other->start();
  refreshes(1);
  other.reset();  // dropped without invalidate
  refreshes(3);
  EXPECT_EQ(frames.size(), 1u);
}

}  // namespace
