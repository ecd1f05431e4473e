#include "kit/core/Dispatch.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unordered_set>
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

// The end of the workers at exit (endWorkersForExit). Tasks under way are counted from the
// moment a worker takes one, under its queue's lock (so that the end, which empties the queues
// under their locks, either finds a task counted or never lets it start), until what the task
// held is released.
std::atomic<bool> gEnding{false};
// The grace a test asked for (setWorkersExitGraceForTesting); 0 when none.
std::atomic<double> gForcedGrace{0};
// The end of the grace (steady_clock ticks since its epoch), set once, before gEnding: what
// waits during the end (sync() on a busy queue) waits no longer than the end does.
std::atomic<std::chrono::steady_clock::rep> gGraceEnd{0};

std::chrono::steady_clock::time_point graceEnd() {
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(gGraceEnd.load()));
}

// The parts' hooks (addAtWorkersEnd), in the order registered.
struct EndHooks {
  std::mutex mutex;
  uint64_t next = 1;
  std::map<uint64_t, std::shared_ptr<const AtWorkersEnd>> parts;
};

EndHooks& endHooks() {
  static auto* hooks = new EndHooks();  // lives for the process: the end runs in exit handlers
  return *hooks;
}

struct RunningTasks {
  std::mutex mutex;
  std::condition_variable cv;
  size_t count = 0;
};

RunningTasks& runningTasks() {
  static auto* running = new RunningTasks();  // lives for the process: workers may outlive exit
  return *running;
}

thread_local bool tRunsTask = false;  // the thread is running a task of the pool or a queue

void taskStarts() {
  std::lock_guard lock(runningTasks().mutex);
  ++runningTasks().count;
  tRunsTask = true;
}

void taskEnded() {
  tRunsTask = false;
  RunningTasks& running = runningTasks();
  {
    std::lock_guard lock(running.mutex);
    --running.count;
  }
  running.cv.notify_all();
}

// Waits until no task runs but the caller's own, or until `deadline`; false when one still
// runs then.
bool waitForRunningTasks(std::chrono::steady_clock::time_point deadline) {
  RunningTasks& running = runningTasks();
  const size_t own = tRunsTask ? 1 : 0;
  std::unique_lock lock(running.mutex);
  return running.cv.wait_until(lock, deadline, [&] { return running.count <= own; });
}

// The live serial queues, which the end empties.
struct QueueRegistry {
  std::mutex mutex;
  std::unordered_set<SerialQueue*> queues;
};

QueueRegistry& queueRegistry() {
  static auto* registry = new QueueRegistry();  // lives for the process, as the queues may
  return *registry;
}

void endAtExit(int status, void*) { endWorkersForExit(status); }

