#include "kit/core/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "kit/core/Clock.h"
#include "kit/core/MainThread.h"
#include "kit/core/ThreadTrail.h"

namespace kit {

namespace {

// Waits in poll(2) on another thread while the host's wait hook sleeps on the main thread,
// and wakes the host when a descriptor is ready. The descriptors stay with it from one sleep
// to the next: the main thread hands them over again only when they changed or after the
// helper woke the host, so that a sleep that ends (a window event, a timer) costs the helper
// nothing. Once it has woken the host it polls nothing until armed again: a descriptor that
// stays ready until its source reads it does not wake the host twice.
class FdWaiter {
 public:
  FdWaiter() : cancel_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), thread_([this] { loop(); }) {}

  // Has the helper poll `fds` (from now, or on as it does) and wake the host with `wake`.
  void arm(std::vector<pollfd> fds, std::function<void()> wake) {
    std::unique_lock lock(mutex_);
    if (armed_ && sameDescriptors(fds, fds_)) return;
    stopPolling(lock);
    fds_ = std::move(fds);
    wake_ = std::move(wake);
    armed_ = true;
    cv_.notify_all();
  }
  // Has the helper let go of the descriptors (a source went, the host's hooks changed); on
  // return it calls no wake hook it was given.
  void disarm() {
    std::unique_lock lock(mutex_);
    stopPolling(lock);
    cv_.wait(lock, [&] { return !waking_; });
    wake_ = nullptr;
  }

 private:
  static bool sameDescriptors(const std::vector<pollfd>& a, const std::vector<pollfd>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const pollfd& x, const pollfd& y) { return x.fd == y.fd && x.events == y.events; });
  }
  // Ends a poll under way, if any, and leaves the helper unarmed (the lock held on entry and on
  // return): it polls nothing more until armed again.
  void stopPolling(std::unique_lock<std::mutex>& lock) {
    armed_ = false;
    if (!polling_) return;
    uint64_t one = 1;
    if (::write(cancel_, &one, sizeof one) < 0) {
    }
    cv_.wait(lock, [&] { return !polling_; });
    uint64_t count;
    while (::read(cancel_, &count, sizeof count) > 0) {
    }
  }

  void loop() {
    pthread_setname_np(pthread_self(), "kit.fdwait");
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return armed_ && !polling_; });
      polling_ = true;
      auto fds = fds_;
      lock.unlock();
      fds.push_back({cancel_, POLLIN, 0});
      const int ready = ::poll(fds.data(), fds.size(), -1);
      const bool cancelled = fds.back().revents != 0;
      lock.lock();
      polling_ = false;
      std::function<void()> wake;
      if (ready > 0 && !cancelled && armed_) {
        armed_ = false;  // until the main thread has looked at the descriptors
        wake = wake_;
      }
      cv_.notify_all();
      if (wake) {
        waking_ = true;
        lock.unlock();
        wake();
        lock.lock();
        waking_ = false;
        cv_.notify_all();
      }
    }
  }

  int cancel_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<pollfd> fds_;
  std::function<void()> wake_;
  bool armed_ = false;    // it is to poll fds_ (and wake the host when one is ready)
  bool polling_ = false;  // it sits in poll(2)
  bool waking_ = false;   // it calls the wake hook
  std::thread thread_;    // lives as long as the process's loop, which is never destroyed
};

int pollTimeoutMs(double seconds) {
  if (!(seconds > 0)) return 0;
  if (seconds == std::numeric_limits<double>::infinity()) return -1;
  return int(std::min(std::ceil(seconds * 1000), 1e9));
}

}  // namespace

struct RunLoop::Impl {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> tasks;
  std::vector<std::shared_ptr<Timer>> timers;  // main thread only
  std::map<int, std::function<bool()>> sources;
  int nextSource = 1;
  uint64_t nextSeq = 1;
  std::function<void(double)> wait;
  std::function<void()> wake;
  // Descriptor sources (main thread only) and the sleep on them.
  std::map<int, FdSource> fdSources;
  int nextFdSource = 1;
  bool inFdRound = false;
  int wakeFd = -1;       // written by post() while the main thread sleeps in poll
  bool polling = false;  // under mutex
  std::unique_ptr<FdWaiter> waiter;
  // The stall probe (VRV_STALL_MS): seconds the current turn slept, and the longest turn's work.
  double slept = 0;
  double longest = 0;
  double lastReturn = 0;  // when the last turn ended (what the host did since counts too)
};

