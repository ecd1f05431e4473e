/*
 * Checks both answers of returnsWhileHeldBack: true for a call that returns by itself, with the
 * release never run, and false for one that waits, which is then released exactly once.
 */
#include "kit/testing/HangGuard.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using kit::testing::returnsWhileHeldBack;

TEST(HangGuardTest, TellsACallThatReturnsFromOneThatWaitsForWhatIsHeldBack) {
  struct Case {
    const char* what;
    bool waits;  // the call waits for what `letGo` releases
    bool returnsByItself;
  };
  const Case cases[] = {{"returns", false, true}, {"waits", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::promise<void> held;
    auto released = held.get_future();
    int letGos = 0;
    // The waiting case has to use up its limit, so that is short; the other gets 60, so that a
    // slow machine is not taken for a hang.
    const bool result = returnsWhileHeldBack(
        [&] {
          if (c.waits) released.wait();
        },
        [&] {
          ++letGos;
          held.set_value();
        },
        c.waits ? 0.05 : 60);
    EXPECT_EQ(result, c.returnsByItself);
    EXPECT_EQ(letGos, c.returnsByItself ? 0 : 1);
  }
}

}  // namespace
