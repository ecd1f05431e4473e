#include "kit/core/Determinism.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/core/Settings.h"

namespace kit {
namespace {

class DeterminismTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Settings::shared().set("random.seed", std::nullopt);
    Settings::shared().set("motion.frozen", std::nullopt);
    reseedRandom();
  }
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
  EXPECT_EQ(randomInteger(3, 3), 3);
}

TEST_F(DeterminismTest, TimedMotionIsFrozenOnlyWhenAsked) {
  const struct {
    const char* value;
    bool frozen;
  } cases[] = {{nullptr, false}, {"1", true}, {"true", true}, {"0", false}, {"false", false}, {"yes", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    Settings::shared().set("motion.frozen",
                           c.value ? std::optional<std::string>(c.value) : std::nullopt);
    EXPECT_EQ(timedMotionFrozen(), c.frozen);
  }
}

}  // namespace
}  // namespace kit
