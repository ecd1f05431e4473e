#pragma once

// A GoogleTest fixture for tests of single views and controls: include it from tests only.
// Screens are driven through DriverTest; this fixture is for views that a test lays out and
// touches step by step itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>

#include "kit/core/Clock.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
#include "kit/testing/UIDriver.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Application.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Window.h"

namespace kit {
// Readable values in failure messages.
inline void PrintTo(const Point& p, std::ostream* os) { *os << toString(p); }
inline void PrintTo(const Size& s, std::ostream* os) { *os << toString(s); }
inline void PrintTo(const Rect& r, std::ostream* os) { *os << toString(r); }
inline void PrintTo(const EdgeInsets& e, std::ostream* os) { *os << toString(e); }
}  // namespace kit

namespace kit::testing {

// A manual clock, a clean run loop and a 375x667 window (not made key), and a UIDriver over
// them on first use (it holds the window: a test that lets the window go does not use it).
// Unlike the driver's own actions, the steps below neither lay the window out nor run
// the loop between the reports of one gesture: the test decides when layout happens.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>();
    setClock(clock_);
    window_ = std::make_shared<Window>(Rect{0, 0, 375, 667});
  }
  void TearDown() override {
    driver_.reset();
    window_.reset();
    resetSharedUiState();
    setClock(nullptr);
  }

  UIDriver& driver() {
    if (!driver_) driver_ = std::make_unique<UIDriver>(window_, clock_);
    return *driver_;
  }

  // Moves the clock in frame steps, running what falls due.
  void advance(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += UIDriver::kFrame) {
      clock_->advance(std::min(UIDriver::kFrame, seconds - t));
      RunLoop::main().drain();
    }
    RunLoop::main().drain();
  }
  // One raw report for finger `id`, nothing run after it.
  void touch(int id, TouchPhase phase, Point p) { window_->sendTouches({{id, phase, p}}); }
  void tapAt(Point p) {
    touch(1, TouchPhase::Began, p);
    touch(1, TouchPhase::Ended, p);
    RunLoop::main().drain();
  }
  // One finger in `steps` moves, the clock moving `stepTime` before each.
  void dragFrom(Point from, Point to, int steps = 5, double stepTime = 0.016) {
    touch(1, TouchPhase::Began, from);
    for (int i = 1; i <= steps; ++i) {
      clock_->advance(stepTime);
      touch(1, TouchPhase::Moved,
            {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    }
    touch(1, TouchPhase::Ended, to);
    RunLoop::main().drain();
  }

  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<Window> window_;
  std::unique_ptr<UIDriver> driver_;
};

}  // namespace kit::testing
