#pragma once

#include <mutex>

namespace kit {

// The desktop's stand-in for turning the phone: the window host reports drags of the look
// button (the right mouse button) and the arrow keys here, and the desktop motion source turns
// them into head rotation. The host writes on the main thread, the sensor thread reads.
class LookInput {
 public:
  static LookInput& shared();

  enum class Arrow { Left, Right, Up, Down };

  // The pointer moved by (dx, dy) points with the look button held (x to the right, y down).
  void drag(double dx, double dy);
  void setArrow(Arrow arrow, bool held);
  // Focus lost or the window closed: no key stays held and a pending drag is dropped.
  void releaseAll();

  // Whether a desktop window feeds this input (the desktop source is then the default one).
  void setAttached(bool attached);
  bool isAttached() const;

  struct State {
    double dragX = 0, dragY = 0;  // points dragged since the last take
    int arrowsX = 0;              // right held: +1, left: -1, both or none: 0
    int arrowsY = 0;              // up held: +1, down: -1
  };
  // The drag gathered since the last call (which it clears) and the arrows held now.
  State take();

  void reset();  // between tests

 private:
  LookInput() = default;
  mutable std::mutex mutex_;
  double dragX_ = 0, dragY_ = 0;
  bool held_[4] = {false, false, false, false};
  bool attached_ = false;
};

}  // namespace kit
