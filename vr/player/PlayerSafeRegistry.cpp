#include "vr/player/PlayerSafeRegistry.h"

namespace {
const char kRegistryKey = 0;  // its address names the associated object
}  // namespace

std::shared_ptr<PlayerSafeRegistry> PlayerSafeRegistry::of(kit::PropertyObservable& object) {
  // Made under a process-wide lock so that two threads asking first get the same registry.
  static std::mutex creation;
  std::lock_guard lock(creation);
  auto existing =
      std::static_pointer_cast<PlayerSafeRegistry>(object.associatedObject(&kRegistryKey));
  if (existing) return existing;
  auto registry = std::make_shared<PlayerSafeRegistry>(&object);
  object.setAssociatedObject(&kRegistryKey, registry);
  return registry;
}

void PlayerSafeRegistry::add(const std::string& keyPath, PlayerSafeBlock block) {
  auto target = std::shared_ptr<__PlayerSafeBlockTarget>(
      __PlayerSafeBlockTarget::initWithBlock(std::move(block)));
  std::weak_ptr<__PlayerSafeBlockTarget> weak = target;
  kit::PropertyObservable* owner = owner_;
  {
    std::lock_guard lock(mutex_);
    targets_[keyPath].push_back(target);
  }
  // New and old values, no context: the kit reports both always.
  target->registration = owner->addObserver(
      keyPath,
      [weak, owner](const void*, const std::string& path, const kit::PropertyChange& change) {
        if (auto t = weak.lock()) t->observeValueForKeyPath(path, owner, change);
      });
}

void PlayerSafeRegistry::remove(const std::string& keyPath) {
  std::vector<std::shared_ptr<__PlayerSafeBlockTarget>> gone;
  {
    std::lock_guard lock(mutex_);
    auto it = targets_.find(keyPath);
    if (it == targets_.end()) return;
    gone = std::move(it->second);
    targets_.erase(it);
  }
  for (auto& t : gone) owner_->removeObserver(t->registration);
}

void PlayerSafeRegistry::removeAll() {
  std::map<std::string, std::vector<std::shared_ptr<__PlayerSafeBlockTarget>>> gone;
  {
    std::lock_guard lock(mutex_);
    gone.swap(targets_);
  }
  for (auto& [path, list] : gone)
    for (auto& t : list) owner_->removeObserver(t->registration);
}

size_t PlayerSafeRegistry::count(const std::string& keyPath) const {
  std::lock_guard lock(mutex_);
  auto it = targets_.find(keyPath);
  return it == targets_.end() ? 0 : it->second.size();
}

size_t PlayerSafeRegistry::count() const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (auto& [path, list] : targets_) n += list.size();
  return n;
}
