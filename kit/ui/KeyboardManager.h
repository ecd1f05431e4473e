#pragma once

#include <memory>
#include <set>
#include <typeindex>

#include "kit/core/Geometry.h"
#include "kit/core/Object.h"

namespace kit {

struct Notification;
class GestureRecognizer;
class ScrollView;
class View;
class Window;

// Keeps the text field or text view being edited clear of the on-screen keyboard, app-wide.
// While enabled, a field that the keyboard would cover (or come closer to than
// keyboardDistanceFromTextField) lifts its screen: the view of the top-most controller it lies
// in moves up, or, when the field sits in a scroll view inside that screen, the scroll view's
// content scrolls up (its bottom inset widened so that it can). Everything goes back when the
// keyboard goes down, animated alongside it. With shouldResignOnTouchOutside, a tap anywhere
// but on a text input ends the editing; the tap still reaches what it touched first.
//
// Screens opt out by class: a controller whose class (the concrete class, or that of a
// container it lies in) is in disabledDistanceHandlingClasses is never lifted; the toolbar
// flags and disabledToolbarClasses are kept for screens that set them (no toolbar is drawn).
// Everything starts off; the application turns on what it uses at start-up. Main thread only.
class KeyboardManager : public Object {
 public:
  static constexpr double kDefaultKeyboardDistance = 10;

  static KeyboardManager& sharedManager();
  // Forgets the shared manager (its flags, sets and anything lifted); the next call to
  // sharedManager() makes a new one. For tests.
  static void resetSharedManager();

  bool isEnabled() const { return enabled_; }
  // Turning it off puts back whatever is lifted.
  void setEnabled(bool enabled);
  bool shouldResignOnTouchOutside() const { return resignOnTouchOutside_; }
  void setShouldResignOnTouchOutside(bool resign) { resignOnTouchOutside_ = resign; }
  bool isAutoToolbarEnabled() const { return autoToolbar_; }
  void setAutoToolbarEnabled(bool enabled) { autoToolbar_ = enabled; }
  bool shouldToolbarUseTextFieldTintColor() const { return toolbarUsesFieldTint_; }
  void setShouldToolbarUseTextFieldTintColor(bool use) { toolbarUsesFieldTint_ = use; }
  // Points between the field's lower edge and the keyboard's top once lifted.
  double keyboardDistanceFromTextField() const { return distance_; }
  void setKeyboardDistanceFromTextField(double distance) { distance_ = distance; }

  // Screen classes (typeid of the controller) left alone; screens add and remove themselves.
  std::set<std::type_index>& disabledDistanceHandlingClasses() { return noDistanceClasses_; }
  std::set<std::type_index>& disabledToolbarClasses() { return noToolbarClasses_; }

  // What is lifted now (null when nothing is): the screen's view or the scroll view.
  View* liftedView() const;

  ~KeyboardManager() override;

 private:
  KeyboardManager();
  void observe();
  // Lifts for `field` (the input being edited) when it is covered; `keyboard` in screen
  // coordinates.
  void adjust(View* field, const Rect& keyboard, double duration);
  // Puts back what is lifted, animated over `duration` seconds (0: at once).
  void restore(double duration);
  bool isExempt(View* field) const;
  void installResignRecognizer(Window* window);
  void removeResignRecognizer();
  void resignOnTouchOutside();

  bool enabled_ = false;
  bool resignOnTouchOutside_ = false;
  bool autoToolbar_ = false;
  bool toolbarUsesFieldTint_ = false;
  double distance_ = kDefaultKeyboardDistance;
  std::set<std::type_index> noDistanceClasses_;
  std::set<std::type_index> noToolbarClasses_;

  // The screen's view that moved up, and where it was.
  Weak<View> liftedScreen_;
  Rect screenFrame_;
  // Or the scroll view that scrolled, with its offset and inset before.
  Weak<ScrollView> liftedScroll_;
  Point scrollOffset_;
  EdgeInsets scrollInset_;

  Weak<Window> resignWindow_;
  std::shared_ptr<GestureRecognizer> resignRecognizer_;
};

}  // namespace kit
