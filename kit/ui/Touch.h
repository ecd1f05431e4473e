#pragma once

#include <memory>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/core/Object.h"

namespace kit {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, from touch-down to lift-off. Locations are kept in window
// coordinates and converted on request.
class Touch {
 public:
  TouchPhase phase() const { return phase_; }
  int tapCount() const { return tapCount_; }
  double timestamp() const { return timestamp_; }
  View* view() const { return view_.get(); }
  Window* window() const { return window_; }
  // In the coordinates of `view` (window coordinates when null).
  Point locationInView(const View* view) const;
  Point previousLocationInView(const View* view) const;
  Point windowLocation() const { return location_; }
  // Recognisers that receive this touch (those of the hit view and its ancestors).
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

 private:
  friend class Window;
  friend class GestureRecognizer;
  friend class GestureArena;
  TouchPhase phase_ = TouchPhase::Began;
  int tapCount_ = 1;
  double timestamp_ = 0;
  Weak<View> view_;
  Window* window_ = nullptr;
  Point location_;
  Point previous_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  bool deliveredToView_ = true;  // false once a recogniser cancelled the view's touches
  int id_ = 0;
};

// A touch event: every touch that is down (or just lifted) at one moment.
class Event {
 public:
  enum class Type { Touches, Motion, RemoteControl };
  Type type() const { return type_; }
  double timestamp() const { return timestamp_; }
  const std::vector<Touch*>& allTouches() const { return touches_; }
  std::vector<Touch*> touchesForView(const View* view) const;
  std::vector<Touch*> touchesForGestureRecognizer(const GestureRecognizer* recognizer) const;

 private:
  friend class Window;
  Type type_ = Type::Touches;
  double timestamp_ = 0;
  std::vector<Touch*> touches_;
};

}  // namespace kit
