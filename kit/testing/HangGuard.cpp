/*
 * Runs the call beside a helper thread that waits, up to the bound, to be told of its end, and
 * calls letGo when the bound passes first.
 */
#include "kit/testing/HangGuard.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kit::testing {

bool returnsWhileHeldBack(const std::function<void()>& call, const std::function<void()>& letGo,
                          double bound) {
  std::mutex mutex;
  std::condition_variable returned;
  bool done = false;
  bool letGoRan = false;
  std::thread guard([&] {
    std::unique_lock lock(mutex);
    if (returned.wait_for(lock, std::chrono::duration<double>(bound), [&] { return done; }))
      return;
    letGoRan = true;
    // Released first, so that the calling thread can set `done` while letGo still runs.
    lock.unlock();
    if (letGo) letGo();
  });
  call();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  returned.notify_all();
  guard.join();
  return !letGoRan;
}

}  // namespace kit::testing
