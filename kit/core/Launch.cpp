#include "kit/core/Launch.h"

#include <atomic>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kit {
namespace {

// Kept for the process: warm-up threads and held work may outlive static destruction.
struct LaunchState {
  std::mutex mutex;
  std::condition_variable frameEnded;
  bool drawing = false;
  std::atomic<bool> joining{false};
  std::vector<std::function<void()>> held;
  std::vector<std::function<void()>> pending;
  std::vector<std::thread> running;
};

LaunchState& state() {
  static LaunchState* s = new LaunchState();
  return *s;
}

}  // namespace

void addLaunchWarmUp(std::function<void()> task) {
  if (!task) return;
  std::lock_guard lock(state().mutex);
  state().pending.push_back(std::move(task));
}

void startLaunchWarmUps() {
  LaunchState& s = state();
  std::lock_guard lock(s.mutex);
  // Every thread is made before any starts its work: making a thread takes a lock of the
  // dynamic loader that the first warm-up's dlopen would otherwise be holding.
  auto go = std::make_shared<std::latch>(1);
  for (auto& task : s.pending)
    s.running.emplace_back([go, task = std::move(task)] {
      go->wait();
      task();
    });
  go->count_down();
  s.pending.clear();
}

void joinLaunchWarmUps() {
  std::vector<std::thread> running;
  {
    std::lock_guard lock(state().mutex);
    running.swap(state().running);
  }
  state().joining = true;
  for (auto& t : running) t.join();
  state().joining = false;
}

bool launchWarmUpsEnding() { return state().joining.load(); }

void beginLaunchFrame() {
  std::lock_guard lock(state().mutex);
  state().drawing = true;
}

void endLaunchFrame() {
  std::vector<std::function<void()>> held;
  {
    std::lock_guard lock(state().mutex);
    if (!state().drawing) return;
    state().drawing = false;
    held.swap(state().held);
  }
  state().frameEnded.notify_all();
  for (auto& then : held) then();
}

void afterLaunchFrame(std::function<void()> then) {
  if (!then) return;
  {
    std::lock_guard lock(state().mutex);
    if (state().drawing) {
      state().held.push_back(std::move(then));
      return;
    }
  }
  then();
}

void waitForLaunchFrame() {
  std::unique_lock lock(state().mutex);
  state().frameEnded.wait(lock, [] { return !state().drawing; });
}

}  // namespace kit
