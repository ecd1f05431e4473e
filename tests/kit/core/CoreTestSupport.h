#pragma once

// Fixtures shared by the kit/core tests: a manual clock with a clean main run loop, and a
// temporary app home so that no test touches the real home folder.

#include <gtest/gtest.h>

#include "kit/testing/TempDir.h"
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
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

// Runs `check` in a child process with a mount namespace of its own, in which `source` is
// bind-mounted at `target` (nothing of it outlives the child): its answer, or null where the
// system lets no mount be made.
inline std::optional<bool> withBindMount(const std::string& source, const std::string& target,
                                         const std::function<bool()>& check) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
      ::_exit(77);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
  if (WEXITSTATUS(status) == 77) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

}  // namespace kit_test
