#include "kit/core/Dispatch.h"

#include <algorithm>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"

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

namespace {

// A fixed pool of workers shared by dispatchGlobal; joined at exit after draining.
class GlobalPool {
 public:
  GlobalPool() {
    unsigned n = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { loop(); });
  }
  ~GlobalPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    for (auto& w : workers_) w.join();
  }
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

void dispatchGlobal(std::function<void()> task) {
  static GlobalPool pool;
  pool.post(std::move(task));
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
