#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/core/Object.h"
#include "kit/ui/Touch.h"

namespace kit {

class Window;

enum class ApplicationState { Active, Inactive, Background };

// Posted through kit::NotificationCenter (object: the Application) on the main thread, right
// after the delegate's matching callback, for objects that follow the application's life
// without being its delegate.
inline constexpr const char* kApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillTerminateNotification =
    "UIApplicationWillTerminateNotification";

// The application's delegate (the platform's UIApplicationDelegate); every callback has an
// empty default.
class ApplicationDelegate : public Object {
 public:
  using LaunchOptions = std::map<std::string, std::any>;
  virtual bool didFinishLaunching(const LaunchOptions&) { return true; }
  virtual void didBecomeActive() {}
  virtual void willResignActive() {}
  virtual void didEnterBackground() {}
  virtual void willEnterForeground() {}
  virtual void willTerminate() {}
  virtual void didReceiveMemoryWarning() {}
  // A URL handed to the application by another app; answers whether it was handled.
  virtual bool openURL(const std::string& url, const std::string& sourceApplication) {
    (void)url, (void)sourceApplication;
    return false;
  }
  // The push service's device token (raw bytes), or why there is none.
  virtual void didRegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken) {
    (void)deviceToken;
  }
  virtual void didFailToRegisterForRemoteNotifications(const std::string& error) { (void)error; }
  // A remote notification's payload (a JSON object; null when there is none). The application
  // is inactive during the call when the user opened the notification, active when it arrived
  // while the app was in front.
  virtual void didReceiveRemoteNotification(const nlohmann::json& userInfo) { (void)userInfo; }
  // The window whose contents the host shows (the platform's delegate.window).
  virtual std::shared_ptr<Window> window() const { return nullptr; }
};

// The running application (the platform's UIApplication): its delegate, windows, state and a
// few process-wide switches.
class Application {
 public:
  static Application& shared();

  void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
  ApplicationDelegate* delegate() const { return delegate_.get(); }

  // Windows in creation order (the platform's windows array); the key window receives keys.
  const std::vector<Window*>& windows() const { return windows_; }
  Window* keyWindow() const { return keyWindow_; }
  void setKeyWindow(Window* window) { keyWindow_ = window; }

  ApplicationState applicationState() const { return state_; }
  // Moves the application between states and calls the delegate like the platform does.
  void setApplicationState(ApplicationState state);
  // The process is about to end: the delegate's willTerminate, then the notification.
  void terminate();

  bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
  void setNetworkActivityIndicatorVisible(bool v) { networkActivity_ = v; }
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
  // While disabled the screen does not dim or lock (the desktop host keeps the screen saver
  // off).
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool v) { idleTimerDisabled_ = v; }

  // Remote-control events (a headset's buttons; on the desktop the media keys and their
  // stand-ins) reach the app only between begin and end; a second begin is no deeper.
  void beginReceivingRemoteControlEvents() { receivingRemote_ = true; }
  void endReceivingRemoteControlEvents() { receivingRemote_ = false; }
  bool isReceivingRemoteControlEvents() const { return receivingRemote_; }
  // Delivers a remote control's button to the topmost controller of the key window (else of
  // the first window) through remoteControlReceivedWithEvent. False, delivering nothing, while
  // the app does not receive them or no controller is on screen.
  bool sendRemoteControlEvent(EventSubtype subtype);
  int applicationIconBadgeNumber() const { return badge_; }
  void setApplicationIconBadgeNumber(int n) { badge_ = n; }

  // Opening addresses outside the app (openURL / canOpenURL) is kit::URLOpener's, in
  // kit/services.

  // Ignored while interactions are blocked (an animation that must not be interrupted).
  void beginIgnoringInteractionEvents() { ++ignoring_; }
  void endIgnoringInteractionEvents() { if (ignoring_ > 0) --ignoring_; }
  bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }

  // Between tests: forget delegate, windows' registration, switches; the device and the
  // interface back in portrait.
  void reset();

 private:
  friend class Window;
  void registerWindow(Window* w);
  void unregisterWindow(Window* w);
  std::shared_ptr<ApplicationDelegate> delegate_;
  std::vector<Window*> windows_;
  Window* keyWindow_ = nullptr;
  ApplicationState state_ = ApplicationState::Active;
  bool networkActivity_ = false;
  bool statusBarHidden_ = false;
  bool idleTimerDisabled_ = false;
  bool receivingRemote_ = false;
  int badge_ = 0;
  int ignoring_ = 0;
};

}  // namespace kit
