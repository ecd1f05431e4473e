#include "kit/core/OperationQueue.h"

#include <algorithm>

namespace kit {

OperationQueue::OperationQueue() : state_(std::make_shared<State>()) {
  state_->maxCount = int(std::max(1u, std::thread::hardware_concurrency()));
}

OperationQueue::~OperationQueue() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->pending.clear();
    threads.swap(threads_);
  }
  state_->wake.notify_all();
  state_->idle.notify_all();
  for (auto& t : threads) {
    if (t.get_id() == std::this_thread::get_id())
      t.detach();
    else
      t.join();
  }
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
  std::lock_guard lock(state_->mutex);
  state_->maxCount = std::max(1, count);
  state_->wake.notify_all();
}

int OperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->maxCount;
}

void OperationQueue::addOperation(std::function<void()> operation) {
  if (!operation) return;
  std::lock_guard lock(state_->mutex);
  State& s = *state_;
  if (s.stopping) return;
  s.pending.push_back(std::move(operation));
  if (s.idleWorkers == 0 && s.workers < s.maxCount) {
    ++s.workers;
    threads_.emplace_back(work, state_);
  }
  s.wake.notify_one();
}

void OperationQueue::work(const std::shared_ptr<State>& state) {
  State& s = *state;
  std::unique_lock lock(s.mutex);
  for (;;) {
    ++s.idleWorkers;
    s.wake.wait(lock, [&] {
      return s.stopping || (!s.pending.empty() && int(s.running.size()) < s.maxCount);
    });
    --s.idleWorkers;
    if (s.stopping) break;
    auto operation = std::move(s.pending.front());
    s.pending.pop_front();
    s.running.push_back(std::this_thread::get_id());
    lock.unlock();
    operation();
    operation = nullptr;  // whatever it captured goes before the queue counts it as finished
    lock.lock();
    s.running.erase(std::find(s.running.begin(), s.running.end(), std::this_thread::get_id()));
    s.idle.notify_all();
    if (!s.pending.empty()) s.wake.notify_one();
  }
  --s.workers;
}

void OperationQueue::cancelAllOperations() {
  std::lock_guard lock(state_->mutex);
  state_->pending.clear();
  state_->idle.notify_all();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
  // Inside one of its own operations nothing else could finish on a serial queue; waiting
  // would never end.
  if (isCurrent()) return;
  std::unique_lock lock(state_->mutex);
  state_->idle.wait(lock, [&] {
    return state_->stopping || (state_->pending.empty() && state_->running.empty());
  });
}

size_t OperationQueue::operationCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->pending.size() + state_->running.size();
}

bool OperationQueue::isCurrent() const {
  std::lock_guard lock(state_->mutex);
  return std::find(state_->running.begin(), state_->running.end(), std::this_thread::get_id()) !=
         state_->running.end();
}

}  // namespace kit
