#include "kit/ui/Application.h"

#include <algorithm>

#include "kit/ui/Window.h"

namespace kit {

Application& Application::shared() {
  static Application* app = new Application();
  return *app;
}

void Application::registerWindow(Window* w) { windows_.push_back(w); }

void Application::unregisterWindow(Window* w) {
  std::erase(windows_, w);
  if (keyWindow_ == w) keyWindow_ = nullptr;
}

void Application::setApplicationState(ApplicationState state) {
  if (state == state_) return;
  ApplicationState old = state_;
  state_ = state;
  auto* d = delegate_.get();
  if (!d) return;
  if (old == ApplicationState::Active) d->willResignActive();
  if (state == ApplicationState::Background) d->didEnterBackground();
  if (old == ApplicationState::Background) d->willEnterForeground();
  if (state == ApplicationState::Active) d->didBecomeActive();
}

bool Application::openURL(const std::string& url) {
  opened_.push_back(url);
  return opener_ ? opener_(url) : false;
}

bool Application::canOpenURL(const std::string& url) const {
  auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  return scheme == "http" || scheme == "https" || (opener_ != nullptr);
}

void Application::reset() {
  delegate_.reset();
  keyWindow_ = nullptr;
  state_ = ApplicationState::Active;
  networkActivity_ = statusBarHidden_ = idleTimerDisabled_ = false;
  badge_ = 0;
  ignoring_ = 0;
  opener_ = nullptr;
  opened_.clear();
}

}  // namespace kit
