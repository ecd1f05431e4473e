/*
 * Checks that three settings control what otherwise varies from run to run: random draws, timed
 * motion and the wall clock. The settings are shared by the whole process, so the fixture removes
 * them after each test. A seed is put to use by calling reseedRandom() after the setting changes,
 * while the motion and clock tests expect a new value to show at the next query.
 */
#include "kit/core/Determinism.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/Settings.h"

namespace kit {
namespace {

class DeterminismTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Settings::shared().set("random.seed", std::nullopt);
    Settings::shared().set("motion.frozen", std::nullopt);
    Settings::shared().set("wallclock.frozen", std::nullopt);
    // Has to follow the removal of the seed; otherwise the generator would start again from the
    // last test's seed and later draws would repeat.
    reseedRandom();
  }
  // Takes from both random functions, so a seed has to govern each. Eight full numbers also make
  // it very unlikely that two unseeded sequences match by chance.
  static std::vector<uint32_t> draws() {
    std::vector<uint32_t> out;
    for (int i = 0; i < 8; ++i) out.push_back(randomNumber());
    out.push_back(static_cast<uint32_t>(randomInteger(1, 5)));
    return out;
  }
};

TEST_F(DeterminismTest, ASeedGivesTheSameChoicesEveryTime) {
  Settings::shared().set("random.seed", "42");
  reseedRandom();
  const auto first = draws();
  reseedRandom();
  EXPECT_EQ(draws(), first);

  Settings::shared().set("random.seed", "43");
  reseedRandom();
  EXPECT_NE(draws(), first);
}

TEST_F(DeterminismTest, WithoutAUsableSeedEveryRunDrawsAfresh) {
  for (const char* seed : {"", "x7", "-1", "99999999999"}) {
    SCOPED_TRACE(seed);
    // An empty entry writes nothing, so that pass runs with the setting as it stands. The last
    // entry is numeric but above 4294967295, the largest 32-bit value.
    if (*seed) Settings::shared().set("random.seed", seed);
    reseedRandom();
    const auto first = draws();
    reseedRandom();
    EXPECT_NE(draws(), first);
  }
}

TEST_F(DeterminismTest, RandomIntegerStaysInItsRange) {
  for (int i = 0; i < 200; ++i) {
    const int n = randomInteger(1, 5);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 5);
  }
  // Both bounds are inclusive, so a range of one value is valid and returns it.
  EXPECT_EQ(randomInteger(3, 3), 3);
}

TEST_F(DeterminismTest, TimedMotionIsFrozenOnlyWhenAsked) {
  const struct {
    const char* value;
    bool frozen;
  } cases[] = {{nullptr, false}, {"1", true}, {"true", true}, {"0", false}, {"false", false}, {"yes", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    // The explicit optional gives both branches a common type; a null entry removes the setting.
    Settings::shared().set("motion.frozen",
                           c.value ? std::optional<std::string>(c.value) : std::nullopt);
    EXPECT_EQ(timedMotionFrozen(), c.frozen);
  }
}

// A frozen wall clock reads the time given, whatever the machine's clock says; anything but a
// finite number leaves the machine's time.
TEST_F(DeterminismTest, AFrozenWallClockReadsTheTimeGiven) {
  const auto machineTime = [] {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const struct {
    const char* value;
    std::optional<double> frozen;
  } cases[] = {{nullptr, std::nullopt},       {"1780000000", 1780000000.0},
               {"1780000000.25", 1780000000.25}, {"0", 0.0},
               {"", std::nullopt},            {"soon", std::nullopt},
               {"17800x", std::nullopt},      {"inf", std::nullopt},
               {"nan", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    Settings::shared().set("wallclock.frozen",
                           c.value ? std::optional<std::string>(c.value) : std::nullopt);
    // The optional keeps a clock frozen at 0 apart from one that is not frozen. "inf" and "nan"
    // read as floating-point values but are not finite, so they freeze nothing.
    EXPECT_EQ(frozenWallTime(), c.frozen);
    const SystemClock clock;
    // The machine's time is read on both sides of the two clock readings, so an unfrozen clock can
    // be checked by bounds without knowing the exact time. A frozen one must return exactly the
    // same value twice; 1780000000.25 has an exact double form, so equality is fair.
    const double before = machineTime();
    const double first = clock.wallTime();
    const double second = clock.wallTime();
    const double after = machineTime();
    if (c.frozen) {
      EXPECT_EQ(first, *c.frozen);
      EXPECT_EQ(second, *c.frozen);
    } else {
      EXPECT_GE(first, before);
      EXPECT_LE(second, after);
    }
  }
}

}  // namespace
}  // namespace kit
