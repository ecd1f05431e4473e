#pragma once

#include <any>
#include <map>

namespace kit {

// Values that extensions attach to a view or a controller (the platform's associated
// objects), each under a key of its own: the address of a static the extension owns. They
// live as long as the object that holds them.
class AssociatedObjects {
 public:
  // Null when nothing is stored under `key`.
  std::any* get(const void* key) {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
  }
  // An empty value removes what was stored under `key`.
  void set(const void* key, std::any value) {
    if (!value.has_value())
      values_.erase(key);
    else
      values_[key] = std::move(value);
  }

 private:
  std::map<const void*, std::any> values_;
};

}  // namespace kit
