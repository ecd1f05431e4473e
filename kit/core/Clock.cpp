#include "kit/core/Clock.h"

#include <chrono>
#include <mutex>

namespace kit {

double SystemClock::now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double SystemClock::wallTime() const {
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
std::mutex gClockMutex;
std::shared_ptr<Clock>& clockSlot() {
  static std::shared_ptr<Clock> slot = std::make_shared<SystemClock>();
  return slot;
}
}  // namespace

Clock& clock() {
  std::lock_guard lock(gClockMutex);
  return *clockSlot();
}

void setClock(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(gClockMutex);
  clockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

}  // namespace kit
