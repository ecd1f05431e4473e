#pragma once

#include <any>
#include <functional>
#include <string>

#include "kit/media/PropertyObservers.h"

// The callback of one property observation: (observed object, old value, new value), where an
// empty value is none.
using PlayerSafeBlock = std::function<void(kit::PropertyObservable* object,
                                           const std::any& oldValue, const std::any& newValue)>;

// One observation held by the PlayerSafe registry of a player or player item: it owns the
// callback and passes it the settings of the observed property.
class __PlayerSafeBlockTarget {
 public:
  explicit __PlayerSafeBlockTarget(PlayerSafeBlock block) : block_(std::move(block)) {}
  static __PlayerSafeBlockTarget* initWithBlock(PlayerSafeBlock block) {
    return new __PlayerSafeBlockTarget(std::move(block));
  }

  // Ignores reports sent before a change and changes other than settings.
  void observeValueForKeyPath(const std::string& keyPath, kit::PropertyObservable* object,
                              const kit::PropertyChange& change) const;

  // The registration with the observed object while there is one.
  kit::PropertyObservers::Id registration = 0;

 private:
  PlayerSafeBlock block_;
};
