/*
 * Holds the single application object and turns state changes into delegate callbacks, each
 * followed by its notification. Windows are kept as raw pointers, so each must be unregistered
 * before it dies. Remote-control events go through the key window, or the oldest window, to the
 * controller on top.
 */
#include "kit/ui/Application.h"

#include <algorithm>

#include "kit/core/Clock.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/Device.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace kit {

Application& Application::shared() {
  // Never deleted, so code that runs during static destruction can still reach it.
  static Application* app = new Application();
  return *app;
}

void Application::registerWindow(Window* w) { windows_.push_back(w); }

void Application::unregisterWindow(Window* w) {
  std::erase(windows_, w);
  // Without this the key window pointer would dangle once the window is gone.
  if (keyWindow_ == w) keyWindow_ = nullptr;
}

void Application::setApplicationState(ApplicationState state) {
  if (state == state_) return;
  ApplicationState old = state_;
  // Stored before the callbacks, so one that asks for the state gets the new one.
  state_ = state;
  auto* d = delegate_.get();
  auto& center = NotificationCenter::defaultCenter();
  // Leaving the old state is reported before entering the new: Active to Background gives
  // willResignActive, then didEnterBackground.
  if (old == ApplicationState::Active) {
    if (d) d->willResignActive();
    center.post(kApplicationWillResignActiveNotification, this);
  }
  if (state == ApplicationState::Background) {
    if (d) d->didEnterBackground();
    center.post(kApplicationDidEnterBackgroundNotification, this);
  }
  if (old == ApplicationState::Background) {
    if (d) d->willEnterForeground();
    center.post(kApplicationWillEnterForegroundNotification, this);
  }
  if (state == ApplicationState::Active) {
    if (d) d->didBecomeActive();
    center.post(kApplicationDidBecomeActiveNotification, this);
  }
}

void Application::terminate() {
  if (auto* d = delegate_.get()) d->willTerminate();
  NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification, this);
}

bool Application::sendRemoteControlEvent(EventSubtype subtype) {
  if (!receivingRemote_) return false;
  Window* window = keyWindow_;
  if (!window && !windows_.empty()) window = windows_.front();
  ViewController* top = window ? window->topmostController() : nullptr;
  if (!top) return false;
  // Keeps the controller alive if its handler takes it off screen.
  auto keep = top->shared_from_this();
  top->remoteControlReceivedWithEvent(Event::remoteControl(subtype, clock().now()));
  return true;
}

void Application::reset() {
  delegate_.reset();
  keyWindow_ = nullptr;
  state_ = ApplicationState::Active;
  networkActivity_ = statusBarHidden_ = idleTimerDisabled_ = receivingRemote_ = false;
  badge_ = 0;
  ignoring_ = 0;
  Device::current().reset();
  Screen::main().setInterfaceOrientation(InterfaceOrientation::Portrait);
}

}  // namespace kit
