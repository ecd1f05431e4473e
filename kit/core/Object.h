#pragma once

#include <memory>

namespace kit {

// Base of objects that others refer to weakly: views, controllers, delegates, targets.
//
// A `Weak<T>` to an Object can be taken at any time, also inside its constructor (where
// `shared_from_this` is not yet available): an object builds its subviews and names itself
// their delegate or target while it is constructed, as platform code does in its
// initialisers. The reference reads as null once the object is destroyed. Like the objects
// it watches, a Weak is used on one thread (the main thread for UI objects).
class Object {
 public:
  Object() : life_(std::make_shared<char>(0)) {}
  Object(const Object&) : life_(std::make_shared<char>(0)) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() = default;

  // A token that lives exactly as long as this object.
  std::weak_ptr<void> lifeToken() const { return life_; }

 private:
  std::shared_ptr<char> life_;
};

template <class T>
class Weak {
 public:
  Weak() = default;
  Weak(std::nullptr_t) {}
  // `p` must be an Object (directly or through a sibling base, as a delegate protocol is).
  Weak(T* p) { reset(p); }
  Weak(const std::shared_ptr<T>& p) { reset(p.get()); }

  void reset(T* p = nullptr) {
    ptr_ = p;
    life_.reset();
    if (p) {
      if (auto* obj = dynamic_cast<const Object*>(p)) life_ = obj->lifeToken();
      else ptr_ = nullptr;  // not trackable: refuse rather than dangle
    }
  }
  T* get() const { return life_.expired() ? nullptr : ptr_; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const T* p) const { return get() == p; }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<void> life_;
};

}  // namespace kit
