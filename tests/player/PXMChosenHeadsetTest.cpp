// The chosen headset as the player waits for it: a waiter on a background thread gets the lens
// numbers once a headset is chosen (woken by the choice), and gives up when told to.

#include "player/PXMChosenHeadset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace {

const std::vector<double> kGlass = {0.034, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2.0, 2.1};

class PXMChosenHeadsetTest : public ::testing::Test {
 protected:
  void TearDown() override { PXMChosenHeadset::setShared(nullptr); }

  // A waiter on its own thread; it has looked at the source at least once when this returns.
  std::future<std::optional<std::vector<double>>> startWaiter(
      const std::shared_ptr<PXMFixedHeadset>& source) {
    const int asked = source ? source->askCount() : 0;
    auto waiter = std::async(std::launch::async,
                             [this] { return PXMChosenHeadset::waitForGlassInfo(cancelled_); });
    if (source)
      while (source->askCount() == asked) std::this_thread::yield();
    return waiter;
  }
  std::atomic<bool> cancelled_{false};
};

TEST_F(PXMChosenHeadsetTest, AWaiterGetsTheLensNumbersOfAHeadsetChosenLater) {
  auto source = std::make_shared<PXMFixedHeadset>();
  PXMChosenHeadset::setShared(source);
  auto waiter = startWaiter(source);
  source->choose(kGlass);
  EXPECT_EQ(waiter.get(), kGlass);
  // A headset chosen already answers at the first look.
  EXPECT_EQ(PXMChosenHeadset::waitForGlassInfo(cancelled_), kGlass);
}

TEST_F(PXMChosenHeadsetTest, AWaiterGivesUpWhenCancelledWithOrWithoutASource) {
  for (bool installed : {true, false}) {
    SCOPED_TRACE(installed);
    cancelled_ = false;
    auto source = installed ? std::make_shared<PXMFixedHeadset>() : nullptr;
    PXMChosenHeadset::setShared(source);
    auto waiter = startWaiter(source);
    cancelled_ = true;
    PXMChosenHeadset::wakeWaiters();
    EXPECT_EQ(waiter.get(), std::nullopt);
  }
}

// A source whose choice is taken back between "is one chosen?" and "its numbers" (a back
// without saving on the main thread): the first answer is empty.
class WithdrawnOnce : public PXMChosenHeadset {
 public:
  bool haveChosedDevice() override { return true; }
  std::vector<double> glassInfo() override {
    if (asks_++ == 0) return {};
    return kGlass;
  }
  int asks() const { return asks_; }

 private:
  std::atomic<int> asks_{0};
};

TEST_F(PXMChosenHeadsetTest, AChoiceTakenBackBetweenTheTwoQuestionsIsWaitedOut) {
  auto source = std::make_shared<WithdrawnOnce>();
  PXMChosenHeadset::setShared(source);
  EXPECT_EQ(PXMChosenHeadset::waitForGlassInfo(cancelled_), kGlass);
  EXPECT_EQ(source->asks(), 2);
}

}  // namespace
