#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <typeinfo>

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

// What a Weak can refer to: an Object, or a protocol (an abstract class, as delegate and data
// source protocols are) whose object may still be one and is checked when the reference is
// taken. A concrete class that is not an Object can never be tracked, so taking a weak
// reference to one does not compile. Protocols whose operations all have default bodies
// declare a pure virtual destructor to stay abstract.
template <class T>
concept WeakReferenceable = std::is_convertible_v<T*, const Object*> || std::is_abstract_v<T>;

// A U* from which a Weak<T> can be taken.
template <class U, class T>
concept WeakSource = std::convertible_to<U*, T*> && WeakReferenceable<U>;

namespace detail {
// Logs that an object reached through a protocol pointer is no Object and is not referenced.
void reportUntrackableWeak(const std::type_info& declared, const std::type_info& actual);
}  // namespace detail

template <class T>
class Weak {
 public:
  Weak() = default;
  Weak(std::nullptr_t) {}
  // Taking a reference to a class that can never be tracked does not compile: the unmet
  // constraint names it (derive the class from kit::Object).
  template <WeakSource<T> U>
  Weak(U* p) {
    reset(p);
  }
  template <WeakSource<T> U>
  Weak(const std::shared_ptr<U>& p) {
    reset(p.get());
  }

  void reset(std::nullptr_t = nullptr) {
    ptr_ = nullptr;
    life_.reset();
  }
  template <WeakSource<T> U>
  void reset(U* p) {
    reset();
    if (!p) return;
    const Object* obj = nullptr;
    if constexpr (std::is_convertible_v<U*, const Object*>)
      obj = p;
    else
      obj = dynamic_cast<const Object*>(p);
    if (!obj) {
      // Not trackable: refuse rather than dangle, and say so instead of reading as null.
      detail::reportUntrackableWeak(typeid(U), typeid(*p));
      return;
    }
    ptr_ = p;
    life_ = obj->lifeToken();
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
