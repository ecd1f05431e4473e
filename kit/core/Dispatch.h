#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kit {

// The main queue: runs `task` on the main run loop, after what is already posted.
void dispatchMain(std::function<void()> task);
// Runs `task` on the main queue after `seconds` of clock time, counted from the call (also
// when called from another thread).
void dispatchAfter(double seconds, std::function<void()> task);
// Runs `task` on a worker of the shared global pool.
void dispatchGlobal(std::function<void()> task);
// Starts the global pool's workers not started yet, up to globalWorkerCount(); they wait idle
// for tasks. The host does so once the first frame is on screen, so that dispatchGlobal on the
// main thread later finds its workers made: making a thread waits for the dynamic loader's lock,
// which a thread opening a library (the web engine's) holds while it maps and relocates it.
void startGlobalWorkers();
// The cores the calling thread may run on (its CPU affinity: a process confined to two cores
// of eight counts two), at least 1.
unsigned availableCores();
// How many workers the global pool runs at most: one per hardware thread of the machine, 2 to 8.
unsigned globalWorkerCount();
// For tests that imitate a smaller machine: the global pool runs at most `workers` tasks at once
// and globalWorkerCount() answers `workers`; 0 goes back to the machine's count.
// kit::testing::GlobalWorkerLimit sets it for a scope.
void setGlobalWorkerLimitForTesting(unsigned workers);

// The end of the workers when the process ends: the global pool's, every serial queue's and
// the threads of parts that registered with addAtWorkersEnd. In this order:
//  1. no task starts any more: the tasks queued are dropped, and so are those given later;
//  2. the parts' `stop` hooks ask their own threads to stop (a transfer aborted);
//  3. the parts' `keep` hooks write what the app must keep (the user defaults), on the calling
//     thread, before any task may be given up on;
//  4. the parts' threads are joined, and the `keep` hooks run again (the download table,
//     once its thread has ended);
//  5. the tasks under way get what is left of kWorkersExitGrace seconds, counted from the
//     call, to end (decoders look at workersEnding() and stop early), and the `keep` hooks run
//     once more, for what a task changed meanwhile;
//  6. when every task ended, the pool's workers are joined (a serial queue's thread stays,
//     idle, to the end of the process) and the call returns. A task or a part's thread still
//     running then is in a library that cannot be stopped (a drawing in the SVG renderer, a
//     blocking read): the process ends at once with `status` (stdio flushed, _exit), without
//     the exit handlers and destructors left, so that no library tears down under a task
//     that uses it.
// Run once, by exit handlers (below) and by the app's main once its application ends; later
// calls return at once. Called from a task, that task is not waited for.
void endWorkersForExit(int status);
// Long enough for a task that looks at workersEnding() (a decoder between two reads every few
// milliseconds, a transfer at its abort check every 50 ms) or does a short write to end, also
// on a busy machine; short enough that a window closed while pictures decode is gone within
// half a second, with the window's tear-down before it and the process's after it.
constexpr double kWorkersExitGrace = 0.2;
// For a test whose tasks must end within the grace however busy the machine is (sanitizers,
// other test programs beside it), where the length of the grace is not what it checks: the
// grace endWorkersForExit gives from now on; 0 goes back to kWorkersExitGrace.
void setWorkersExitGraceForTesting(double seconds);
// Registers endWorkersForExit as an exit handler, which runs before every exit handler
// registered until now (they run in the reverse order of registration). The pool and the first
// serial queue register it when they are made; a kit part that initialises a library with an
// exit handler of its own (OpenSSL's cleanup, libcurl's set-up) registers it again right
// after, so that the workers end before the library does.
void endWorkersBeforeExitHandlers();

// What the end of the workers does for one part of the process (see endWorkersForExit for the
// order; at each step the parts' hooks run in the order the parts registered). Any hook may be
// empty; each runs on the thread that ends the workers.
struct AtWorkersEnd {
  // Asks a thread of the part's own to stop what it does, without waiting for it.
  std::function<void()> stop;
  // Writes at once what the part must keep: its pending writes, which would otherwise wait
  // for a worker that no longer runs them. Short and never waiting for a worker's task: it
  // runs before the tasks may be given up on, after the joins and after the grace, and
  // writes nothing when nothing changed.
  std::function<void()> keep;
  // Waits until the part's own thread has ended, at most until `deadline`; false when it
  // still runs then (the process then ends at once, as for a task still running).
  std::function<bool(std::chrono::steady_clock::time_point deadline)> join;
};
// Registers a part's hooks for the end of the workers; the number removes them. A part that
// goes away before the process ends removes its hooks first (not while the end runs them).
uint64_t addAtWorkersEnd(AtWorkersEnd hooks);
void removeAtWorkersEnd(uint64_t id);
// True once endWorkersForExit has begun: long work on a worker stops early.
bool workersEnding();

// A queue with its own thread that runs tasks one at a time, in order.
class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue();  // runs what is queued, then joins the thread
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Once the workers end (endWorkersForExit) a task given is dropped.
  void async(std::function<void()> task);
  // Runs `task` on the queue and waits for it; called on the queue itself it runs inline.
  // Tasks of one queue never run at once, also while the workers end: the queue's thread
  // starts none then, and `task` runs on the calling thread once the task under way (if any)
  // has ended. When that task is still running at the end of the grace, `task` is not run and
  // the answer is false (the process is about to end); otherwise true.
  bool sync(const std::function<void()>& task);
  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
  const std::string& label() const { return label_; }

 private:
  // Shared with the thread, so that a queue destroyed by one of its own tasks leaves the
  // thread something valid to finish with.
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    // A task of the queue runs: on the queue's thread, or on a caller of sync() while the
    // workers end.
    bool busy = false;
    // Callers of sync() waiting, while the workers end, for the task under way; they wait on
    // `idle`.
    int endingSyncs = 0;
    std::condition_variable idle;
  };
  bool syncWhileEnding(const std::function<void()>& task);
  friend void endWorkersForExit(int status);
  static void loop(const std::shared_ptr<State>& state);
  std::string label_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

// Work taken off the main thread whose outcome comes back to the main queue (a server reply
// decoded on a worker): `work` runs on `queue` and returns the task that hands its outcome on,
// which is then posted to the main queue (an empty one posts nothing). Each hand-off is counted
// from this call until that task has run, so that whatever waits for the process to be quiet
// (kit::testing::httpBarrier, the headless screenshot) also waits for work on its way back.
// The outcomes of one queue's hand-offs reach the main queue in the order handed over.
void dispatchThenMain(SerialQueue& queue, std::function<std::function<void()>()> work);
// The hand-offs of dispatchThenMain whose outcome has not run on the main queue yet.
size_t pendingMainHandoffs();

// Counts outstanding work; `notify` runs its block on the main queue when the count is zero.
class DispatchGroup : public std::enable_shared_from_this<DispatchGroup> {
 public:
  static std::shared_ptr<DispatchGroup> create() { return std::shared_ptr<DispatchGroup>(new DispatchGroup()); }
  void enter();
  void leave();
  // Runs `block` on the main queue once every enter has been matched by a leave (at once,
  // posted, when nothing is outstanding).
  void notify(std::function<void()> block);
  // Blocks the calling thread until the count is zero or `timeout` seconds pass.
  bool wait(double timeout);

 private:
  DispatchGroup() = default;
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace kit