// The pool of workers shared by dispatchGlobal. Workers start as tasks need them, up to one per
// core (2 to 8): a launch that posts one task starts one thread, not eight. At most
// globalWorkerCount() tasks run at once (fewer than the workers started while a test forces a
// lower limit). Never destroyed: its workers end with endWorkersForExit, which the exit
// handlers run before the libraries' own (OpenSSL's cleanup, with an MD5 under way on a
// worker, crashed in the digest's lock), not in a static destructor after them.
class GlobalPool {
 public:
  void post(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    if (stopping_) {
      lock.unlock();
      return;  // the process ends: dropped (outside the lock, which what it holds may take)
    }
    tasks_.push_back(std::move(task));
    // Every waiting task has an idle worker to wake, or a new worker takes this one (started
    // under the lock, so the end joins it); with all workers busy it waits its turn.
    if (tasks_.size() > idle_ && workers_.size() < globalWorkerCount()) {
      workers_.emplace_back([this] { loop(); });
      return;
    }
    lock.unlock();
    cv_.notify_one();
  }
  // Every worker allowed is started, idle until a task comes.
  void startAll() {
    std::lock_guard lock(mutex_);
    while (!stopping_ && workers_.size() < globalWorkerCount())
      workers_.emplace_back([this] { loop(); });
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
  // No task starts any more: the queued ones are handed back to be dropped.
  std::deque<std::function<void()>> stop() {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      dropped.swap(tasks_);
    }
    cv_.notify_all();
    return dropped;
  }
  // Joins the workers (after stop(), once no task runs); a worker calling it is left to end by
  // itself.
  void join() {
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (auto& w : workers) {
      if (w.get_id() == std::this_thread::get_id()) w.detach();
      else w.join();
    }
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
      if (stopping_ || tasks_.empty()) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      ++running_;
      taskStarts();
      lock.unlock();
      task();
      task = nullptr;  // what the task holds is released outside the lock
      taskEnded();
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

std::atomic<GlobalPool*> gPool{nullptr};

GlobalPool& globalPool() {
  static GlobalPool* pool = [] {
    auto* made = new GlobalPool();
    gPool.store(made);
    endWorkersBeforeExitHandlers();
    return made;
  }();
  return *pool;
}

}  // namespace

void endWorkersBeforeExitHandlers() {
  ::on_exit(endAtExit, nullptr);
}

bool workersEnding() {
  return gEnding.load(std::memory_order_acquire);
}

uint64_t addAtWorkersEnd(AtWorkersEnd hooks) {
  EndHooks& registry = endHooks();
  std::lock_guard lock(registry.mutex);
  const uint64_t id = registry.next++;
  registry.parts.emplace(id, std::make_shared<const AtWorkersEnd>(std::move(hooks)));
  return id;
}

void removeAtWorkersEnd(uint64_t id) {
  std::shared_ptr<const AtWorkersEnd> removed;  // released outside the lock
  EndHooks& registry = endHooks();
  std::lock_guard lock(registry.mutex);
  if (auto it = registry.parts.find(id); it != registry.parts.end()) {
    removed = std::move(it->second);
    registry.parts.erase(it);
  }
}

void setWorkersExitGraceForTesting(double seconds) {
  gForcedGrace.store(std::max(0.0, seconds));
}

void endWorkersForExit(int status) {
  const double forced = gForcedGrace.load();
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(forced > 0 ? forced : kWorkersExitGrace));
  std::chrono::steady_clock::rep unset = 0;
  gGraceEnd.compare_exchange_strong(unset, deadline.time_since_epoch().count());
  if (gEnding.exchange(true)) return;
  // Queued tasks are dropped here, on the calling thread, once every queue is stopped: what
  // they hold may give new tasks, which are dropped at once.
  std::vector<std::deque<std::function<void()>>> dropped;
  GlobalPool* pool = gPool.load();
  if (pool) dropped.push_back(pool->stop());
  {
    QueueRegistry& registry = queueRegistry();
    std::lock_guard lock(registry.mutex);
    // A queue's thread is not ended: it waits, idle, for tasks that never come. Ended now, it
    // would run its thread-local clean-ups (OpenSSL's error state, say) while the libraries'
    // exit handlers run, and a state freed after OpenSSL's cleanup is lost.
    for (SerialQueue* queue : registry.queues) {
      const auto& state = queue->state_;
      std::lock_guard stateLock(state->mutex);
      dropped.emplace_back().swap(state->tasks);
    }
  }
  std::vector<std::shared_ptr<const AtWorkersEnd>> parts;
  {
    EndHooks& registry = endHooks();
    std::lock_guard lock(registry.mutex);
    for (const auto& [id, hooks] : registry.parts) parts.push_back(hooks);
  }
  for (const auto& part : parts)
    if (part->stop) part->stop();
  dropped.clear();
  // What the app keeps is written before any task may be given up on (a write queued for a
  // worker was just dropped), and again after the parts' threads and the tasks ended or had
  // their grace, for what they changed meanwhile (nothing is written when nothing changed).
  const auto keep = [&parts] {
    for (const auto& part : parts)
      if (part->keep) part->keep();
  };
  keep();
  // The parts' threads end at once when asked (a transfer at its next abort check): what they
  // leave is kept while the tasks still have their grace.
  bool ended = true;
  for (const auto& part : parts)
    if (part->join && !part->join(deadline)) ended = false;
  keep();
  if (!waitForRunningTasks(deadline)) ended = false;
  keep();
  if (!ended) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  if (pool) pool->join();
}

