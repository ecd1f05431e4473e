#pragma once

#include <memory>

#include "kit/ui/View.h"

namespace kit::test {

// A view with a natural size, as labels and buttons have.
class Sized : public View {
 public:
  explicit Sized(Size natural) : natural_(natural) {}
  Size intrinsicContentSize() const override { return natural_; }
  void setNatural(Size s) {
    natural_ = s;
    invalidateIntrinsicContentSize();
  }

 private:
  Size natural_;
};

// Adds `v` to `parent` for constraint layout.
template <class T = View>
std::shared_ptr<T> constrained(View& parent, std::shared_ptr<T> v = make<T>()) {
  v->setTranslatesAutoresizingMaskIntoConstraints(false);
  parent.addSubview(v);
  return v;
}

}  // namespace kit::test
