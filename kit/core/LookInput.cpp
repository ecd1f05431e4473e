#include "kit/core/LookInput.h"

namespace kit {

LookInput& LookInput::shared() {
  static LookInput input;
  return input;
}

void LookInput::drag(double dx, double dy) {
  std::lock_guard lock(mutex_);
  dragX_ += dx;
  dragY_ += dy;
}

void LookInput::setArrow(Arrow arrow, bool held) {
  std::lock_guard lock(mutex_);
  held_[int(arrow)] = held;
}

void LookInput::releaseAll() {
  std::lock_guard lock(mutex_);
  dragX_ = dragY_ = 0;
  for (bool& h : held_) h = false;
}

void LookInput::setAttached(bool attached) {
  std::lock_guard lock(mutex_);
  attached_ = attached;
}

bool LookInput::isAttached() const {
  std::lock_guard lock(mutex_);
  return attached_;
}

LookInput::State LookInput::take() {
  std::lock_guard lock(mutex_);
  State s;
  s.dragX = dragX_;
  s.dragY = dragY_;
  dragX_ = dragY_ = 0;
  s.arrowsX = int(held_[int(Arrow::Right)]) - int(held_[int(Arrow::Left)]);
  s.arrowsY = int(held_[int(Arrow::Up)]) - int(held_[int(Arrow::Down)]);
  return s;
}

void LookInput::reset() {
  std::lock_guard lock(mutex_);
  dragX_ = dragY_ = 0;
  for (bool& h : held_) h = false;
  attached_ = false;
}

}  // namespace kit
