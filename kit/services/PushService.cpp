#include "kit/services/PushService.h"

#include <atomic>
#include <mutex>
#include <random>
#include <utility>

#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Error.h"
#include "kit/core/FileManager.h"
#include "kit/core/Json.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"

namespace kit {

namespace {

constexpr double kInboxInterval = 1.0;
constexpr size_t kTokenBytes = 32;

std::mutex gMutex;
std::shared_ptr<PushService> gCurrent;
std::vector<std::string> gLaunchFiles;

// One made-up token per process, as a device keeps its token.
const std::vector<uint8_t>& madeUpToken() {
  static const std::vector<uint8_t> token = [] {
    std::random_device device;
    std::vector<uint8_t> bytes(kTokenBytes);
    for (auto& b : bytes) b = static_cast<uint8_t>(device());
    return bytes;
  }();
  return token;
}

// A push payload is small: the phone's push services refuse one of more than 4 kB. A file
// larger than this bound is nothing a push service sent; reading it whole would put gigabytes
// in memory (another local process can drop any file into the inbox).
constexpr size_t kMaxPayloadBytes = 64 * 1024;
// Payload files read by one check: a folder flooded with files empties over several checks.
constexpr size_t kMaxPayloadsPerCheck = 64;

// The payload in `path`, or nullopt (logged) when the file is unreadable, larger than a
// payload, or no JSON object. `links`: whether a symbolic link in the file's place is read.
std::optional<json> readPayload(const std::string& path, FileManager::Links links) {
  Error error;
  auto text = FileManager::readBoundedText(path, kMaxPayloadBytes, &error, links);
  if (!text) {
    log(LogLevel::Warn, "push: cannot read the payload file %s (%s)", path.c_str(),
        error.message.c_str());
    return std::nullopt;
  }
  auto payload = parseJson(*text);
  if (!payload || !payload->is_object()) {
    log(LogLevel::Warn, "push: %s holds no JSON object; ignored", path.c_str());
    return std::nullopt;
  }
  return payload;
}

bool isPayloadName(const std::string& name) {
  return name.size() > 5 && name[0] != '.' && name.compare(name.size() - 5, 5, ".json") == 0;
}

}  // namespace

std::shared_ptr<PushService> PushService::current() {
  std::lock_guard lock(gMutex);
  if (!gCurrent) gCurrent = std::make_shared<LocalPushService>();
  return gCurrent;
}

void PushService::setCurrent(std::shared_ptr<PushService> service) {
  std::lock_guard lock(gMutex);
  gCurrent = std::move(service);
}

struct LocalPushService::Impl {
  std::shared_ptr<Timer> inboxTimer;
  // Payload files are read on a queue of their own: a file in the inbox may be anything.
  // Made at start(); joined when the service goes.
  std::unique_ptr<SerialQueue> reader;
  bool checking = false;  // main thread: a check is on its way
  // Cleared when the service goes: a check still on its way then delivers nothing.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};

LocalPushService::LocalPushService() : impl_(std::make_unique<Impl>()) {}

LocalPushService::~LocalPushService() {
  impl_->alive->store(false);
  if (impl_->inboxTimer) impl_->inboxTimer->invalidate();
}

std::string LocalPushService::inboxPath() {
  return AppFolders::library() + "/PushInbox";
}

void LocalPushService::queueLaunchPayloadFile(const std::string& path) {
  std::lock_guard lock(gMutex);
  gLaunchFiles.push_back(path);
}

void LocalPushService::start(const std::string& appKey, const ApplicationDelegate::LaunchOptions&) {
  log(LogLevel::Info, "push: started (%s)", appKey.empty() ? "no key" : "key set");
  if (started_) return;
  started_ = true;
  FileManager::createDirectory(inboxPath());
  impl_->reader = std::make_unique<SerialQueue>("kit.push.inbox");
  // A repeating timer in the common modes, so that payloads also arrive while a list scrolls.
  impl_->inboxTimer = Timer::create(clock().now() + kInboxInterval, kInboxInterval, true,
                                    [this](Timer&) { checkInbox(); });
  RunLoop::main().addTimer(impl_->inboxTimer, RunLoopMode::Common);
  std::vector<std::string> files;
  {
    std::lock_guard lock(gMutex);
    files.swap(gLaunchFiles);
  }
  // After the launch has finished, as a notification that launched the app arrives. The
  // user named these files on the command line: a link is followed, and the file stays.
  for (const auto& file : files) {
    dispatchMain([file] {
      if (auto payload = readPayload(file, FileManager::Links::Follow))
        deliverOpenedNotification(*payload);
    });
  }
}

void LocalPushService::registerForRemoteNotifications(
    const std::vector<NotificationCategory>& categories) {
  categories_ = categories;
  log(LogLevel::Info, "push: registered %zu notification categor%s", categories.size(),
      categories.size() == 1 ? "y" : "ies");
  dispatchMain([] {
    if (auto* delegate = Application::shared().delegate()) {
      delegate->didRegisterForRemoteNotifications(madeUpToken());
    }
  });
}

void LocalPushService::registerDeviceToken(const std::vector<uint8_t>& deviceToken) {
  log(LogLevel::Info, "push: device token of %zu bytes registered", deviceToken.size());
}

void LocalPushService::setAutoAlert(bool enabled) {
  log(LogLevel::Info, "push: automatic alert %s", enabled ? "on" : "off");
}

void LocalPushService::didReceiveRemoteNotification(const json& userInfo) {
  log(LogLevel::Info, "push: received a payload (%s)",
      userInfo.is_object() ? "object" : (userInfo.is_null() ? "none" : "not an object"));
}

void LocalPushService::sendClickReport(const json& userInfo) {
  log(LogLevel::Info, "push: click report for a payload with %zu key(s)",
      userInfo.is_object() ? userInfo.size() : size_t{0});
}

void LocalPushService::setLogEnabled(bool enabled) {
  log(LogLevel::Info, "push: client logging %s", enabled ? "on" : "off");
}

void LocalPushService::checkInbox() {
  if (!impl_->reader || impl_->checking) return;
  impl_->checking = true;
  Impl* impl = impl_.get();
  dispatchThenMain(*impl_->reader, [folder = inboxPath(), impl,
                                    alive = impl_->alive]() -> std::function<void()> {
    std::vector<json> payloads;
    if (alive->load() && FileManager::isDirectory(folder)) {
      size_t read = 0;
      for (const auto& name : FileManager::contentsOfDirectory(folder)) {
        if (!isPayloadName(name)) continue;
        if (read++ == kMaxPayloadsPerCheck) break;
        const std::string path = folder + "/" + name;
        // A link is not followed (it may lead out of the inbox, to a device or a pipe).
        auto payload = readPayload(path, FileManager::Links::Refuse);
        // Removed before delivery, also when it could not be read: a payload is delivered
        // at most once, even when a screen that it opens runs the loop, and a file that is no
        // payload is not read again at every check and at the next launch.
        FileManager::removeItem(path);
        if (payload) payloads.push_back(std::move(*payload));
      }
    }
    return [payloads = std::move(payloads), impl, alive] {
      if (!alive->load()) return;
      impl->checking = false;
      for (const auto& payload : payloads) {
        if (!alive->load()) return;
        deliverOpenedNotification(payload);
      }
    };
  });
}

void LocalPushService::deliverOpenedNotification(const json& payload) {
  auto& app = Application::shared();
  auto* delegate = app.delegate();
  if (!delegate) {
    log(LogLevel::Warn, "push: a payload arrived without an application delegate; dropped");
    return;
  }
  // The user tapped the notification: the app is inactive while the delegate hears of it, as
  // it is while a phone brings it to the front.
  app.setApplicationState(ApplicationState::Inactive);
  delegate->didReceiveRemoteNotification(payload);
  app.setApplicationState(ApplicationState::Active);
}

}  // namespace kit
