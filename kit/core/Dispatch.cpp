#include "kit/core/Dispatch.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"
#include "kit/core/ThreadTrail.h"

namespace kit {

void dispatchMain(std::function<void()> task) { RunLoop::main().post(std::move(task)); }

void dispatchAfter(double seconds, std::function<void()> task) {
  double when = clock().now() + std::max(0.0, seconds);
  auto schedule = [when, task = std::move(task)]() mutable {
    auto t = Timer::create(when, 0, false, [task = std::move(task)](Timer&) { task(); });
    RunLoop::main().addTimer(t, RunLoopMode::Common);
  };
  if (isMainThread()) schedule();
  else RunLoop::main().post(std::move(schedule));
}

unsigned availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return unsigned(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// Counted over the machine, not the affinity: work that waits on a worker (a photo's
// compression behind a lock, a blocking read) must not leave a process confined to two cores
// without a worker for the rest. Callers that want one thread per usable core ask
// availableCores() as well.
namespace {

// The limit a test forces (setGlobalWorkerLimitForTesting); 0 when none is.
std::atomic<unsigned> forcedWorkerLimit{0};

}  // namespace

unsigned globalWorkerCount() {
  if (const unsigned forced = forcedWorkerLimit.load()) return forced;
  return std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
}

namespace {

// The pool of workers shared by dispatchGlobal; joined at exit after draining. Workers start as
// tasks need them, up to one per core (2 to 8): a launch that posts one task starts one thread,
// not eight. At most globalWorkerCount() tasks run at once (fewer than the workers started
// while a test forces a lower limit).
class GlobalPool {
 public:
  ~GlobalPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    for (auto& w : workers_) w.join();
  }
  void post(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    tasks_.push_back(std::move(task));
    // Every waiting task has an idle worker to wake, or a new worker takes this one (started
    // under the lock, so the destructor joins it); with all workers busy it waits its turn.
    if (!stopping_ && tasks_.size() > idle_ && workers_.size() < globalWorkerCount()) {
      workers_.emplace_back([this] { loop(); });
      return;
    }
    lock.unlock();
    cv_.notify_one();
  }
  // The limit changed: waiting workers look again, and queued tasks get the workers now
  // allowed.
  void limitChanged() {
    {
      std::lock_guard lock(mutex_);
      while (!stopping_ && tasks_.size() > idle_ && workers_.size() < globalWorkerCount())
        workers_.emplace_back([this] { loop(); });
    }
    cv_.notify_all();
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      cv_.wait(lock, [&] {
        return stopping_ || (!tasks_.empty() && running_ < globalWorkerCount());
      });
      --idle_;
      if (tasks_.empty()) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      ++running_;
      lock.unlock();
      task();
      task = nullptr;  // what the task holds is released outside the lock
      lock.lock();
      --running_;
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  size_t idle_ = 0;
  size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

GlobalPool& globalPool() {
  static GlobalPool pool;
  return pool;
}

}  // namespace

void dispatchGlobal(std::function<void()> task) {
  globalPool().post(ThreadTrail::carry(std::move(task), "global"));
}

void setGlobalWorkerLimitForTesting(unsigned workers) {
  forcedWorkerLimit.store(workers);
  globalPool().limitChanged();
}

// SerialQueue

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)),
      state_(std::make_shared<State>()),
      thread_([state = state_] { loop(state); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->cv.notify_all();
  if (thread_.joinable()) {
    if (isCurrent()) thread_.detach();  // destroyed by its own task: the thread ends by itself
    else thread_.join();
  }
}

void SerialQueue::async(std::function<void()> task) {
  task = ThreadTrail::carry(std::move(task), label_);
  {
    std::lock_guard lock(state_->mutex);
    state_->tasks.push_back(std::move(task));
  }
  state_->cv.notify_one();
}

void SerialQueue::sync(const std::function<void()>& task) {
  if (isCurrent()) {
    task();
    return;
  }
  std::mutex m;
  std::condition_variable done;
  bool finished = false;
  async([&] {
    task();
    std::lock_guard lock(m);
    finished = true;
    done.notify_one();
  });
  std::unique_lock lock(m);
  done.wait(lock, [&] { return finished; });
}

namespace {
std::atomic<size_t> gMainHandoffs{0};

// One hand-off in the count, from its start until the last task holding it is gone: the main
// queue's task once it has run (or was dropped by a reset of the loop), or the queue's task
// when it had nothing to hand on.
struct HandoffToken {
  HandoffToken() { gMainHandoffs.fetch_add(1); }
  ~HandoffToken() { gMainHandoffs.fetch_sub(1); }
  HandoffToken(const HandoffToken&) = delete;
  HandoffToken& operator=(const HandoffToken&) = delete;
};
}  // namespace

void dispatchThenMain(SerialQueue& queue, std::function<std::function<void()>()> work) {
  queue.async([work = std::move(work), token = std::make_shared<HandoffToken>()]() mutable {
    std::function<void()> outcome = work();
    if (outcome)
      dispatchMain([outcome = std::move(outcome), token = std::move(token)] { outcome(); });
  });
}

size_t pendingMainHandoffs() { return gMainHandoffs.load(); }

void SerialQueue::loop(const std::shared_ptr<State>& state) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(state->mutex);
      state->cv.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
      if (state->tasks.empty()) return;
      task = std::move(state->tasks.front());
      state->tasks.pop_front();
    }
    task();
  }
}

// DispatchGroup

void DispatchGroup::enter() {
  std::lock_guard lock(mutex_);
  ++count_;
}

void DispatchGroup::leave() {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(mutex_);
    if (count_ > 0) --count_;
    if (count_ == 0) ready.swap(waiting_);
  }
  cv_.notify_all();
  for (auto& block : ready) dispatchMain(std::move(block));
}

void DispatchGroup::notify(std::function<void()> block) {
  {
    std::lock_guard lock(mutex_);
    if (count_ > 0) {
      waiting_.push_back(std::move(block));
      return;
    }
  }
  dispatchMain(std::move(block));
}

bool DispatchGroup::wait(double timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return count_ == 0; });
}

}  // namespace kit