namespace {

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// VRV_STALL_MS=N: every turn of the main run loop whose work (its sleep left out) took N ms or
// more is printed to standard error, with the longest so far: a probe of how long the main
// thread is held, for measuring by hand. Off (negative) when unset.
double stallThreshold() {
  static const double threshold = [] {
    const char* value = std::getenv("VRV_STALL_MS");
    return value && *value ? std::atof(value) / 1000 : -1.0;
  }();
  return threshold;
}

// Counts the time it lives as sleep of the turn.
class Sleeping {
 public:
  explicit Sleeping(double& slept) : slept_(slept), begun_(stallThreshold() >= 0 ? steadySeconds() : 0) {}
  ~Sleeping() {
    if (stallThreshold() >= 0) slept_ += steadySeconds() - begun_;
  }

 private:
  double& slept_;
  double begun_;
};

}  // namespace

namespace {
// Created during static initialisation, i.e. on the process's main thread.
RunLoop& gMainAtLoad = RunLoop::main();
}  // namespace

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()), thread_(std::this_thread::get_id()) {}

RunLoop& RunLoop::main() {
  static RunLoop* loop = new RunLoop();  // lives for the process; worker threads may post late
  return *loop;
}

bool isMainThread() { return RunLoop::main().isMainThread(); }

void detail::mainThreadViolation(const char* function, const char* file, int line) {
  // Straight to stderr: a log sink may belong to the thread that broke the rule.
  std::fprintf(stderr,
               "kit: %s called off the main thread (%s:%d); views, layers, controls and lists "
               "are main-thread only: hand the change to kit::dispatchMain\n",
               function, file, line);
  std::fflush(stderr);
  std::abort();
}

void RunLoop::post(std::function<void()> task) {
  task = ThreadTrail::carry(std::move(task), "main");
  std::function<void()> wake;
  int wakeFd = -1;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->tasks.push_back(std::move(task));
    wake = impl_->wake;
    if (impl_->polling) wakeFd = impl_->wakeFd;
  }
  impl_->cv.notify_one();
  if (wakeFd >= 0) {
    uint64_t one = 1;
    if (::write(wakeFd, &one, sizeof one) < 0) {
    }
  }
  if (wake) wake();
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, RunLoopMode mode) {
  if (!timer || !timer->valid_) return;
  timer->loop_ = this;
  timer->mode_ = mode;
  timer->seq_ = impl_->nextSeq++;
  if (std::find(impl_->timers.begin(), impl_->timers.end(), timer) == impl_->timers.end())
    impl_->timers.push_back(timer);
}

// A timer counts as due when its date is within this much of now: fire dates and clock
// readings that are the same instant computed two ways (a sum of intervals against a
// multiple of one) may differ in the last bit.
static constexpr double kDueTolerance = 1e-9;

static bool firesIn(RunLoopMode timerMode, bool tracking) {
  if (timerMode == RunLoopMode::Common) return true;
  return tracking ? timerMode == RunLoopMode::Tracking : timerMode == RunLoopMode::Default;
}

double RunLoop::nextTimerDate() const {
  double next = std::numeric_limits<double>::infinity();
  for (auto& t : impl_->timers)
    if (t->valid_ && firesIn(t->mode_, tracking_)) next = std::min(next, t->fireDate_);
  return next;
}

double RunLoop::nextTimerDate(double period) const {
  double next = std::numeric_limits<double>::infinity();
  for (auto& t : impl_->timers)
    if (t->valid_ && t->repeats_ && t->interval_ >= period && firesIn(t->mode_, tracking_))
      next = std::min(next, t->fireDate_);
  return next;
}

size_t RunLoop::timerCount() const {
  return size_t(std::count_if(impl_->timers.begin(), impl_->timers.end(),
                              [](const std::shared_ptr<Timer>& t) { return t->valid_; }));
}

bool RunLoop::isScheduled(const Timer& timer) const {
  if (!timer.valid_) return false;
  return std::any_of(impl_->timers.begin(), impl_->timers.end(),
                     [&](const std::shared_ptr<Timer>& t) { return t.get() == &timer; });
}

int RunLoop::addSource(std::function<bool()> poll) {
  int id = impl_->nextSource++;
  impl_->sources[id] = std::move(poll);
  return id;
}

void RunLoop::removeSource(int id) { impl_->sources.erase(id); }

int RunLoop::addFdSource(FdSource source) {
  int id = impl_->nextFdSource++;
  impl_->fdSources[id] = std::move(source);
  return id;
}

