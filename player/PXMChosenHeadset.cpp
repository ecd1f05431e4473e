/*
 * Lets player threads wait until a headset is chosen and then hands them its lens numbers. The
 * installed source and a wake counter share one mutex; installing a source or reporting a choice
 * raises the counter and notifies the waiters. A waiter notes the counter, questions the source
 * without the lock, and sleeps until the counter moves, the wait is cancelled or the poll time
 * runs out.
 */
#include "player/PXMChosenHeadset.h"

#include "kit/core/ResetHooks.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct Shared {
  std::mutex mutex;
  std::condition_variable wake;
  uint64_t wakes = 0;  // counts wake-ups, so that a waiter never misses one
  std::atomic<int> waiters{0};
  std::shared_ptr<PXMChosenHeadset> source;
};

Shared& state() {
  static Shared* shared = new Shared();  // waiters may still run at exit
  return *shared;
}

}  // namespace

std::shared_ptr<PXMChosenHeadset> PXMChosenHeadset::shared() {
  std::lock_guard lock(state().mutex);
  return state().source;
}

void PXMChosenHeadset::setShared(std::shared_ptr<PXMChosenHeadset> source) {
  static const bool hooked = kit::registerResetHook("PXMChosenHeadset", kit::ResetStage::State,
                                                    [] { setShared(nullptr); });
  (void)hooked;
  {
    // The scope ends before wakeWaiters, which locks the same non-recursive mutex.
    std::lock_guard lock(state().mutex);
    state().source = std::move(source);
  }
  wakeWaiters();
}

void PXMChosenHeadset::headsetDidChange() {
  wakeWaiters();
}

int PXMChosenHeadset::waiterCount() {
  return state().waiters.load();
}

void PXMChosenHeadset::wakeWaiters() {
  {
    std::lock_guard lock(state().mutex);
    ++state().wakes;
  }
  state().wake.notify_all();
}

std::optional<std::vector<double>> PXMChosenHeadset::waitForGlassInfo(
    const std::atomic<bool>& cancelled) {
  auto& s = state();
  ++s.waiters;
  // Takes the thread off the count on whichever way it leaves, an exception from the source
  // included.
  struct Leave {
    std::atomic<int>& waiters;
    ~Leave() { --waiters; }
  } leave{s.waiters};
  while (!cancelled.load()) {
    uint64_t seen;
    {
      std::lock_guard lock(s.mutex);
      // Noted before the source is asked: if a choice raises the counter from 7 to 8 during the
      // questions, the wait below returns at once.
      seen = s.wakes;
    }
    // The source is asked without the lock: it may take its own.
    // The choice can be taken back between the two questions; the numbers count only when
    // they come.
    if (auto source = shared(); source && source->haveChosedDevice()) {
      std::vector<double> glass = source->glassInfo();
      if (!glass.empty()) return glass;
    }
    std::unique_lock lock(s.mutex);
    s.wake.wait_for(lock, std::chrono::duration<double>(kPollSeconds),
                    [&] { return s.wakes != seen || cancelled.load(); });
  }
  return std::nullopt;
}

PXMFixedHeadset::PXMFixedHeadset(std::optional<std::vector<double>> glass)
    : glass_(std::move(glass)) {}

bool PXMFixedHeadset::haveChosedDevice() {
  ++asks_;
  std::lock_guard lock(mutex_);
  return glass_.has_value();
}

// An empty list means no headset to waitForGlassInfo, which then keeps waiting.
std::vector<double> PXMFixedHeadset::glassInfo() {
  std::lock_guard lock(mutex_);
  return glass_.value_or(std::vector<double>{});
}

void PXMFixedHeadset::choose(std::optional<std::vector<double>> glass) {
  {
    // Released before the waiters are woken, since they come straight back to ask for this mutex.
    std::lock_guard lock(mutex_);
    glass_ = std::move(glass);
  }
  headsetDidChange();
}
