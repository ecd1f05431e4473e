#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kit {

// A queue of operations run by worker threads of its own, at most `maxConcurrentOperationCount`
// at a time (1 makes it serial: one at a time, in the order added). Workers start when work
// arrives and stay until the queue is destroyed.
class OperationQueue {
 public:
  OperationQueue();
  // Drops the operations that have not started and waits for the running ones (except the
  // caller's own, when an operation destroys its queue).
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  // At least 1; the default is the number of processors.
  void setMaxConcurrentOperationCount(int count);
  int maxConcurrentOperationCount() const;

  void addOperation(std::function<void()> operation);
  // Drops every operation that has not started yet; running ones finish.
  void cancelAllOperations();
  // Blocks until no operation is queued or running. Called from one of the queue's own
  // operations it returns at once: it would be waiting for itself.
  void waitUntilAllOperationsAreFinished();
  // Queued and running operations.
  size_t operationCount() const;
  // Whether the calling thread is running one of this queue's operations.
  bool isCurrent() const;

 private:
  // Shared with the workers, so that a queue destroyed by one of its own operations leaves the
  // worker something valid to finish with.
  struct State {
    mutable std::mutex mutex;
    std::condition_variable wake;  // workers: work or stop
    std::condition_variable idle;  // waiters: an operation finished
    std::deque<std::function<void()>> pending;
    std::vector<std::thread::id> running;
    int maxCount = 1;
    int workers = 0;
    int idleWorkers = 0;
    bool stopping = false;
  };
  static void work(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_;
  std::vector<std::thread> threads_;  // guarded by state_->mutex
};

}  // namespace kit
