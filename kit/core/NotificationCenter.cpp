#include "kit/core/NotificationCenter.h"

#include <algorithm>
#include <iterator>

#include "kit/core/Object.h"

namespace kit {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* center = new NotificationCenter();
  return *center;
}

NotificationCenter::Id NotificationCenter::addObserver(const Object* owner, const std::string& name,
                                                       const void* object, Block block) {
  std::lock_guard lock(mutex_);
  Id id = nextId_++;
  entries_.push_back(Entry{id, owner, owner ? owner->lifeToken() : std::weak_ptr<void>{}, owner != nullptr,
                           name, object, std::make_shared<Block>(std::move(block))});
  return id;
}

namespace {
// Moves the entries matching `pred` out of `entries`. The caller lets them go after unlocking:
// a block's captures may be the last owners of objects whose destructors remove observers.
template <class Entries, class Pred>
Entries extract(Entries& entries, Pred pred) {
  Entries removed;
  auto keep = std::stable_partition(entries.begin(), entries.end(),
                                    [&](const auto& e) { return !pred(e); });
  std::move(keep, entries.end(), std::back_inserter(removed));
  entries.erase(keep, entries.end());
  return removed;
}
}  // namespace

void NotificationCenter::removeObserver(Id id) {
  std::unique_lock lock(mutex_);
  auto removed = extract(entries_, [&](const Entry& e) { return e.id == id; });
  lock.unlock();
}

void NotificationCenter::removeObserver(const Object* owner) {
  if (!owner) return;
  std::unique_lock lock(mutex_);
  auto removed = extract(entries_, [&](const Entry& e) { return e.hasOwner && e.owner == owner; });
  lock.unlock();
}

void NotificationCenter::removeObserver(const Object* owner, const std::string& name, const void* object) {
  if (!owner) return;
  std::unique_lock lock(mutex_);
  auto removed = extract(entries_, [&](const Entry& e) {
    return e.hasOwner && e.owner == owner && (name.empty() || e.name == name) &&
           (object == nullptr || e.object == object);
  });
  lock.unlock();
}

void NotificationCenter::post(const Notification& note) {
  std::vector<std::pair<Id, std::shared_ptr<Block>>> targets;
  std::vector<Entry> dead;
  {
    std::lock_guard lock(mutex_);
    dead = extract(entries_, [](const Entry& e) { return e.hasOwner && e.life.expired(); });
    for (auto& e : entries_)
      if ((e.name.empty() || e.name == note.name) && (e.object == nullptr || e.object == note.object))
        targets.emplace_back(e.id, e.block);
  }
  for (auto& [id, block] : targets) {
    {
      // Skip observers removed (or whose owner died) by an earlier observer of this post.
      std::lock_guard lock(mutex_);
      auto it = std::find_if(entries_.begin(), entries_.end(),
                             [&, id = id](const Entry& e) { return e.id == id; });
      if (it == entries_.end() || (it->hasOwner && it->life.expired())) continue;
    }
    (*block)(note);
  }
}

void NotificationCenter::post(const std::string& name, const void* object,
                              std::map<std::string, std::any> userInfo) {
  post(Notification{name, object, std::move(userInfo)});
}

size_t NotificationCenter::observerCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                           [](const Entry& e) { return !e.hasOwner || !e.life.expired(); }));
}

void NotificationCenter::reset() {
  std::vector<Entry> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(entries_);  // destroyed after the lock is released (declared before it)
}

}  // namespace kit
