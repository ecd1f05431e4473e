#pragma once

// A timer of the web engine's thread (kit/web only; no engine header here): a GLib timeout of the
// main context the engine's thread runs (WebEngine). Armed, fired and cancelled on that thread.

#include <functional>

namespace kit {

class EngineTimer {
 public:
  EngineTimer() = default;
  // Cancels what is armed (on the engine's thread; one with nothing armed may go on any thread).
  ~EngineTimer() { cancel(); }
  EngineTimer(const EngineTimer&) = delete;
  EngineTimer& operator=(const EngineTimer&) = delete;

  // Calls `fire` at `at` (WebEngine::now()'s time: at once when that has passed, and at most some
  // eleven days from now), in place of what was armed.
  void at(double at, std::function<void()> fire);
  // Calls `fire` `seconds` from now (in whole milliseconds), in place of what was armed.
  void after(double seconds, std::function<void()> fire);
  void cancel();
  bool isArmed() const { return source_ != 0; }

 private:
  void arm(unsigned milliseconds, std::function<void()> fire);
  static int fired(void* timer);

  unsigned source_ = 0;
  std::function<void()> fire_;
};

}  // namespace kit
