#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/media/PropertyObservers.h"
#include "vr/player/__PlayerSafeBlockTarget.h"

// The observations that the PlayerSafe extensions keep on one observed object: key path to
// its targets. It lives with the object (as its associated object) and unregisters everything
// before the object goes away.
class PlayerSafeRegistry {
 public:
  explicit PlayerSafeRegistry(kit::PropertyObservable* owner) : owner_(owner) {}
  ~PlayerSafeRegistry() { removeAll(); }
  PlayerSafeRegistry(const PlayerSafeRegistry&) = delete;
  PlayerSafeRegistry& operator=(const PlayerSafeRegistry&) = delete;

  // The registry of `object`, made on first use.
  static std::shared_ptr<PlayerSafeRegistry> of(kit::PropertyObservable& object);

  void add(const std::string& keyPath, PlayerSafeBlock block);
  void remove(const std::string& keyPath);
  void removeAll();
  size_t count(const std::string& keyPath) const;
  size_t count() const;

 private:
  kit::PropertyObservable* owner_;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::shared_ptr<__PlayerSafeBlockTarget>>> targets_;
};
