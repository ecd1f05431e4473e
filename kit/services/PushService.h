#pragma once

// The push-notification client. The app starts it at launch with its key, registers its
// notification categories, hands it the device token and every received payload, and sends a
// click report for payloads that arrive while it is active. The process has one current
// client; tests install a recording double with setCurrent(). The default is LocalPushService,
// a desktop stand-in (below).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/ui/Application.h"

namespace kit {

// An action button of a notification (the platform's user-notification action).
struct NotificationAction {
  enum class ActivationMode { Foreground, Background };
  std::string identifier;
  std::string title;
  ActivationMode activationMode = ActivationMode::Foreground;
  bool authenticationRequired = false;
  bool destructive = false;
  bool operator==(const NotificationAction&) const = default;
};

// A named group of actions shown with the notifications that carry its identifier, for the
// default action context (the full set of buttons).
struct NotificationCategory {
  std::string identifier;
  std::vector<NotificationAction> actions;
  bool operator==(const NotificationCategory&) const = default;
};

class PushService {
 public:
  virtual ~PushService() = default;

  // The current client: the one installed last, else the process's LocalPushService.
  static std::shared_ptr<PushService> current();
  // Installs `service`; null goes back to the default stand-in.
  static void setCurrent(std::shared_ptr<PushService> service);

  // Starts the client with the key the service issued (a secret: never logged) and the
  // options the app was launched with.
  virtual void start(const std::string& appKey,
                     const ApplicationDelegate::LaunchOptions& launchOptions) = 0;
  // Asks for remote notifications with these categories; the device token arrives later at
  // the application delegate's didRegisterForRemoteNotifications.
  virtual void registerForRemoteNotifications(
      const std::vector<NotificationCategory>& categories) = 0;
  // The token the delegate received (raw bytes).
  virtual void registerDeviceToken(const std::vector<uint8_t>& deviceToken) = 0;
  // Whether the client shows its own alert for payloads received while the app is active.
  virtual void setAutoAlert(bool enabled) = 0;
  // A payload the delegate received (a JSON object; null when there was none).
  virtual void didReceiveRemoteNotification(const nlohmann::json& userInfo) = 0;
  // Tells the service that the user saw this payload.
  virtual void sendClickReport(const nlohmann::json& userInfo) = 0;
  // The client's own console logging.
  virtual void setLogEnabled(bool enabled) = 0;
};

// The desktop stand-in.
// - registerForRemoteNotifications: a made-up 32-byte token (random, one per process) goes to
//   the application delegate's didRegisterForRemoteNotifications on the main queue.
// - Payloads: JSON files named by `--push FILE` (queueLaunchPayloadFile, delivered once the
//   client has started) and *.json files dropped into <AppFolders::library()>/PushInbox/
//   (from start() on: watched through inotify, which the main run loop sleeps on, and looked
//   into at most once a second, a second after the start and then as soon as a file is written
//   there or moved in, a second after anything else is made there; where the system cannot
//   watch it, every second. Read off the main thread, up to 64 files a look (a look that leaves
//   more asks for the next), in name order, each removed once read; a file that is no JSON
//   object, holds more than 64 kB or is no regular file (a link, a pipe, a device) is logged
//   and removed unread). Each one is
//   delivered as a notification the user opened: the application becomes inactive, the
//   delegate's didReceiveRemoteNotification runs, and the application becomes active again.
// - registerDeviceToken, didReceiveRemoteNotification, sendClickReport and the switches are
//   reported through kit::log (the token and the key are never logged).
// Main thread only.
class LocalPushService : public PushService {
 public:
  LocalPushService();
  ~LocalPushService() override;

  // The folder watched for payload files.
  static std::string inboxPath();
  // A payload file to deliver after start() (the command line's `--push FILE`). Any thread.
  static void queueLaunchPayloadFile(const std::string& path);

  void start(const std::string& appKey,
             const ApplicationDelegate::LaunchOptions& launchOptions) override;
  void registerForRemoteNotifications(const std::vector<NotificationCategory>& categories) override;
  void registerDeviceToken(const std::vector<uint8_t>& deviceToken) override;
  void setAutoAlert(bool enabled) override;
  void didReceiveRemoteNotification(const nlohmann::json& userInfo) override;
  void sendClickReport(const nlohmann::json& userInfo) override;
  void setLogEnabled(bool enabled) override;

  // Looks into the inbox now (what the watch asks for), unless a look is already on its way:
  // the files are read and removed on a queue of the service's own, and their payloads are
  // delivered on the main queue (kit::dispatchThenMain: a test waits for them as for a reply).
  // Nothing before start().
  void checkInbox();
  // Delivers `payload` as a notification the user opened (see above).
  static void deliverOpenedNotification(const nlohmann::json& payload);

  const std::vector<NotificationCategory>& categories() const { return categories_; }
  bool isStarted() const { return started_; }

 private:
  // Watches the inbox (again, after it went), or looks into it every second where it cannot.
  void watchInbox();

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<NotificationCategory> categories_;
  bool started_ = false;
};

}  // namespace kit