void dispatchGlobal(std::function<void()> task) {
  globalPool().post(ThreadTrail::carry(std::move(task), "global"));
}

void startGlobalWorkers() {
  globalPool().startAll();
}

void setGlobalWorkerLimitForTesting(unsigned workers) {
  forcedWorkerLimit.store(workers);
  globalPool().limitChanged();
}

// SerialQueue

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)),
      state_(std::make_shared<State>()),
      thread_([state = state_] { loop(state); }) {
  static std::once_flag registered;
  std::call_once(registered, [] { endWorkersBeforeExitHandlers(); });
  QueueRegistry& registry = queueRegistry();
  std::lock_guard lock(registry.mutex);
  registry.queues.insert(this);
}

SerialQueue::~SerialQueue() {
  {
    QueueRegistry& registry = queueRegistry();
    std::lock_guard lock(registry.mutex);
    registry.queues.erase(this);
  }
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
    // Once the workers end, no task starts; dropped outside the lock.
    if (!workersEnding()) state_->tasks.push_back(std::move(task));
  }
  state_->cv.notify_one();
}

namespace {

// The queue whose task the calling thread runs through sync() while the workers end: a sync()
// on the same queue from inside that task runs inline, as on the queue's own thread.
thread_local const void* tEndingSyncOf = nullptr;

}  // namespace

bool SerialQueue::sync(const std::function<void()>& task) {
  if (isCurrent() || tEndingSyncOf == state_.get()) {
    task();
    return true;
  }
  if (!workersEnding()) {
    // The call's end: set when the task given to the queue has run and is gone, or was dropped
    // unrun because the workers ended meanwhile.
    struct Call {
      std::mutex mutex;
      std::condition_variable done;
      bool ran = false;
      bool gone = false;
    };
    struct Notice {
      explicit Notice(std::shared_ptr<Call> c) : call(std::move(c)) {}
      Notice(const Notice&) = delete;
      Notice& operator=(const Notice&) = delete;
      std::shared_ptr<Call> call;
      ~Notice() {
        std::lock_guard lock(call->mutex);
        call->gone = true;
        call->done.notify_all();
      }
    };
    auto call = std::make_shared<Call>();
    async([&task, notice = std::make_shared<Notice>(call)] {
      task();
      std::lock_guard lock(notice->call->mutex);
      notice->call->ran = true;
    });
    std::unique_lock lock(call->mutex);
    call->done.wait(lock, [&] { return call->gone; });
    if (call->ran) return true;
  }
  return syncWhileEnding(task);
}

// The workers end: the queue's thread starts no task, and `task` runs here once the task under
// way (if any) has ended, as the queue would have run it.
bool SerialQueue::syncWhileEnding(const std::function<void()>& task) {
  State& state = *state_;
  {
    std::unique_lock lock(state.mutex);
    ++state.endingSyncs;
    const bool free = state.idle.wait_until(lock, graceEnd(), [&] { return !state.busy; });
    --state.endingSyncs;
    if (!free) return false;  // the queue's task outlives the grace: the process ends
    state.busy = true;
  }
  struct Release {
    State& state;
    const void* outer;
    ~Release() {
      tEndingSyncOf = outer;
      {
        std::lock_guard lock(state.mutex);
        state.busy = false;
        if (state.endingSyncs > 0) state.idle.notify_all();
      }
      state.cv.notify_all();
    }
  } release{state, tEndingSyncOf};
  tEndingSyncOf = &state;
  task();
  return true;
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
      // A task waits while a caller of sync() runs one during the end of the workers.
      state->cv.wait(lock, [&] {
        return (state->stopping && state->tasks.empty()) ||
               (!state->tasks.empty() && !state->busy);
      });
      if (state->tasks.empty()) return;
      task = std::move(state->tasks.front());
      state->tasks.pop_front();
      state->busy = true;
      taskStarts();
    }
    task();
    task = nullptr;
    {
      std::lock_guard lock(state->mutex);
      state->busy = false;
      if (state->endingSyncs > 0) state->idle.notify_all();
    }
    taskEnded();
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
