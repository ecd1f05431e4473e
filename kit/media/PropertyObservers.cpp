#include "kit/media/PropertyObservers.h"

#include <algorithm>

namespace kit {

PropertyObservers::Id PropertyObservers::add(const std::string& keyPath, Block block) {
  std::lock_guard lock(mutex_);
  const Id id = next_++;
  entries_.push_back({id, keyPath, std::make_shared<Block>(std::move(block))});
  return id;
}

void PropertyObservers::remove(Id id) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

void PropertyObservers::removeAll() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

size_t PropertyObservers::count(const std::string& keyPath) const {
  std::lock_guard lock(mutex_);
  return size_t(std::count_if(entries_.begin(), entries_.end(),
                              [&](const Entry& e) { return e.keyPath == keyPath; }));
}

size_t PropertyObservers::count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void PropertyObservers::notify(const void* object, const std::string& keyPath,
                               const PropertyChange& change) const {
  std::vector<std::pair<Id, std::shared_ptr<Block>>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
      if (e.keyPath == keyPath) targets.emplace_back(e.id, e.block);
  }
  for (auto& [id, block] : targets) {
    {
      // Removed by an earlier observer of this same report: not called any more.
      std::lock_guard lock(mutex_);
      if (std::none_of(entries_.begin(), entries_.end(),
                       [id = id](const Entry& e) { return e.id == id; }))
        continue;
    }
    if (*block) (*block)(object, keyPath, change);
  }
}

PropertyObservable::~PropertyObservable() {
  std::map<const void*, std::shared_ptr<void>> gone;
  {
    std::lock_guard lock(associatedMutex_);
    gone.swap(associated_);
  }
  gone.clear();
}

std::shared_ptr<void> PropertyObservable::associatedObject(const void* key) const {
  std::lock_guard lock(associatedMutex_);
  auto it = associated_.find(key);
  return it == associated_.end() ? nullptr : it->second;
}

void PropertyObservable::setAssociatedObject(const void* key, std::shared_ptr<void> value) {
  std::shared_ptr<void> old;
  {
    std::lock_guard lock(associatedMutex_);
    auto& slot = associated_[key];
    old = std::move(slot);
    slot = std::move(value);
    if (!slot) associated_.erase(key);
  }
  // `old` goes here, outside the lock: its destructor may call back into this object.
}

}  // namespace kit
