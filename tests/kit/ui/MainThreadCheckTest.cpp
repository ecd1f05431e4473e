#include "kit/core/MainThread.h"

#include <gtest/gtest.h>

#include <thread>

#include "kit/core/Dispatch.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Label.h"

namespace kit {
namespace {

// The process's main thread runs the run loop; GoogleTest runs test bodies there, so views
// built and changed in a test body count as on the main thread.
TEST(MainThreadCheckTest, TestBodyRunsOnTheMainThreadAndWorkersHopToIt) {
  EXPECT_TRUE(isMainThread());
  auto label = make<Label>();
  label->setText("here");

  // A worker hands the change to the main queue instead of making it.
  bool onMain = false;
  std::thread worker([&] {
    EXPECT_FALSE(isMainThread());
    dispatchMain([&] {
      onMain = isMainThread();
      label->setText("from a worker, on the main thread");
    });
  });
  worker.join();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return label->text() != "here"; }));
  EXPECT_TRUE(onMain);
}

#ifndef NDEBUG
TEST(MainThreadCheckDeathTest, ChangingALabelFromAWorkerAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto label = make<Label>();
  EXPECT_DEATH(
      {
        std::thread worker([&] { label->setText("from a worker"); });
        worker.join();
      },
      "Label::setText.* called off the main thread");
}
#endif

}  // namespace
}  // namespace kit
