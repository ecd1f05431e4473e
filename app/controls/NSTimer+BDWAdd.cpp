/*
 * Controls a timer through its fire date after checking that it is still valid. A pause can be
 * undone by either resume function, whereas bdw_stop is final, since an invalidated timer fails
 * the check from then on.
 */
#include "app/controls/NSTimer+BDWAdd.h"

#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"

namespace NSTimer_BDWAdd {

void bdw_pause(kit::Timer& timer) {
  if (!timer.isValid()) return;
  timer.setFireDate(kit::Timer::kDistantFuture);
}

void bdw_resume(kit::Timer& timer) {
  if (!timer.isValid()) return;
  timer.setFireDate(kit::clock().now());
}

void bdw_resumeTimerAfterTimeInterval(kit::Timer& timer, double interval) {
  if (!timer.isValid()) return;
  timer.setFireDate(kit::clock().now() + interval);
}

void bdw_stop(kit::Timer& timer) {
  if (!timer.isValid()) return;
  timer.invalidate();
}

}  // namespace NSTimer_BDWAdd
