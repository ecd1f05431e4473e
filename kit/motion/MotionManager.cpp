#include "kit/motion/MotionManager.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/Log.h"
#include "kit/core/LookInput.h"
#include "kit/core/OperationQueue.h"
#include "kit/core/Settings.h"
#include "kit/motion/DesktopMotionSource.h"
#include "kit/motion/ReplayMotionSource.h"
#include "kit/motion/SyntheticMotionSource.h"

namespace kit {

namespace {

constexpr int kSensorCount = 3;
constexpr double kShortestInterval = 0.001;
// A reading counts as due this close before the clock's time (the update grid is summed in
// floating point).
constexpr double kDueSlack = 1e-9;
// On a real clock the readings of a stall longer than this (a suspended process) are skipped
// rather than delivered in a burst; the phone does not replay them either.
constexpr double kLongestCatchUp = 0.5;
// How often the sensor thread looks at a manual clock, which tells nobody when it moves.
constexpr double kManualClockPoll = 0.001;

const char* const kMotionSourceSetting = "motion.source";

// One started sensor: its queue and handler. A restart or a stop retires the feed, and
// operations of a retired feed that are still queued do nothing when they run.
struct Feed {
  std::shared_ptr<OperationQueue> queue;
  std::function<void(const MotionVector&, double)> deliver;
  std::mutex mutex;
  std::condition_variable finished;
  bool active = true;
  int running = 0;
};

// The feed whose handler the current thread is running (stop from inside a handler must not
// wait for itself).
thread_local const Feed* tRunningFeed = nullptr;

void retire(const std::shared_ptr<Feed>& feed) {
  std::unique_lock lock(feed->mutex);
  feed->active = false;
  int own = tRunningFeed == feed.get() ? 1 : 0;
  feed->finished.wait(lock, [&] { return feed->running <= own; });
}

std::function<void()> deliveryOf(const std::shared_ptr<Feed>& feed, MotionVector value,
                                 double time) {
  return [feed, value, time] {
    {
      std::lock_guard lock(feed->mutex);
      if (!feed->active) return;
      ++feed->running;
    }
    const Feed* outer = tRunningFeed;
    tRunningFeed = feed.get();
    feed->deliver(value, time);
    tRunningFeed = outer;
    {
      std::lock_guard lock(feed->mutex);
      --feed->running;
    }
    feed->finished.notify_all();
  };
}

double validInterval(double seconds) {
  return seconds >= kShortestInterval ? seconds : kShortestInterval;  // NaN too
}

std::mutex& defaultsMutex() {
  static std::mutex m;
  return m;
}
MotionManager::SourceFactory& defaultFactory() {
  static MotionManager::SourceFactory factory;
  return factory;
}

}  // namespace

struct MotionManager::Impl {
  struct Sensor {
    double interval = kDefaultUpdateInterval;
    std::shared_ptr<Feed> feed;
    MotionSource::Schedule schedule;
    double next = MotionSource::kNever;
  };

  std::shared_ptr<MotionSource> source;
  std::shared_ptr<Clock> ownClock;  // null: kit::clock()
  mutable std::mutex mutex;
  std::condition_variable wake;
  Sensor sensors[kSensorCount];
  bool begun = false;
  bool quitting = false;
  std::thread thread;

  const Clock& clock() const { return ownClock ? *ownClock : kit::clock(); }

  bool anyActive() const {
    return std::any_of(std::begin(sensors), std::end(sensors),
                       [](const Sensor& s) { return s.feed != nullptr; });
  }

  // Starts the sensor's update grid again at `from`, keeping the time of its last reading.
  void reschedule(int index, double from) {
    Sensor& s = sensors[index];
    s.schedule.start = from;
    s.schedule.interval = s.interval;
    s.schedule.delivered = 0;
    s.next = source->nextTime(MotionSensor(index), s.schedule);
  }

  // Queues, in time order, every reading due now (the accelerometer first among readings of the
  // same time). Called with `mutex` held.
  void produceDue() {
    const Clock& c = clock();
    double now = c.now();
    if (!c.isManual()) {
      for (int i = 0; i < kSensorCount; ++i)
        if (sensors[i].feed && now - sensors[i].next > kLongestCatchUp) reschedule(i, now);
    }
    for (;;) {
      int best = -1;
      double bestTime = MotionSource::kNever;
      for (int i = 0; i < kSensorCount; ++i) {
        const Sensor& s = sensors[i];
        if (s.feed && s.next <= now + kDueSlack && s.next < bestTime) {
          best = i;
          bestTime = s.next;
        }
      }
      if (best < 0) return;
      Sensor& s = sensors[best];
      MotionVector value = source->read(MotionSensor(best), bestTime);
      s.feed->queue->addOperation(deliveryOf(s.feed, value, bestTime));
      ++s.schedule.delivered;
      s.schedule.last = bestTime;
      s.next = source->nextTime(MotionSensor(best), s.schedule);
    }
  }

