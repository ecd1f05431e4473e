#pragma once

namespace kit {
class Timer;
}

// Pausing and resuming a scheduled timer by moving its fire date. Each call does nothing on a
// timer that has been invalidated.
namespace NSTimer_BDWAdd {

// Fire date = the distant future: the timer stays scheduled but does not fire.
void bdw_pause(kit::Timer& timer);
// Fire date = now.
void bdw_resume(kit::Timer& timer);
// Fire date = now + `interval` seconds.
void bdw_resumeTimerAfterTimeInterval(kit::Timer& timer, double interval);
// Invalidates the timer.
void bdw_stop(kit::Timer& timer);

}  // namespace NSTimer_BDWAdd
