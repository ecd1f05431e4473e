#pragma once

#include <condition_variable>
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
// The cores the calling thread may run on (its CPU affinity: a process confined to two cores
// of eight counts two), at least 1.
unsigned availableCores();
// How many workers the global pool runs at most: one per hardware thread of the machine, 2 to 8.
unsigned globalWorkerCount();
// For tests that imitate a smaller machine: the global pool runs at most `workers` tasks at once
// and globalWorkerCount() answers `workers`; 0 goes back to the machine's count.
// kit::testing::GlobalWorkerLimit sets it for a scope.
void setGlobalWorkerLimitForTesting(unsigned workers);

// The end of the workers when the process ends: the global pool's and every serial queue's.
// From the first call on, no task starts any more: the tasks queued are dropped, and so are
// those given later. The tasks under way get up to kWorkersExitGrace seconds to end (decoders
// look at workersEnding() and stop early); then the pool's workers are joined (a serial queue's
// thread stays, idle, to the end of the process). A task still
// running then is in a library that cannot be stopped (a drawing in the SVG renderer, a
// blocking read): the process ends at once with `status` (stdio flushed, _exit), without the
// exit handlers and destructors left, so that no library tears down under a task that uses it.
// Run once, by exit handlers (below) and by the app's main once its application ends; later
// calls return at once. Called from a task, that task is not waited for.
void endWorkersForExit(int status);
constexpr double kWorkersExitGrace = 1.0;
// Registers endWorkersForExit as an exit handler, which runs before every exit handler
// registered until now (they run in the reverse order of registration). The pool and the first
// serial queue register it when they are made; a kit part that initialises a library with an
// exit handler of its own (OpenSSL's cleanup) registers it again right after, so that the
// workers end before the library does.
void endWorkersBeforeExitHandlers();
// True once endWorkersForExit has begun: long work on a worker stops early.
bool workersEnding();

// A queue with its own thread that runs tasks one at a time, in order.
class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue();  // runs what is queued, then joins the thread
  // Once the workers end (endWorkersForExit) a task given is dropped, and sync() runs it on the
  // calling thread.
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void async(std::function<void()> task);
  // Runs `task` on the queue and waits for it; called on the queue itself it runs inline.
  void sync(const std::function<void()>& task);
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
  };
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