  void loop() {
    std::unique_lock lock(mutex);
    while (!quitting) {
      produceDue();
      if (!anyActive()) {
        wake.wait(lock);
        continue;
      }
      double wait = kManualClockPoll;
      if (!clock().isManual()) {
        double next = MotionSource::kNever;
        for (const Sensor& s : sensors)
          if (s.feed) next = std::min(next, s.next);
        wait = std::clamp(next - clock().now(), 0.0, 0.1);
      }
      wake.wait_for(lock, std::chrono::duration<double>(wait));
    }
  }

  void start(int index, std::shared_ptr<OperationQueue> queue,
             std::function<void(const MotionVector&, double)> deliver) {
    if (!queue || !deliver || !source->hasSensor(MotionSensor(index))) return;
    auto feed = std::make_shared<Feed>();
    feed->queue = std::move(queue);
    feed->deliver = std::move(deliver);
    std::shared_ptr<Feed> old;
    {
      std::lock_guard lock(mutex);
      if (quitting) return;
      old = std::exchange(sensors[index].feed, feed);
      if (!old) {
        double now = clock().now();
        if (!begun) {
          source->begin(now);
          begun = true;
        }
        sensors[index].schedule.last = -std::numeric_limits<double>::infinity();
        reschedule(index, now);
      }
      if (!thread.joinable()) thread = std::thread([this] { loop(); });
    }
    wake.notify_all();
    if (old) retire(old);
  }

  void stop(int index) {
    std::shared_ptr<Feed> old;
    {
      std::lock_guard lock(mutex);
      old = std::move(sensors[index].feed);
      sensors[index].next = MotionSource::kNever;
    }
    if (old) retire(old);
  }

  bool isActive(int index) const {
    std::lock_guard lock(mutex);
    return sensors[index].feed != nullptr;
  }

  void setInterval(int index, double seconds) {
    std::lock_guard lock(mutex);
    Sensor& s = sensors[index];
    s.interval = validInterval(seconds);
    if (s.feed) reschedule(index, std::max(s.schedule.start, s.schedule.last));
    wake.notify_all();
  }

  double interval(int index) const {
    std::lock_guard lock(mutex);
    return sensors[index].interval;
  }

