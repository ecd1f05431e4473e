#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/GestureArena.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"

namespace kit {

class ViewController;

// One finger's report from the host or a test driver.
struct TouchInput {
  int id = 0;
  TouchPhase phase = TouchPhase::Began;
  Point location;  // window coordinates
  // The drag a desktop host makes of the mouse wheel, not a finger (read at Began): a scroll
  // view moves with it but never pulls past its top (Touch::isWheel). Only the scroll views'
  // pans see it: no view, and no other recogniser, so it never taps, presses or selects.
  bool wheel = false;
};

// The root of a view tree on screen (the platform's UIWindow): it hosts the root controller's
// view and presented controllers' views, dispatches touches through hit testing and gesture
// arbitration, and keeps the first responder.
class Window : public View {
 public:
  explicit Window(const Rect& frame);
  ~Window() override;

  const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
  void setRootViewController(std::shared_ptr<ViewController> controller);
  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  double windowLevel() const { return level_; }
  void setWindowLevel(double level) { level_ = level; }

  Responder* firstResponder() const { return firstResponder_.get(); }
  void setFirstResponder(Responder* responder) { firstResponder_.reset(responder); }

  // Delivers one touch event: touches not mentioned that are still down are stationary.
  void sendTouches(const std::vector<TouchInput>& inputs);
  // Ends every touch in progress (a host losing focus, or a test's clean-up).
  void cancelAllTouches();
  bool hasActiveTouches() const { return !touches_.empty(); }

  // The controller that decides status bar and orientation: the top presented controller, or
  // the root, each asked through its childViewControllerForStatusBar* chain.
  ViewController* topmostController() const;
  // The controller whose answers decide the interface orientation: the root, or the top
  // controller presented full screen over it (one being dismissed no longer counts).
  ViewController* orientationController() const;
  // Turns the interface into what the orientation controller allows, following the device
  // where it may (see ViewController::attemptRotationToDeviceOrientation). Only the key
  // window (or the only window) decides.
  void updateInterfaceOrientation();
  // Turns the interface to `orientation`: the screen's bounds, every window that covered the
  // screen, viewWillTransitionToSize to the controllers in them, then their layout.
  static void rotateInterface(InterfaceOrientation orientation);

  // A key that the screen on top may use itself (kKeySpace, kKeyEscape): the topmost
  // controller's keyCommand gets it, unless the first responder takes text (a field being
  // edited keeps the key: Space is typed there). Answers whether a controller got it.
  bool sendKeyCommand(const std::string& key);

  GestureArena& gestureArena() { return arena_; }
  Responder* nextResponder() const override;

 private:
  std::shared_ptr<ViewController> root_;
  Weak<Responder> firstResponder_;
  double level_ = 0;
  GestureArena arena_;
  std::map<int, std::unique_ptr<Touch>> touches_;
  // For tap counting: where and when the last touch ended.
  Point lastTapLocation_;
  double lastTapTime_ = -1e9;
  int lastTapCount_ = 0;
};

}  // namespace kit
