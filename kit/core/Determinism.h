#pragma once

#include <cstdint>
#include <optional>

namespace kit {

// Settings that make two runs of the app draw the same screens (screenshot comparisons):
//   "random.seed"   an integer: the app's random choices come from an engine seeded with it;
//                   absent: seeded from std::random_device, a new sequence every run.
//   "motion.frozen" "1" or "true": motion driven by repeating timers (carousels that turn every
//                   few seconds) does not start, so a screenshot does not depend on wall time.
//   "wallclock.frozen" seconds since 1970 (a number): the system clock's wall time stands still
//                   there, so that dates and times told against now (the status bar's clock,
//                   "3分钟前", a comment's time of day) read the same in every run. The monotonic
//                   time that timers, animations and time-outs follow runs as ever.
// Without them the app behaves as it always has.

// A uniformly distributed 32-bit number from the process-wide engine. Thread-safe.
uint32_t randomNumber();
// A number in [low, high] (low <= high) from the same engine.
int randomInteger(int low, int high);
// Seeds the engine again from the settings (tests, after changing "random.seed").
void reseedRandom();

bool timedMotionFrozen();

// The "wallclock.frozen" time, read now; nullopt when it is absent or not a finite number.
std::optional<double> frozenWallTime();

}  // namespace kit
