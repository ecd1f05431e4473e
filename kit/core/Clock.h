#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace kit {

// Time source for everything that waits: timers, animations, caches, time-outs.
// `now()` is monotonic seconds from an arbitrary origin; `wallTime()` is seconds
// since 1970-01-01 UTC (what dates and time stamps are made of).
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;
  virtual double wallTime() const = 0;
  // True when time only moves when told to (tests); waiting code then must not block.
  virtual bool isManual() const { return false; }
};

// The machine's clocks. Its wall time stands still at the "wallclock.frozen" setting when that
// is set at the first wallTime() call (kit/core/Determinism.h); now() always runs.
class SystemClock final : public Clock {
 public:
  double now() const override;
  double wallTime() const override;

 private:
  mutable std::once_flag frozenRead_;
  mutable std::optional<double> frozen_;
};

// A clock that moves only when `advance` or `set` is called. Thread-safe reads.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(double start = 1000.0, double wallStart = 1'780'000'000.0);
  double now() const override { return now_.load(); }
  double wallTime() const override { return wallOrigin_ + (now_.load() - origin_); }
  bool isManual() const override { return true; }
  void advance(double seconds);
  void set(double now);

 private:
  double origin_;
  double wallOrigin_;
  std::atomic<double> now_;
};

// The process-wide clock (a SystemClock unless a test installs another).
Clock& clock();
void setClock(std::shared_ptr<Clock> clock);

}  // namespace kit