void RunLoop::removeFdSource(int id) {
  if (impl_->fdSources.erase(id) && impl_->waiter) impl_->waiter->disarm();
}

// One round over the descriptor sources: prepare, poll (sleeping up to `wait` seconds when
// positive and nothing is posted), dispatch. Not re-entered from a source's dispatch.
bool RunLoop::fdRound(double wait) {
  Impl& m = *impl_;
  if (m.fdSources.empty() || m.inFdRound) return false;
  m.inFdRound = true;
  std::vector<std::pair<int, FdSource>> sources(m.fdSources.begin(), m.fdSources.end());
  std::vector<std::vector<FdWatch>> sets(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    double limit = sources[i].second.prepare ? sources[i].second.prepare(sets[i]) : 0;
    wait = std::min(wait, std::max(0.0, limit));
  }
  std::vector<pollfd> fds;
  for (auto& set : sets)
    for (auto& w : set) fds.push_back({w.fd, w.events, 0});

  if (wait > 0) {
    std::unique_lock lock(m.mutex);
    if (!m.tasks.empty()) {
      wait = 0;
    } else if (m.wait) {
      // The host sleeps in its own way; a helper waits on the descriptors and wakes it.
      auto hook = m.wait;
      auto wake = m.wake;
      lock.unlock();
      if (!m.waiter) m.waiter = std::make_unique<FdWaiter>();
      m.waiter->arm(fds, wake);
      Sleeping sleeping(m.slept);
      hook(wait);
      wait = 0;  // the revents come from the poll below
    } else {
      if (m.wakeFd < 0) m.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      m.polling = true;
      lock.unlock();
      fds.push_back({m.wakeFd, POLLIN, 0});
      {
        Sleeping sleeping(m.slept);
        ::poll(fds.data(), fds.size(), pollTimeoutMs(wait));
      }
      fds.pop_back();
      lock.lock();
      m.polling = false;
      uint64_t count;
      while (::read(m.wakeFd, &count, sizeof count) > 0) {
      }
    }
  }
  if (wait <= 0) ::poll(fds.data(), fds.size(), 0);

  size_t k = 0;
  for (auto& set : sets)
    for (auto& w : set) w.revents = fds[k++].revents;
  bool didWork = false;
  for (size_t i = 0; i < sources.size(); ++i)
    if (m.fdSources.count(sources[i].first) && sources[i].second.dispatch)
      didWork |= sources[i].second.dispatch(sets[i]);
  m.inFdRound = false;
  return didWork;
}

void RunLoop::setWaitHooks(std::function<void(double)> wait, std::function<void()> wake) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->wait = std::move(wait);
    impl_->wake = std::move(wake);
  }
  // The helper wakes with the hook it was given: it takes the new one at the next sleep.
  if (impl_->waiter) impl_->waiter->disarm();
}

bool RunLoop::runOnce(double maxWait) {
  if (stallThreshold() >= 0 && isMainThread()) {
    // The probe: this turn's work without its sleep, and what the caller (the host: drawing,
    // window events) did since the last turn.
    Impl& m = *impl_;
    const double begun = steadySeconds(), sleptBefore = m.slept;
    const bool didWork = turn(maxWait);
    const double ended = steadySeconds();
    const double busy = (ended - (m.lastReturn > 0 ? m.lastReturn : begun)) - (m.slept - sleptBefore);
    m.lastReturn = ended;
    if (busy >= stallThreshold()) {
      m.longest = std::max(m.longest, busy);
      std::fprintf(stderr, "vrv-stall: the main thread worked %.0f ms in one turn (longest %.0f ms)\n",
                   busy * 1000, m.longest * 1000);
    }
    return didWork;
  }
  return turn(maxWait);
}

