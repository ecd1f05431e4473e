#include "kit/core/ThreadTrail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "kit/core/Dispatch.h"

namespace {

using kit::RunLoop;
using kit::ThreadTrail;
using Places = std::vector<std::string>;

class ThreadTrailTest : public kit_test::ManualClockTest {};

// Work handed from a trail to a serial queue, from there to the global queue and back to the
// main queue carries the trail along, each task seeing the places that led to it; a task that
// branched off on the way sees only its own way.
TEST_F(ThreadTrailTest, FollowsWorkThroughTheQueuesItIsHandedTo) {
  kit::SerialQueue queue("test.trail");
  Places onQueue, onGlobal, back, branch;
  {
    ThreadTrail trail("test");
    EXPECT_EQ(ThreadTrail::current(), Places{"test"});
    queue.async([&] {
      onQueue = ThreadTrail::current();
      kit::dispatchGlobal([&] {
        onGlobal = ThreadTrail::current();
        kit::dispatchMain([&] { back = ThreadTrail::current(); });
      });
    });
    kit::dispatchMain([&] { branch = ThreadTrail::current(); });
  }
  EXPECT_TRUE(ThreadTrail::current().empty()) << "the trail ends with its scope";
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !back.empty() && !branch.empty(); }, 10));
  EXPECT_EQ(onQueue, (Places{"test", "test.trail"}));
  EXPECT_EQ(onGlobal, (Places{"test", "test.trail", "global"}));
  EXPECT_EQ(back, (Places{"test", "test.trail", "global", "main"}));
  EXPECT_EQ(branch, (Places{"test", "main"}));
}

// A thread that ran a task on a trail follows none once the task is over: what it runs next,
// handed over outside any trail, sees an empty one, and so does the work that hands it on.
TEST_F(ThreadTrailTest, WorkHandedOverOutsideATrailFollowsNone) {
  kit::SerialQueue queue("test.trail");
  Places traced;
  Places untraced{"<not run>"}, handedOn{"<not run>"};
  {
    ThreadTrail trail("test");
    queue.async([&] { traced = ThreadTrail::current(); });
  }
  queue.async([&] {
    untraced = ThreadTrail::current();
    kit::dispatchMain([&] { handedOn = ThreadTrail::current(); });
  });
  queue.sync([] {});
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return handedOn.empty(); }, 10));
  EXPECT_EQ(traced, (Places{"test", "test.trail"}));
  EXPECT_TRUE(untraced.empty());
}

}  // namespace
