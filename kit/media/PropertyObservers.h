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

// One reported change of an observed property (the platform's key-value change record).
struct PropertyChange {
  enum class Kind { Setting = 1, Insertion, Removal, Replacement };
  Kind kind = Kind::Setting;
  bool isPrior = false;  // a report sent before the change happens
  std::any oldValue;     // empty: none
  std::any newValue;
};

// Observers of named properties of one object (the platform's key-value observing), keyed by
// key path. Thread-safe; observers are called on the thread that reports the change, with no
// lock held, and an observer removed before a report reaches it is not called for it.
class PropertyObservers {
 public:
  using Id = uint64_t;
  using Block = std::function<void(const void* object, const std::string& keyPath,
                                   const PropertyChange& change)>;

  Id add(const std::string& keyPath, Block block);
  void remove(Id id);
  void removeAll();
  size_t count(const std::string& keyPath) const;
  size_t count() const;

  // Calls every observer of `keyPath` in the order they were added.
  void notify(const void* object, const std::string& keyPath, const PropertyChange& change) const;

 private:
  struct Entry {
    Id id;
    std::string keyPath;
    std::shared_ptr<Block> block;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  Id next_ = 1;
};

// An object whose properties can be observed; reports are delivered by the object as it
// documents (the media objects report on the media report queue).
class PropertyObservable {
 public:
  PropertyObservable() = default;
  PropertyObservable(const PropertyObservable&) = delete;
  PropertyObservable& operator=(const PropertyObservable&) = delete;
  // Drops the associated objects first, while the observers can still be removed by them.
  virtual ~PropertyObservable();
  PropertyObservers::Id addObserver(const std::string& keyPath, PropertyObservers::Block block) {
    return observers_->add(keyPath, std::move(block));
  }
  void removeObserver(PropertyObservers::Id id) { observers_->remove(id); }
  void removeAllObservers() { observers_->removeAll(); }
  size_t observerCount(const std::string& keyPath) const { return observers_->count(keyPath); }

  // Storage that lives and dies with the object, one value per key (the platform's associated
  // objects): extensions keep their per-object state here.
  std::shared_ptr<void> associatedObject(const void* key) const;
  void setAssociatedObject(const void* key, std::shared_ptr<void> value);

 protected:
  const std::shared_ptr<PropertyObservers>& observers() const { return observers_; }

 private:
  std::shared_ptr<PropertyObservers> observers_ = std::make_shared<PropertyObservers>();
  mutable std::mutex associatedMutex_;
  std::map<const void*, std::shared_ptr<void>> associated_;
};

}  // namespace kit