bool RunLoop::turn(double maxWait) {
  bool didWork = fdRound(0);

  // Sources (copied: a source may remove itself).
  std::vector<std::function<bool()>> sources;
  for (auto& [id, poll] : impl_->sources) sources.push_back(poll);
  for (auto& poll : sources) didWork |= poll();

  // Posted tasks: only those present at the start of the turn, so a task that posts again
  // does not starve the timers.
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(impl_->mutex);
    tasks.swap(impl_->tasks);
  }
  for (auto& task : tasks) task();
  didWork |= !tasks.empty();

  // Due timers, earliest first.
  double now = clock().now() + kDueTolerance;
  std::vector<std::shared_ptr<Timer>> due;
  for (auto& t : impl_->timers)
    if (t->valid_ && firesIn(t->mode_, tracking_) && t->fireDate_ <= now) due.push_back(t);
  std::sort(due.begin(), due.end(), [](auto& a, auto& b) {
    return a->fireDate_ != b->fireDate_ ? a->fireDate_ < b->fireDate_ : a->seq_ < b->seq_;
  });
  for (auto& t : due) {
    if (!t->valid_ || t->fireDate_ > now) continue;  // invalidated or moved by an earlier timer
    if (t->repeats_) {
      // Missed periods are skipped: the timer fires once and keeps its phase.
      double next = t->fireDate_ + t->interval_;
      if (next <= now) next += std::ceil((now - next) / t->interval_ + 1e-9) * t->interval_;
      if (next <= now) next = now + t->interval_;
      t->fireDate_ = next;
    }
    ++timersFired_;
    t->fire();
    didWork = true;
  }
  std::erase_if(impl_->timers, [](auto& t) { return !t->valid_; });

  if (didWork || maxWait <= 0) return didWork;

  // Nothing ran: sleep until a post, the next timer (real clock) or maxWait.
  double wait = maxWait;
  if (!clock().isManual()) {
    double next = nextTimerDate();
    if (next != std::numeric_limits<double>::infinity()) wait = std::min(wait, std::max(0.0, next - clock().now()));
  }
  if (!impl_->fdSources.empty() && !impl_->inFdRound) return fdRound(wait);
  std::unique_lock lock(impl_->mutex);
  if (!impl_->tasks.empty()) return false;
  if (impl_->wait) {
    auto hook = impl_->wait;
    lock.unlock();
    Sleeping sleeping(impl_->slept);
    hook(wait);
  } else {
    Sleeping sleeping(impl_->slept);
    const auto posted = [&] { return !impl_->tasks.empty(); };
    if (wait == std::numeric_limits<double>::infinity()) impl_->cv.wait(lock, posted);
    else impl_->cv.wait_for(lock, std::chrono::duration<double>(wait), posted);
  }
  return false;
}

bool RunLoop::runUntil(const std::function<bool()>& done, double timeout) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  while (!done()) {
    auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return done();
    runOnce(std::min(left, 0.05));
  }
  return true;
}

void RunLoop::drain() {
  for (int i = 0; i < 10000 && runOnce(0); ++i) {
  }
}

void RunLoop::run() {
  stopped_ = false;
  while (!stopped_) runOnce(0.5);
}

void RunLoop::stop() {
  stopped_ = true;
  post([] {});
}

void RunLoop::reset() {
  // What is dropped is destroyed outside the lock: a task's captures may post again or
  // reach the loop from their destructors.
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(impl_->mutex);
    tasks.swap(impl_->tasks);
  }
  auto timers = std::move(impl_->timers);
  impl_->timers.clear();
  for (auto& t : timers) t->invalidate();  // also drops the blocks, which may hold their timer
  auto sources = std::move(impl_->sources);
  impl_->sources.clear();
  auto fdSources = std::move(impl_->fdSources);
  impl_->fdSources.clear();
  if (impl_->waiter) impl_->waiter->disarm();
  tracking_ = false;
  stopped_ = false;
}

// Timer

// A repeating timer needs a positive period (else it would fire on every turn and starve the
// loop); like the platform, a period of zero or less becomes 0.1 ms.
Timer::Timer(double fireDate, double interval, bool repeats, Block block)
    : fireDate_(fireDate),
      interval_(repeats && !(interval > 0) ? 0.0001 : interval),
      repeats_(repeats),
      block_(std::move(block)) {}

std::shared_ptr<Timer> Timer::create(double fireDate, double interval, bool repeats, Block block) {
  return std::shared_ptr<Timer>(new Timer(fireDate, interval, repeats, std::move(block)));
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Block block) {
  auto t = create(clock().now() + std::max(0.0, interval), interval, repeats, std::move(block));
  RunLoop::main().addTimer(t, RunLoopMode::Default);
  return t;
}

void Timer::fire() {
  if (!valid_) return;
  auto self = shared_from_this();  // the block may drop the last outside reference
  if (!repeats_) valid_ = false;
  if (block_) {
    auto block = block_;
    block(*this);
  }
  if (!valid_) block_ = nullptr;  // break cycles held by the block
}

void Timer::invalidate() {
  valid_ = false;
  block_ = nullptr;
}

void Timer::setFireDate(double date) { fireDate_ = date; }

}  // namespace kit
