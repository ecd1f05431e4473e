#include "kit/core/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(ClockTest, ManualClockMovesOnlyWhenTold) {
  kit::ManualClock clock(10.0, 1'000.0);
  EXPECT_TRUE(clock.isManual());
  EXPECT_DOUBLE_EQ(clock.now(), 10.0);
  clock.advance(2.5);
  EXPECT_DOUBLE_EQ(clock.now(), 12.5);
  EXPECT_DOUBLE_EQ(clock.wallTime(), 1'002.5);
  clock.advance(-1);  // time never runs backwards by advance
  EXPECT_DOUBLE_EQ(clock.now(), 12.5);
}

TEST(ClockTest, ProcessClockCanBeReplacedAndRestored) {
  auto manual = std::make_shared<kit::ManualClock>(5.0);
  kit::setClock(manual);
  EXPECT_DOUBLE_EQ(kit::clock().now(), 5.0);
  kit::setClock(nullptr);
  EXPECT_FALSE(kit::clock().isManual());
}

}  // namespace
