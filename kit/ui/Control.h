#pragma once

#include <concepts>
#include <functional>
#include <vector>

#include "kit/ui/View.h"

namespace kit {

// Control events and states, with the platform's bit values.
namespace ControlEvent {
enum : unsigned {
  TouchDown = 1 << 0,
  TouchDownRepeat = 1 << 1,
  TouchDragInside = 1 << 2,
  TouchDragOutside = 1 << 3,
  TouchDragEnter = 1 << 4,
  TouchDragExit = 1 << 5,
  TouchUpInside = 1 << 6,
  TouchUpOutside = 1 << 7,
  TouchCancel = 1 << 8,
  ValueChanged = 1 << 12,
  PrimaryActionTriggered = 1 << 13,
  EditingDidBegin = 1 << 16,
  EditingChanged = 1 << 17,
  EditingDidEnd = 1 << 18,
  EditingDidEndOnExit = 1 << 19,
  AllTouchEvents = 0x00000FFF,
  AllEditingEvents = 0x000F0000,
  AllEvents = 0xFFFFFFFF,
};
}

namespace ControlState {
enum : unsigned { Normal = 0, Highlighted = 1 << 0, Disabled = 1 << 1, Selected = 1 << 2 };
}

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

// A view that tracks touches and sends actions for control events (the platform's UIControl).
class Control : public View {
 public:
  using Action = std::function<void(Control*)>;
  using View::View;

  // A non-null target is held weakly (its actions stop when it is destroyed) and names the
  // actions for removeTarget.
  void addTarget(const Object* target, Action action, unsigned events);
  template <std::derived_from<Object> T, class S>
  void addTarget(T* target, void (T::*method)(S*), unsigned events) {
    Weak<T> weak(target);
    addTarget(target, [weak, method](Control* c) {
      if (T* t = weak.get()) (t->*method)(static_cast<S*>(c));
    }, events);
  }
  template <std::derived_from<Object> T>
  void addTarget(T* target, void (T::*method)(), unsigned events) {
    Weak<T> weak(target);
    addTarget(target, [weak, method](Control*) {
      if (T* t = weak.get()) (t->*method)();
    }, events);
  }
  // Null target: every target's actions for those events.
  void removeTarget(const Object* target, unsigned events = ControlEvent::AllEvents);
  void sendActionsForControlEvents(unsigned events);
  bool hasActions(unsigned events) const;

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }
  unsigned state() const;

  ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(ContentHorizontalAlignment a) { hAlign_ = a; setNeedsLayout(); }
  ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(ContentVerticalAlignment a) { vAlign_ = a; setNeedsLayout(); }

  // Tracking hooks (the platform's begin/continue/endTrackingWithTouch:).
  virtual bool beginTracking(Touch* touch, Event* event);
  virtual bool continueTracking(Touch* touch, Event* event);
  virtual void endTracking(Touch* touch, Event* event);
  virtual void cancelTracking(Event* event);

  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void touchesCancelled(const TouchSet& touches, Event* event) override;
  View* hitTest(Point point, const Event* event) override;
  // A control keeps its own tap from single-tap recognisers of its ancestors.
  bool gestureRecognizerShouldBegin(GestureRecognizer* recognizer) override;

  // How far outside its bounds a dragged touch still counts as inside.
  static constexpr double kTouchSlop = 70;

 private:
  struct Entry {
    const Object* target;
    std::weak_ptr<void> life;
    bool hasTarget;
    Action action;
    unsigned events;
  };
  std::vector<Entry> actions_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool touchInside_ = false;
  ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
  ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
};

}  // namespace kit