  bool deliverDue(double timeout) {
    std::vector<std::shared_ptr<OperationQueue>> queues;
    {
      std::lock_guard lock(mutex);
      produceDue();
      for (const Sensor& s : sensors)
        if (s.feed && std::find(queues.begin(), queues.end(), s.feed->queue) == queues.end())
          queues.push_back(s.feed->queue);
    }
    // A marker behind the readings on each queue: once it ran, so did they. It also counts as
    // done when the queue drops it (cancelled, or the queue went away): its closure signals
    // when it is destroyed, whichever way that happens.
    struct Marker {
      std::mutex mutex;
      std::condition_variable cv;
      bool done = false;
    };
    struct Signal {
      explicit Signal(std::shared_ptr<Marker> m) : marker(std::move(m)) {}
      Signal(const Signal&) = delete;
      std::shared_ptr<Marker> marker;
      ~Signal() {
        {
          std::lock_guard lock(marker->mutex);
          marker->done = true;
        }
        marker->cv.notify_all();
      }
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    for (const auto& queue : queues) {
      auto marker = std::make_shared<Marker>();
      queue->addOperation([signal = std::make_shared<Signal>(marker)] {});
      std::unique_lock lock(marker->mutex);
      if (!marker->cv.wait_until(lock, deadline, [&] { return marker->done; })) return false;
    }
    return true;
  }

  // Every manager alive, for deliverAllDue.
  static std::mutex& registryMutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::weak_ptr<Impl>>& registry() {
    static std::vector<std::weak_ptr<Impl>> managers;
    return managers;
  }

  void shutDown() {
    for (int i = 0; i < kSensorCount; ++i) stop(i);
    {
      std::lock_guard lock(mutex);
      quitting = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
  }
};

MotionManager::MotionManager(std::shared_ptr<MotionSource> source, std::shared_ptr<Clock> clock)
    : impl_(std::make_shared<Impl>()) {
  impl_->source = source ? std::move(source) : makeDefaultSource();
  impl_->ownClock = std::move(clock);
  std::lock_guard lock(Impl::registryMutex());
  auto& managers = Impl::registry();
  std::erase_if(managers, [](const auto& m) { return m.expired(); });
  managers.push_back(impl_);
}

MotionManager::~MotionManager() {
  impl_->shutDown();
}

bool MotionManager::isAccelerometerAvailable() const {
  return impl_->source->hasSensor(MotionSensor::Accelerometer);
}
bool MotionManager::isGyroAvailable() const {
  return impl_->source->hasSensor(MotionSensor::Gyroscope);
}
bool MotionManager::isMagnetometerAvailable() const {
  return impl_->source->hasSensor(MotionSensor::Magnetometer);
}

void MotionManager::setAccelerometerUpdateInterval(double seconds) {
  impl_->setInterval(0, seconds);
}
void MotionManager::setGyroUpdateInterval(double seconds) {
  impl_->setInterval(1, seconds);
}
void MotionManager::setMagnetometerUpdateInterval(double seconds) {
  impl_->setInterval(2, seconds);
}
double MotionManager::accelerometerUpdateInterval() const {
  return impl_->interval(0);
}
double MotionManager::gyroUpdateInterval() const {
  return impl_->interval(1);
}
double MotionManager::magnetometerUpdateInterval() const {
  return impl_->interval(2);
}

void MotionManager::startAccelerometerUpdates(std::shared_ptr<OperationQueue> queue,
                                              AccelerometerHandler handler) {
  if (!handler) return;
  impl_->start(0, std::move(queue),
               [handler = std::move(handler)](const MotionVector& v, double t) {
                 auto data = std::make_shared<AccelerometerData>();
                 data->acceleration = {v.x, v.y, v.z};
                 data->timestamp = t;
                 handler(std::move(data), nullptr);
               });
}

void MotionManager::startGyroUpdates(std::shared_ptr<OperationQueue> queue, GyroHandler handler) {
  if (!handler) return;
  impl_->start(1, std::move(queue),
               [handler = std::move(handler)](const MotionVector& v, double t) {
                 auto data = std::make_shared<GyroData>();
                 data->rotationRate = {v.x, v.y, v.z};
                 data->timestamp = t;
                 handler(std::move(data), nullptr);
               });
}

void MotionManager::startMagnetometerUpdates(std::shared_ptr<OperationQueue> queue,
                                             MagnetometerHandler handler) {
  if (!handler) return;
  impl_->start(2, std::move(queue),
               [handler = std::move(handler)](const MotionVector& v, double t) {
                 auto data = std::make_shared<MagnetometerData>();
                 data->magneticField = {v.x, v.y, v.z};
                 data->timestamp = t;
                 handler(std::move(data), nullptr);
               });
}

bool MotionManager::isAccelerometerActive() const {
  return impl_->isActive(0);
}
bool MotionManager::isGyroActive() const {
  return impl_->isActive(1);
}
bool MotionManager::isMagnetometerActive() const {
  return impl_->isActive(2);
}
void MotionManager::stopAccelerometerUpdates() {
  impl_->stop(0);
}
void MotionManager::stopGyroUpdates() {
  impl_->stop(1);
}
void MotionManager::stopMagnetometerUpdates() {
  impl_->stop(2);
}

const std::shared_ptr<MotionSource>& MotionManager::source() const {
  return impl_->source;
}

bool MotionManager::deliverDue(double timeout) {
  return impl_->deliverDue(timeout);
}

bool MotionManager::deliverAllDue(double timeout) {
  std::vector<std::shared_ptr<Impl>> managers;
  {
    std::lock_guard lock(Impl::registryMutex());
    for (const auto& weak : Impl::registry())
      if (auto m = weak.lock()) managers.push_back(std::move(m));
  }
  bool all = true;
  for (const auto& m : managers) all = m->deliverDue(timeout) && all;
  return all;
}

void MotionManager::setDefaultSourceFactory(SourceFactory factory) {
  std::lock_guard lock(defaultsMutex());
  defaultFactory() = std::move(factory);
}

std::shared_ptr<MotionSource> MotionManager::makeDefaultSource() {
  SourceFactory factory;
  {
    std::lock_guard lock(defaultsMutex());
    factory = defaultFactory();
  }
  if (factory)
    if (auto source = factory()) return source;

  if (auto setting = Settings::shared().value(kMotionSourceSetting); setting && !setting->empty()) {
    const std::string replay = "replay:";
    if (*setting == "still") return std::make_shared<StillMotionSource>();
    if (*setting == "desktop") return std::make_shared<DesktopMotionSource>();
    if (setting->starts_with(replay)) {
      Error error;
      if (auto source = ReplayMotionSource::fromFile(setting->substr(replay.size()), &error))
        return source;
      log(LogLevel::Warn, "motion: cannot replay %s (%s); the phone is held still",
          setting->substr(replay.size()).c_str(), error.message.c_str());
      return std::make_shared<StillMotionSource>();
    }
    log(LogLevel::Warn, "motion: unknown source \"%s\" (still, desktop or replay:<file>)",
        setting->c_str());
  }
  if (LookInput::shared().isAttached()) return std::make_shared<DesktopMotionSource>();
  return std::make_shared<StillMotionSource>();
}

}  // namespace kit
