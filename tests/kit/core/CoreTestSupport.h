#pragma once

// Fixtures shared by the kit/core tests: a manual clock with a clean main run loop, and a
// temporary app home so that no test touches the real home folder.

#include <gtest/gtest.h>

#include "kit/testing/TempDir.h"
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Plist.h"
#include "kit/core/RunLoop.h"
#include "kit/core/UserDefaults.h"
#include "kit/core/Value.h"

namespace kit {
// Readable values in assertion failures.
inline void PrintTo(const Value& v, std::ostream* os) {
  *os << v.debugDescription();
}
inline void PrintTo(PlistFormat f, std::ostream* os) {
  *os << (f == PlistFormat::Xml ? "Xml" : "Binary");
}
}  // namespace kit

namespace kit_test {

using TempDir = kit::testing::TempDir;

class ManualClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<kit::ManualClock>(1000.0);
    kit::setClock(clock_);
  }
  void TearDown() override {
    kit::setClock(nullptr);
    kit::RunLoop::main().reset();
    kit::NotificationCenter::defaultCenter().reset();
  }
  // Moves the clock and runs what became due.
  void advance(double seconds) {
    clock_->advance(seconds);
    kit::RunLoop::main().drain();
  }
  std::shared_ptr<kit::ManualClock> clock_;
};

class TempHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    kit::AppFolders::setHome(home_.path());
  }
  void TearDown() override {
    // Pending writes go to this home before it is removed; the next test starts clean.
    kit::UserDefaults::resetAll();
  }
  TempDir home_;
};

}  // namespace kit_test
