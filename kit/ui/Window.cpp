#include "kit/ui/Window.h"

#include <algorithm>
#include <cmath>

#include "kit/core/Clock.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/ViewController.h"

namespace kit {

Window::Window(const Rect& frame) : View(frame) {
  window_ = this;
  Application::shared().registerWindow(this);
}

Window::~Window() {
  touches_.clear();
  Application::shared().unregisterWindow(this);
  // Subviews must not see a dangling window while the base destructor runs.
  for (auto& sub : subviews_) sub->propagateWindow(nullptr);
  window_ = nullptr;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  if (controller == root_) return;
  bool visible = isKeyWindow() || !isHidden();
  auto old = root_;
  if (old) {
    if (old->appearance_ != ViewController::Appearance::Disappeared) old->beginAppearanceTransition(false, false);
    if (old->view_ && old->view_->superview() == this) old->view_->removeFromSuperview();
    // Whatever the old root presented goes with it.
    for (auto c = old->presented_; c; c = c->presented_)
      if (c->view_) c->view_->removeFromSuperview();
    old->endAppearanceTransition();
  }
  root_ = std::move(controller);
  if (!root_) return;
  updateInterfaceOrientation();
  root_->attachViewTo(this, bounds());
  if (visible) {
    root_->beginAppearanceTransition(true, false);
    root_->view_->layoutIfNeeded();
    root_->endAppearanceTransition();
  }
}

void Window::makeKeyAndVisible() {
  setHidden(false);
  makeKeyWindow();
  updateInterfaceOrientation();
  // A root covered by a full-screen presentation (one it made as it appeared) stays out.
  if (root_ && root_->appearance_ == ViewController::Appearance::Disappeared &&
      orientationController() == root_.get()) {
    if (!root_->view_ || root_->view_->superview() != this) root_->attachViewTo(this, bounds());
    root_->beginAppearanceTransition(true, false);
    root_->view_->layoutIfNeeded();
    root_->endAppearanceTransition();
  }
}

void Window::makeKeyWindow() { Application::shared().setKeyWindow(this); }

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

ViewController* Window::topmostController() const {
  ViewController* vc = root_.get();
  while (vc && vc->presentedViewController() && !vc->presentedViewController()->isBeingDismissed())
    vc = vc->presentedViewController();
  return vc;
}

ViewController* Window::orientationController() const {
  ViewController* vc = root_.get();
  if (!vc) return nullptr;
  for (ViewController* p = vc->presentedViewController(); p && !p->isBeingDismissed(); p = p->presentedViewController())
    if (p->modalPresentationStyle() == ModalPresentationStyle::FullScreen) vc = p;
  return vc;
}

bool Window::sendKeyCommand(const std::string& key) {
  if (Responder* r = firstResponder(); r && r->canBecomeFirstResponder()) return false;
  ViewController* top = topmostController();
  if (!top) return false;
  auto keep = top->shared_from_this();
  top->keyCommand(key);
  return true;
}

void Window::updateInterfaceOrientation() {
  Application& app = Application::shared();
  if (app.keyWindow() ? app.keyWindow() != this : (app.windows().empty() || app.windows().front() != this)) return;
  ViewController* top = orientationController();
  if (!top) return;
  unsigned mask = top->supportedInterfaceOrientations();
  if (mask == 0) return;  // allows nothing: the interface stays as it is
  InterfaceOrientation current = Screen::main().interfaceOrientation();
  InterfaceOrientation device = interfaceOrientationFor(Device::current().orientation());
  InterfaceOrientation target = current;
  if ((mask & maskOf(device)) && top->shouldAutorotate()) {
    target = device;
  } else if (!(mask & maskOf(current))) {
    // Forced out of the current orientation: where the controller prefers to be shown, else
    // how the device is held, else the first it allows.
    InterfaceOrientation preferred = top->preferredInterfaceOrientationForPresentation();
    if (mask & maskOf(preferred)) {
      target = preferred;
    } else if (mask & maskOf(device)) {
      target = device;
    } else {
      for (auto o : {InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeRight,
                     InterfaceOrientation::LandscapeLeft, InterfaceOrientation::PortraitUpsideDown})
        if (mask & maskOf(o)) {
          target = o;
          break;
        }
    }
  }
  rotateInterface(target);
}

void Window::rotateInterface(InterfaceOrientation orientation) {
  Screen& screen = Screen::main();
  if (orientation == InterfaceOrientation::Unknown || orientation == screen.interfaceOrientation()) return;
  Size before = screen.bounds().size;
  screen.setInterfaceOrientation(orientation);
  Rect bounds = screen.bounds();

  // The windows that covered the screen turn with it, and the controllers whose views are in
  // them hear of it first (the root unless covered, and what is presented over it).
  std::vector<std::shared_ptr<View>> windows;
  std::vector<std::shared_ptr<ViewController>> told;
  for (Window* w : Application::shared().windows()) {
    if (!(w->frame().size == before)) continue;
    windows.push_back(w->shared_from_this());
    for (ViewController* vc = w->root_.get(); vc; vc = vc->presentedViewController()) {
      if (vc->isBeingDismissed()) break;
      if (vc->view_ && vc->view_->window() == w) told.push_back(vc->shared_from_this());
      if (vc->presentedViewController() == vc) break;
    }
  }
  TransitionCoordinator coordinator;
  for (auto& vc : told) vc->viewWillTransitionToSize(bounds.size, coordinator);
  // A rotation is not animated, also when it starts inside an animation block.
  View::performWithoutAnimation([&] {
    for (auto& w : windows) {
      w->setFrame(bounds);
      w->layoutIfNeeded();
    }
  });
  Keyboard::shared().interfaceDidRotate();
  coordinator.finish();
}

Responder* Window::nextResponder() const { return nullptr; }

void Window::sendTouches(const std::vector<TouchInput>& inputs) {
  if (Application::shared().isIgnoringInteractionEvents()) {
    bool beganOnly = std::all_of(inputs.begin(), inputs.end(), [](auto& i) { return i.phase == TouchPhase::Began; });
    if (beganOnly) return;
  }
  auto self = shared_from_this();
  double now = clock().now();
  Event event;
  event.timestamp_ = now;
  std::vector<Touch*> began;

  for (auto& t : touches_) t.second->phase_ = TouchPhase::Stationary;
  for (const TouchInput& in : inputs) {
    auto it = touches_.find(in.id);
    if (in.phase == TouchPhase::Began) {
      if (it != touches_.end()) continue;  // already down
      auto touch = std::make_unique<Touch>();
      touch->id_ = in.id;
      touch->wheel_ = in.wheel;
      // The wheel's drag only scrolls: the views (a control, a list's row) never see it, so
      // that it presses, selects and taps nothing; only the scroll views' pans take it.
      touch->deliveredToView_ = !in.wheel;
      touch->phase_ = TouchPhase::Began;
      touch->timestamp_ = now;
      touch->window_ = this;
      touch->location_ = touch->previous_ = in.location;
      // Taps close in time and place count up (double taps).
      bool repeat = now - lastTapTime_ <= 0.35 && std::hypot(in.location.x - lastTapLocation_.x,
                                                               in.location.y - lastTapLocation_.y) <= 45;
      touch->tapCount_ = repeat ? lastTapCount_ + 1 : 1;
      View* hit = hitTest(in.location, &event);
      touch->view_.reset(hit);
      touch->recognizers_ = arena_.collect(hit, touch.get());
      // A view that takes one touch at a time does not see a second finger.
      if (hit && !hit->isMultipleTouchEnabled()) {
        for (auto& [id, other] : touches_)
          if (other->view() == hit && other->deliveredToView_) touch->deliveredToView_ = false;
      }
      began.push_back(touch.get());
      touches_[in.id] = std::move(touch);
    } else {
      if (it == touches_.end()) continue;
      Touch* t = it->second.get();
      t->previous_ = t->location_;
      t->location_ = in.location;
      t->timestamp_ = now;
      t->phase_ = in.phase;
    }
  }
  for (auto& [id, t] : touches_) event.touches_.push_back(t.get());
  if (event.touches_.empty()) return;

  arena_.deliver(event);

  // Views see the touches the recognisers did not take, grouped by view and phase.
  std::map<View*, TouchSet> bySet[4];
  for (Touch* t : event.touches_) {
    if (!t->deliveredToView_ || !t->view()) continue;
    int phase = t->phase_ == TouchPhase::Began ? 0 : t->phase_ == TouchPhase::Moved ? 1
              : t->phase_ == TouchPhase::Ended ? 2 : t->phase_ == TouchPhase::Cancelled ? 3 : -1;
    if (phase >= 0) bySet[phase][t->view()].insert(t);
  }
  for (int phase = 0; phase < 4; ++phase) {
    for (auto& [view, set] : bySet[phase]) {
      // The view may have gone while an earlier view handled its touches.
      bool alive = std::any_of(set.begin(), set.end(),
                               [&, view = view](Touch* t) { return t->view() == view; });
      if (!alive) continue;
      switch (phase) {
        case 0: view->touchesBegan(set, &event); break;
        case 1: view->touchesMoved(set, &event); break;
        case 2: view->touchesEnded(set, &event); break;
        case 3: view->touchesCancelled(set, &event); break;
      }
    }
  }

  for (auto it = touches_.begin(); it != touches_.end();) {
    Touch* t = it->second.get();
    if (t->phase_ == TouchPhase::Ended || t->phase_ == TouchPhase::Cancelled) {
      if (t->phase_ == TouchPhase::Ended && !t->wheel_) {  // a wheel is no tap to count on
        lastTapTime_ = now;
        lastTapLocation_ = t->location_;
        lastTapCount_ = t->tapCount_;
      }
      it = touches_.erase(it);
    } else {
      ++it;
    }
  }
  arena_.cleanup();
}

void Window::cancelAllTouches() {
  if (touches_.empty()) return;
  std::vector<TouchInput> inputs;
  for (auto& [id, t] : touches_) inputs.push_back({id, TouchPhase::Cancelled, t->location_});
  sendTouches(inputs);
}

}  // namespace kit
