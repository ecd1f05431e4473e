#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "kit/core/Clock.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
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

namespace kit::test {

// A manual clock, a clean run loop and a 375x667 window for UI tests.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>();
    setClock(clock_);
    window_ = std::make_shared<Window>(Rect{0, 0, 375, 667});
  }
  void TearDown() override {
    window_.reset();
    Keyboard::shared().reset();
    RunLoop::main().reset();
    Animator::reset();
    NotificationCenter::defaultCenter().reset();
    Application::shared().reset();
    setClock(nullptr);
  }
  // Moves the clock in frame steps, running what falls due.
  void advance(double seconds) {
    const double step = 1.0 / 60;
    for (double t = 0; t < seconds - 1e-9; t += step) {
      clock_->advance(std::min(step, seconds - t));
      RunLoop::main().drain();
    }
    RunLoop::main().drain();
  }
  void touch(int id, TouchPhase phase, Point p) { window_->sendTouches({{id, phase, p}}); }
  void tapAt(Point p) {
    touch(1, TouchPhase::Began, p);
    touch(1, TouchPhase::Ended, p);
    RunLoop::main().drain();
  }
  void dragFrom(Point from, Point to, int steps = 5, double stepTime = 0.016) {
    touch(1, TouchPhase::Began, from);
    for (int i = 1; i <= steps; ++i) {
      clock_->advance(stepTime);
      touch(1, TouchPhase::Moved, {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    }
    touch(1, TouchPhase::Ended, to);
    RunLoop::main().drain();
  }

  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<Window> window_;
};

}  // namespace kit::test
