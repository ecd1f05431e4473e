#include "kit/core/Clock.h"

#include "kit/core/Determinism.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace kit {

double SystemClock::now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double SystemClock::wallTime() const {
  std::call_once(frozenRead_, [this] { frozen_ = frozenWallTime(); });
  if (frozen_) return *frozen_;
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock(double start, double wallStart)
    : origin_(start), wallOrigin_(wallStart), now_(start) {}

void ManualClock::advance(double seconds) {
  if (seconds > 0) now_.store(now_.load() + seconds);
}

void ManualClock::set(double now) { now_.store(now); }

namespace {
// Every clock ever installed stays alive: a reader on another thread may still hold the
// reference that clock() gave it when a test swaps clocks. They are few and small.
std::mutex gClockMutex;
std::vector<std::shared_ptr<Clock>>& installedClocks() {
  static std::vector<std::shared_ptr<Clock>> clocks;
  return clocks;
}
Clock* systemClock() {
  static SystemClock clock;
  return &clock;
}
std::atomic<Clock*> gCurrent{systemClock()};
}  // namespace

Clock& clock() { return *gCurrent.load(std::memory_order_acquire); }

void setClock(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(gClockMutex);
  if (!clock) {
    gCurrent.store(systemClock(), std::memory_order_release);
    return;
  }
  installedClocks().push_back(clock);
  gCurrent.store(clock.get(), std::memory_order_release);
}

}  // namespace kit
