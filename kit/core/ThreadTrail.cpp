/*
 * Keeps a thread-local pointer to an unchanging list of places, which scoped objects swap in and
 * later put back. carry() captures that pointer at handover, and the wrapped task installs it,
 * extended, where it runs.
 */
#include "kit/core/ThreadTrail.h"

#include <utility>

namespace kit {

namespace {

// The trail the running work follows on this thread; null for none.
thread_local ThreadTrail::Places tCurrent;

ThreadTrail::Places extended(const ThreadTrail::Places& from, const std::string& place) {
  if (!from) return nullptr;
  // Copied because other tasks may share the list: two handed over from {main} get {main, http}
  // and {main, global}.
  auto places = std::make_shared<std::vector<std::string>>(*from);
  places->push_back(place);
  return places;
}

}  // namespace

std::vector<std::string> ThreadTrail::current() {
  return tCurrent ? *tCurrent : std::vector<std::string>{};
}

ThreadTrail::Places ThreadTrail::currentPlaces() {
  return tCurrent;
}

ThreadTrail::ThreadTrail(const std::string& place)
    : ThreadTrail(std::make_shared<const std::vector<std::string>>(), place) {}

ThreadTrail::ThreadTrail(const Places& from, const std::string& place)
    : saved_(std::exchange(tCurrent, extended(from, place))) {}

ThreadTrail::~ThreadTrail() {
  // Needs the constructing thread, and nested objects ending in reverse order.
  tCurrent = std::move(saved_);
}

std::function<void()> ThreadTrail::carry(std::function<void()> task, const char* place) {
  // Checked here too, so that work off any trail builds no string.
  if (!tCurrent) return task;
  return carry(std::move(task), std::string(place));
}

std::function<void()> ThreadTrail::carry(std::function<void()> task, const std::string& place) {
  if (!tCurrent) return task;
  return [from = tCurrent, place, task = std::move(task)] {
    ThreadTrail follow(from, place);
    task();
  };
}

}  // namespace kit
