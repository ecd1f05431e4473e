#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

class Object;

struct Notification {
  std::string name;
  const void* object = nullptr;  // the sender, compared by identity
  std::map<std::string, std::any> userInfo;

  // The value under `key` when it holds a T, else null.
  template <class T>
  const T* info(const std::string& key) const {
    auto it = userInfo.find(key);
    return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
  }
};

// Synchronous notifications, delivered on the posting thread. Thread-safe. An observer whose
// owner Object has been destroyed is never called (and is dropped), so forgetting to remove
// an observer cannot call into freed memory. An observer removed while a notification is
// being delivered is not called for it any more.
class NotificationCenter {
 public:
  using Id = uint64_t;
  using Block = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // `name` empty: every name. `object` null: any sender. `owner` may be null, in which case the
  // observation lives until removed by its id.
  Id addObserver(const Object* owner, const std::string& name, const void* object, Block block);
  void removeObserver(Id id);
  // Every observation of `owner`; or only those for `name` (and `object`, when not null).
  void removeObserver(const Object* owner);
  void removeObserver(const Object* owner, const std::string& name, const void* object = nullptr);

  void post(const Notification& note);
  void post(const std::string& name, const void* object = nullptr,
            std::map<std::string, std::any> userInfo = {});

  size_t observerCount() const;
  void reset();  // drops every observer (between tests)

 private:
  struct Entry {
    Id id;
    const Object* owner;
    std::weak_ptr<void> life;
    bool hasOwner;
    std::string name;
    const void* object;
    std::shared_ptr<Block> block;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  Id nextId_ = 1;
};

}  // namespace kit
