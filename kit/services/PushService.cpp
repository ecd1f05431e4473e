#include "kit/services/PushService.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>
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

// The inbox is looked into at most once a second: as soon as a file is put there after a quiet
// second, within the second otherwise.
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

namespace {

// What happened in the inbox that asks for a look, from the system's account of it; a later
// one asks for more.
enum class InboxChange {
  None,
  Made,     // something was made (a file still being written, a link, a pipe, a folder)
  Entered,  // a file was written and closed, or moved in: whole
  Lost,     // the watch ended (the inbox removed or moved) or events were lost
};

// The inbox watched through inotify: one descriptor that the main run loop sleeps on.
class InboxWatch {
 public:
  InboxWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~InboxWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  InboxWatch(const InboxWatch&) = delete;
  InboxWatch& operator=(const InboxWatch&) = delete;

  int descriptor() const { return fd_; }
  // Watches `folder` itself (a link in its place is not followed); false when the system cannot.
  bool watch(const std::string& folder) {
    if (fd_ < 0) return false;
    constexpr uint32_t kEvents = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                 IN_ONLYDIR | IN_DONT_FOLLOW;
    return ::inotify_add_watch(fd_, folder.c_str(), kEvents) >= 0;
  }
  // Reads what the system queued: the strongest change among the events.
  InboxChange drain() {
    alignas(inotify_event) char buffer[4096];
    InboxChange change = InboxChange::None;
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return change;
      for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + event->len);
        InboxChange now = InboxChange::Made;
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW)) now = InboxChange::Lost;
        else if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) now = InboxChange::Entered;
        change = std::max(change, now);
      }
    }
  }

 private:
  int fd_;
};

}  // namespace

struct LocalPushService::Impl {
  // Payload files are read on a queue of their own: a file in the inbox may be anything.
  // Made at start(); joined when the service goes.
  std::unique_ptr<SerialQueue> reader;
  bool checking = false;  // main thread: a look is on its way
  // Cleared when the service goes: a look still on its way then delivers nothing.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

  // The watch, and the main run loop's sleep on it (null, 0: a look every second instead).
  std::unique_ptr<InboxWatch> watch;
  int source = 0;
  bool watchLost = false;  // the inbox went: watched again at the next look
  // The next look: when it is due (+inf: none asked) and its timer.
  double lookAt = std::numeric_limits<double>::infinity();
  double lastLook = -std::numeric_limits<double>::infinity();
  std::shared_ptr<Timer> lookTimer;
  // Without a watch, a look every second.
  std::shared_ptr<Timer> inboxTimer;

  ~Impl() {
    if (source) RunLoop::main().removeFdSource(source);
    if (lookTimer) lookTimer->invalidate();
    if (inboxTimer) inboxTimer->invalidate();
  }

  // Asks for a look no sooner than `at` and no sooner than a second after the last one began.
  void askLook(double at, LocalPushService& service) {
    at = std::max(at, lastLook + kInboxInterval);
    if (at >= lookAt) return;
    lookAt = at;
    if (lookTimer) lookTimer->invalidate();
    lookTimer = Timer::create(at, 0, false, [&service](Timer&) { service.checkInbox(); });
    // In the common modes, so that payloads also arrive while a list scrolls.
    RunLoop::main().addTimer(lookTimer, RunLoopMode::Common);
  }
};

LocalPushService::LocalPushService() : impl_(std::make_unique<Impl>()) {}

LocalPushService::~LocalPushService() {
  impl_->alive->store(false);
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
  impl_->reader = std::make_unique<SerialQueue>("kit.push.inbox");
  watchInbox();
  // The first look a second after the start: what was put there meanwhile arrives with it.
  impl_->lastLook = clock().now();
  impl_->askLook(impl_->lastLook, *this);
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

void LocalPushService::watchInbox() {
  Impl& m = *impl_;
  if (m.source) RunLoop::main().removeFdSource(m.source);
  m.source = 0;
  m.watch = std::make_unique<InboxWatch>();
  m.watchLost = false;
  FileManager::createDirectory(inboxPath());
  if (!m.watch->watch(inboxPath())) {
    m.watch.reset();
    log(LogLevel::Warn, "push: the inbox cannot be watched; it is looked into every second");
    if (!m.inboxTimer) {
      m.inboxTimer = Timer::create(clock().now() + kInboxInterval, kInboxInterval, true,
                                   [this](Timer&) { checkInbox(); });
      RunLoop::main().addTimer(m.inboxTimer, RunLoopMode::Common);
    }
    return;
  }
  if (m.inboxTimer) m.inboxTimer->invalidate();
  m.inboxTimer.reset();
  FdSource source;
  // Not read while a look is asked for: the look sees whatever else comes meanwhile, and a
  // process that fills the inbox without end costs the main thread one read a look.
  source.prepare = [&m](std::vector<FdWatch>& fds) {
    if (m.watch && m.lookAt == std::numeric_limits<double>::infinity() && !m.checking)
      fds.push_back({m.watch->descriptor(), POLLIN, 0});
    return std::numeric_limits<double>::infinity();
  };
  source.dispatch = [this](std::vector<FdWatch>& fds) {
    if (fds.empty() || !(fds[0].revents & POLLIN) || !impl_->watch) return false;
    const InboxChange change = impl_->watch->drain();
    if (change == InboxChange::None) return false;
    if (change == InboxChange::Lost) impl_->watchLost = true;
    // A file still being written is looked at once its writer has had a second.
    const double now = clock().now();
    impl_->askLook(change == InboxChange::Made ? now + kInboxInterval : now, *this);
    return true;
  };
  m.source = RunLoop::main().addFdSource(std::move(source));
}

void LocalPushService::checkInbox() {
  if (!impl_->reader || impl_->checking) return;
  impl_->checking = true;
  impl_->lookAt = std::numeric_limits<double>::infinity();
  impl_->lastLook = clock().now();
  if (impl_->lookTimer) impl_->lookTimer->invalidate();
  impl_->lookTimer.reset();
  // What the watch queued until now is for this look.
  if (impl_->watch && impl_->watch->drain() == InboxChange::Lost) impl_->watchLost = true;
  dispatchThenMain(*impl_->reader, [folder = inboxPath(), this,
                                    alive = impl_->alive]() -> std::function<void()> {
    std::vector<json> payloads;
    bool more = false;  // files left for the next look
    if (alive->load() && FileManager::isDirectory(folder)) {
      size_t read = 0;
      for (const auto& name : FileManager::contentsOfDirectory(folder)) {
        if (!isPayloadName(name)) continue;
        if (read++ == kMaxPayloadsPerCheck) {
          more = true;
          break;
        }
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
    return [payloads = std::move(payloads), this, more, alive] {
      if (!alive->load()) return;
      impl_->checking = false;
      if (impl_->watchLost) watchInbox();
      if (more && impl_->watch) impl_->askLook(clock().now(), *this);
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
