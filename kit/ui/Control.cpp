#include "kit/ui/Control.h"

#include "kit/core/MainThread.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Touch.h"

namespace kit {

void Control::addTarget(const Object* target, Action action, unsigned events) {
  if (!action || events == 0) return;
  actions_.push_back(Entry{target, target ? target->lifeToken() : std::weak_ptr<void>{}, target != nullptr,
                           std::move(action), events});
}

void Control::removeTarget(const Object* target, unsigned events) {
  for (auto& e : actions_)
    if (!target || (e.hasTarget && e.target == target)) e.events &= ~events;
  std::erase_if(actions_, [](const Entry& e) { return e.events == 0; });
}

bool Control::hasActions(unsigned events) const {
  for (auto& e : actions_)
    if ((e.events & events) && (!e.hasTarget || !e.life.expired())) return true;
  return false;
}

void Control::sendActionsForControlEvents(unsigned events) {
  auto self = shared_from_this();  // an action may remove the control from its superview
  auto actions = actions_;
  for (auto& e : actions) {
    if (!(e.events & events)) continue;
    if (e.hasTarget && e.life.expired()) continue;
    e.action(this);
  }
}

void Control::setEnabled(bool enabled) {
  KIT_ASSERT_MAIN_THREAD();
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled) {
    highlighted_ = false;
    tracking_ = false;
  }
  setNeedsLayout();
  setNeedsDisplay();
}

void Control::setSelected(bool selected) {
  KIT_ASSERT_MAIN_THREAD();
  if (selected == selected_) return;
  selected_ = selected;
  setNeedsLayout();
  setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted) {
  KIT_ASSERT_MAIN_THREAD();
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  setNeedsLayout();
  setNeedsDisplay();
}

unsigned Control::state() const {
  unsigned s = ControlState::Normal;
  if (highlighted_) s |= ControlState::Highlighted;
  if (!enabled_) s |= ControlState::Disabled;
  if (selected_) s |= ControlState::Selected;
  return s;
}

bool Control::beginTracking(Touch*, Event*) { return true; }
bool Control::continueTracking(Touch*, Event*) { return true; }
void Control::endTracking(Touch*, Event*) {}
void Control::cancelTracking(Event*) {}

void Control::touchesBegan(const TouchSet& touches, Event* event) {
  if (!enabled_ || touches.empty()) return;
  Touch* t = *touches.begin();
  touchInside_ = true;
  tracking_ = beginTracking(t, event);
  setHighlighted(true);
  unsigned events = ControlEvent::TouchDown;
  if (t->tapCount() > 1) events |= ControlEvent::TouchDownRepeat;
  sendActionsForControlEvents(events);
}

void Control::touchesMoved(const TouchSet& touches, Event* event) {
  if (!enabled_ || touches.empty()) return;
  Touch* t = *touches.begin();
  Point p = t->locationInView(this);
  bool inside = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p);
  bool wasInside = touchInside_;
  touchInside_ = inside;
  setHighlighted(inside);
  if (tracking_) tracking_ = continueTracking(t, event);
  unsigned events = inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
  if (inside && !wasInside) events |= ControlEvent::TouchDragEnter;
  if (!inside && wasInside) events |= ControlEvent::TouchDragExit;
  sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, Event* event) {
  if (touches.empty()) return;
  Touch* t = *touches.begin();
  bool wasTracking = tracking_;
  tracking_ = false;
  if (!enabled_) return;
  Point p = t->locationInView(this);
  bool inside = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p);
  touchInside_ = inside;
  setHighlighted(false);
  if (wasTracking) endTracking(t, event);
  sendActionsForControlEvents(inside ? (ControlEvent::TouchUpInside | ControlEvent::PrimaryActionTriggered)
                                     : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const TouchSet&, Event* event) {
  bool wasTracking = tracking_;
  tracking_ = false;
  setHighlighted(false);
  if (wasTracking) cancelTracking(event);
  sendActionsForControlEvents(ControlEvent::TouchCancel);
}

View* Control::hitTest(Point point, const Event* event) {
  if (!enabled_) return nullptr;  // touches on a disabled control go to what lies under it
  return View::hitTest(point, event);
}

bool Control::gestureRecognizerShouldBegin(GestureRecognizer* recognizer) {
  if (recognizer->view() == this || !enabled_) return true;
  if (auto* tap = dynamic_cast<TapGestureRecognizer*>(recognizer))
    return !(tap->numberOfTapsRequired == 1 && tap->numberOfTouchesRequired == 1 &&
             hasActions(ControlEvent::TouchUpInside | ControlEvent::PrimaryActionTriggered));
  return true;
}

}  // namespace kit
