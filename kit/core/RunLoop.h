#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kit {

class RunLoop;

// Timer modes: a timer in the default mode does not fire while the user is dragging a scroll
// view (the tracking mode); a timer in the common modes fires in both.
enum class RunLoopMode { Default, Tracking, Common };

// A timer on the main run loop, timed by kit::clock().
class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Block = std::function<void(Timer&)>;

  // A fire date that never comes (the platform's distant future): a timer set to it stays
  // scheduled without firing until it is given a date again.
  static constexpr double kDistantFuture = std::numeric_limits<double>::infinity();

  // Creates a timer and schedules it on the main run loop in the default mode.
  static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Block block);
  // Creates a timer that fires first at `fireDate` (clock time); schedule it with RunLoop::addTimer.
  static std::shared_ptr<Timer> create(double fireDate, double interval, bool repeats, Block block);

  void fire();  // runs the block now; a non-repeating timer is then invalidated
  void invalidate();
  bool isValid() const { return valid_; }
  double fireDate() const { return fireDate_; }
  // Moves the next firing to `date` (clock time); a repeating timer keeps its interval from
  // there. A date that has passed fires at the next turn of the loop.
  void setFireDate(double date);
  double timeInterval() const { return interval_; }
  bool repeats() const { return repeats_; }

 private:
  friend class RunLoop;
  Timer(double fireDate, double interval, bool repeats, Block block);
  double fireDate_;
  double interval_;
  bool repeats_;
  bool valid_ = true;
  Block block_;
  RunLoop* loop_ = nullptr;
  RunLoopMode mode_ = RunLoopMode::Default;
  uint64_t seq_ = 0;
};

// A file descriptor that the loop waits on, as poll(2) takes it.
struct FdWatch {
  int fd = -1;
  short events = 0;   // POLLIN, POLLOUT, ...
  short revents = 0;  // filled by the loop before dispatch
};

// Descriptors of another event loop (GLib's) that the run loop waits on along with its own
// wake-up, so that the other loop's work runs on the main thread without polling on a timer.
// Each round `prepare` fills the descriptors to watch and answers the longest wait in seconds
// (0: it has work now; +inf: no limit); the loop polls them, waiting only when it has nothing
// else to do, and always hands them back with their revents to `dispatch`, which answers
// whether it did work. A round runs at the start of every turn and around the turn's sleep.
struct FdSource {
  std::function<double(std::vector<FdWatch>&)> prepare;
  std::function<bool(std::vector<FdWatch>&)> dispatch;
};

// The main thread's run loop: posted tasks (from any thread), timers on the clock, and
// sources polled every turn (the window host's event queue). One per process.
class RunLoop {
 public:
  static RunLoop& main();

  // Thread-safe; tasks run in FIFO order on the main thread.
  void post(std::function<void()> task);
  void addTimer(const std::shared_ptr<Timer>& timer, RunLoopMode mode = RunLoopMode::Default);

  // One turn: runs the sources, the posted tasks and the due timers. When nothing was due it
  // waits up to `maxWait` real seconds (+inf: without end) for a post, a descriptor or (with a
  // real clock) the next timer. Returns whether any work ran.
  bool runOnce(double maxWait = 0);
  // Turns until `done()` holds or `timeout` real seconds passed; returns `done()`.
  // With a manual clock, time does not move here: timers fire only as the test advances it.
  bool runUntil(const std::function<bool()>& done, double timeout = 5.0);
  // Runs everything that is due now, without waiting (tests call it after moving the clock).
  void drain();
  // Turns until stop() is called.
  void run();
  void stop();

  // While the user drags a scroll view the loop runs in the tracking mode.
  void setTracking(bool tracking) { tracking_ = tracking; }
  bool isTracking() const { return tracking_; }

  // Earliest fire date of a timer that may fire in the current mode; +inf when none.
  double nextTimerDate() const;
  // The same, of the timers that repeat every `period` seconds or less often (housekeeping that
  // ticks every few seconds, not a display link); +inf when none.
  double nextTimerDate(double period) const;
  // How many valid timers are scheduled, in every mode (what a session leaves running).
  size_t timerCount() const;
  // How many times timers have fired on this loop (display links among them): what woke it.
  uint64_t timersFired() const { return timersFired_; }
  // Whether `timer` is on this loop and still valid (an invalidated timer leaves the loop).
  bool isScheduled(const Timer& timer) const;

  // A source is polled at the start of every turn and returns whether it did work.
  int addSource(std::function<bool()> poll);
  void removeSource(int id);
  // Main thread only. The loop sleeps in poll(2) on the sources' descriptors and its own wake-up;
  // with a host's wait hook, a helper thread polls them meanwhile and wakes the host.
  int addFdSource(FdSource source);
  void removeFdSource(int id);
  // The host can replace how the loop sleeps (e.g. waiting on window events) and how a
  // post from another thread wakes it. `wait` gets the longest time to sleep in seconds.
  void setWaitHooks(std::function<void(double)> wait, std::function<void()> wake);

  bool isMainThread() const { return std::this_thread::get_id() == thread_; }
  // Drops every timer, task and source, fd sources included (between tests).
  void reset();

 private:
  RunLoop();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::thread::id thread_;
  bool tracking_ = false;
  bool stopped_ = false;
  uint64_t timersFired_ = 0;
  bool fdRound(double wait);
  bool turn(double maxWait);  // runOnce without the stall probe
  friend class Timer;
};

bool isMainThread();

}  // namespace kit
