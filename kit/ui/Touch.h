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
  // Whether this is the mouse wheel's drag (TouchInput::wheel), not a finger.
  bool isWheel() const { return wheel_; }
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
  bool wheel_ = false;
};

// What kind of event within its type, with the platform's values: a remote control's buttons
// (a headset's, the lock screen's; the desktop's media keys) are 100 to 109.
enum class EventSubtype {
  None = 0,
  MotionShake = 1,
  RemoteControlPlay = 100,
  RemoteControlPause = 101,
  RemoteControlStop = 102,
  RemoteControlTogglePlayPause = 103,
  RemoteControlNextTrack = 104,
  RemoteControlPreviousTrack = 105,
  RemoteControlBeginSeekingBackward = 106,
  RemoteControlEndSeekingBackward = 107,
  RemoteControlBeginSeekingForward = 108,
  RemoteControlEndSeekingForward = 109,
};

// An event: every touch that is down (or just lifted) at one moment, or a remote control's
// button (type RemoteControl, no touches).
class Event {
 public:
  enum class Type { Touches = 0, Motion = 1, RemoteControl = 2 };
  static Event remoteControl(EventSubtype subtype, double timestamp);
  Type type() const { return type_; }
  EventSubtype subtype() const { return subtype_; }
  double timestamp() const { return timestamp_; }
  const std::vector<Touch*>& allTouches() const { return touches_; }
  std::vector<Touch*> touchesForView(const View* view) const;
  std::vector<Touch*> touchesForGestureRecognizer(const GestureRecognizer* recognizer) const;

 private:
  friend class Window;
  Type type_ = Type::Touches;
  EventSubtype subtype_ = EventSubtype::None;
  double timestamp_ = 0;
  std::vector<Touch*> touches_;
};

}  // namespace kit
