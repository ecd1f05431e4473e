#include "kit/web/WebEngine.h"

#include <pthread.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <glib-unix.h>
#include <wpe/webkit.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "kit/core/Dispatch.h"
#include "kit/core/LazyLibraries.h"
#include "kit/core/Log.h"
#include "kit/core/SchedulingPriority.h"
#include "kit/web/EngineProcesses.h"
#include "kit/web/EngineProxy.h"
#include "kit/web/EngineTimer.h"
#include "kit/web/WebData.h"

KIT_LAZY_LIBRARIES(wpe);

namespace kit {

namespace {

// What a page may take of the machine. The engine measures each web process's and network
// process's memory every kPollInterval seconds, frees what it can past the conservative and
// strict fractions of its limit, and ends the process past the kill fraction: a page that grows
// without end (a body that inflates to gigabytes) ends there, and the view reports its load as
// failed. That check runs only when the process's main thread is free: a script that allocates
// in a loop is ended by the watch of the engine's processes from the app's side
// (EngineProcesses), which bounds a process's own memory (a web process's to 320 MB: a page
// with a full HD clip playing takes some 250 MB, the sounds and pictures its media player holds
// as it decodes). The
// engine's measure also counts the pages of its libraries that the processes share (some 100 MB
// in a web process): its bound of a web process is higher by that much, so that a long page,
// drawn whole into a view as tall as it, is not ended under the bound of its own memory.
// The engine's own check wakes each process for it, a page that sits idle too: it takes some
// 0.1 ms in a network process, and in a web process, whose measure with the libraries' pages is
// past the conservative fraction even on an idle page, it frees what it can each time (0.4 ms,
// and over 1 ms once a clip has played), several times that on a quiet machine whose cores sleep
// and slow down between wake-ups. It is made every ten seconds: a page growing past its bound is
// ended by the watch (which looks five times a second while a page is busy or grows), and what
// the check frees of an idle page's caches can wait that long.
constexpr unsigned kWebProcessLimitMB = 336;      // ended past 420 MB
constexpr unsigned kNetworkProcessLimitMB = 160;  // ended past 200 MB
constexpr double kConservativeFraction = 0.5;
constexpr double kStrictFraction = 0.75;
constexpr double kKillFraction = 1.25;
constexpr double kPollInterval = 10;

// How long an exit handler waits for the engine's thread to put down what it does, when the
// end of the workers has not had it parked (a task of the engine's that outlives the end's
// grace ends the process there).
constexpr double kParkGrace = 0.2;

WebKitMemoryPressureSettings* memorySettings(unsigned limitMB) {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, limitMB);
  // Each fraction must stay above the one below it and under the one above it: the highest first.
  webkit_memory_pressure_settings_set_kill_threshold(settings, kKillFraction);
  webkit_memory_pressure_settings_set_strict_threshold(settings, kStrictFraction);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, kConservativeFraction);
  webkit_memory_pressure_settings_set_poll_interval(settings, kPollInterval);
  return settings;
}

WebKitWebContext* makeContext() {
  WebKitMemoryPressureSettings* network = memorySettings(kNetworkProcessLimitMB);
  // For the network processes started from now on (none has started yet).
  webkit_website_data_manager_set_memory_pressure_settings(network);
  webkit_memory_pressure_settings_free(network);
  WebKitMemoryPressureSettings* settings = memorySettings(kWebProcessLimitMB);
  // What pages store, in the app's home and bounded (WebData).
  WebKitWebsiteDataManager* manager = WebData::makeManager(&WebEngine::post);
  // All of the engine's traffic goes out through the app's proxy on the loopback interface, which
  // resolves each name itself and connects to no address of the machine but by a loopback
  // spelling (EngineProxy). Where it cannot listen, the engine is pointed at a proxy that does not
  // answer: no page loads rather than pages reaching the machine.
  EngineProxy& proxy = EngineProxy::shared();
  if (!proxy.start()) log(LogLevel::Error, "WebView: the engine's proxy could not listen; no page will load");
  const std::string proxyUri = proxy.uri().empty() ? std::string("http://0.0.0.0:0") : proxy.uri();
  WebKitNetworkProxySettings* proxySettings = webkit_network_proxy_settings_new(proxyUri.c_str(), nullptr);
  webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxySettings);
  webkit_network_proxy_settings_free(proxySettings);
  auto* made = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                               "memory-pressure-settings", settings, nullptr));
  g_object_unref(manager);
  webkit_memory_pressure_settings_free(settings);
  WebData::attach(made);
  return made;
}

// The version of Safari that the engine's series names in its user agent, beside the frozen
// WebKit version 605.1.15. A series with another one needs its own here (the web view tests
// compare the composition with the engine's own).
#if WEBKIT_CHECK_VERSION(2, 38, 0) && !WEBKIT_CHECK_VERSION(2, 40, 0)
constexpr const char* kSafariVersion = "16.0";
#else
#error "the Safari version in this engine series' user agent is not known"
#endif

// The engine's own user agent, composed as the engine composes it: the platform from the
// system's name and machine (uname), then the frozen WebKit version and its series' Safari one.
std::string composeUserAgent() {
  utsname name{};
  std::string platform = "Linux x86_64";
  if (::uname(&name) == 0) platform = std::string(name.sysname) + " " + name.machine;
  return "Mozilla/5.0 (X11; " + platform + ") AppleWebKit/605.1.15 (KHTML, like Gecko) Version/" +
         kSafariVersion + " Safari/605.1.15";
}

struct Engine {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> tasks;
  bool scheduled = false;  // the thread has been told of the tasks queued
  bool glib = false;       // the thread runs GLib's loop: it is told through `wake`
  std::atomic<bool> parkAsked{false};
  std::atomic<bool> parked{false};
  int wake = -1;
  // The tasks posted wait (but the one that parks the thread): the engine is letting go of the
  // web processes it no longer shows (WebEngine::viewClosed). Set on the engine's thread.
  bool holding = false;
  bool heldTold = false;  // the hook heard of a task held, this time
  std::atomic<WebEngine::State> state{WebEngine::State::NotStarted};
  std::atomic<std::thread::id> thread{};
  // The engine's thread only:
  WebKitWebContext* context = nullptr;
};

// Lives for the process: the thread may outlast every static.
Engine& engine() {
  static auto* e = new Engine;
  return *e;
}

double steadyNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Tells the thread of the tasks queued (under the lock).
void tellLocked(Engine& e) {
  if (e.scheduled) return;
  e.scheduled = true;
  if (e.glib) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(e.wake, &one, sizeof one);
  } else {
    e.changed.notify_all();
  }
}

// Parks the engine's thread (on it): idle until the process ends, whatever is still queued.
[[noreturn]] void park() {
  Engine& e = engine();
  std::unique_lock held(e.mutex);
  e.parked = true;
  e.changed.notify_all();
  for (;;) e.changed.wait(held);
}

void runTasks(std::deque<std::function<void()>>& batch) {
  while (!batch.empty()) {
    if (engine().parkAsked.load()) park();
    auto task = std::move(batch.front());
    batch.pop_front();
    task();
  }
}

gboolean drainTasks(gint fd, GIOCondition, gpointer) {
  uint64_t count = 0;
  [[maybe_unused]] ssize_t n = ::read(fd, &count, sizeof count);
  Engine& e = engine();
  std::deque<std::function<void()>> batch;
  bool held = false;
  {
    std::lock_guard lock(e.mutex);
    e.scheduled = false;
    if (e.holding && !e.parkAsked.load()) {
      held = !e.tasks.empty() && !std::exchange(e.heldTold, true);
    } else {
      batch.swap(e.tasks);
    }
  }
  if (held)
    if (auto& hook = WebEngine::taskHeldHook()) hook();
  runTasks(batch);
  return G_SOURCE_CONTINUE;
}

// Holds the tasks posted from now on, or lets them run, those held first (the engine's thread).
void holdTasks(bool hold) {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  e.holding = hold;
  e.heldTold = false;
  if (!hold && !e.tasks.empty()) tellLocked(e);
}

// What may block for long (mapping the libraries: a second and more on a busy machine).
bool openLibraries() {
  if (auto& hook = WebEngine::openHook()) hook();
  std::string missing;
  if (!loadLazyLibraries(vrv_lazy_load_wpe, &missing)) {
    log(LogLevel::Error, "WebView: the web engine's libraries could not be loaded: %s", missing.c_str());
    return false;
  }
  LibraryLoading loading;  // the backend is opened with dlopen
  if (!wpe_loader_init("libWPEBackend-fdo-1.0.so.1")) {
    log(LogLevel::Error, "WebView: the fdo backend could not be loaded");
    return false;
  }
  return true;
}

// Asks the engine's thread to park, ahead of the tasks queued (under the lock): the exit needs
// nothing more of the engine, and none of it may run while the exit handlers tear its libraries
// down.
void askToParkLocked(Engine& e) {
  if (e.parkAsked.exchange(true)) return;
  e.tasks.emplace_front([] { park(); });
  tellLocked(e);
}

// Asks the thread to park and waits until it has, at most until `deadline`; whether it has.
bool parkBy(std::chrono::steady_clock::time_point deadline) {
  Engine& e = engine();
  std::unique_lock lock(e.mutex);
  askToParkLocked(e);
  return e.changed.wait_until(lock, deadline, [&] { return e.parked.load(); });
}

// At the exit, once the engine has started: the end of the workers asks the thread to park as
// it stops the other parts' threads (before their processes are ended, so that the engine does
// not hear of their ends) and waits for it with them; a thread held inside the engine past the
// end's grace ends the process there, at once, once what the app keeps is written. An exit
// handler does the same where the end of the workers had not run.
void addParkAtWorkersEnd() {
  addAtWorkersEnd({
      .stop = [] {
        Engine& e = engine();
        std::lock_guard lock(e.mutex);
        askToParkLocked(e);
      },
      .keep = {},
      .join = [](std::chrono::steady_clock::time_point deadline) { return parkBy(deadline); },
  });
}

void parkAtExit(int status, void*) {
  Engine& e = engine();
  if (WebEngine::isEngineThread() || e.state.load() == WebEngine::State::NotStarted) return;
  // Parks the thread (or ends the process at once), what the app keeps written first.
  endWorkersForExit(status);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(kParkGrace));
  if (!parkBy(deadline)) {
    // The engine's thread is held inside the engine: it must not run under the exit handlers
    // that tear the engine's libraries down. The process ends here.
    EngineProcesses::endAll();
    std::fflush(nullptr);
    std::_Exit(status);
  }
  EngineProcesses::endAll();
}

void threadMain() {
  pthread_setname_np(pthread_self(), "web engine");
  // The engine runs its background work on threads of the idle policy (in its processes and in
  // this one) and waits for each such thread it makes until it has started: on cores that normal
  // work fills, that thread never runs, the engine's process stops answering and is replaced,
  // again and again, and the page never comes. What this thread starts (the engine's threads
  // here, its processes and theirs) keeps this thread's priority instead.
  keepSchedulingPriority();
  Engine& e = engine();
  e.thread = std::this_thread::get_id();
  const double begun = steadyNow();
  bool ok = openLibraries();
  if (ok) {
    e.context = nullptr;
    g_main_context_acquire(g_main_context_default());
    if (!wpe_fdo_initialize_shm()) {
      log(LogLevel::Error, "WebView: the fdo backend could not start in SHM mode");
      ok = false;
    }
  }
  if (ok) {
    e.context = makeContext();
    // The app's extension of the web processes tells each view its process, and marks the
    // requests of the pages that may reach the machine for the proxy (kit/web/process).
    webkit_web_context_set_web_extensions_directory(e.context, VRV_WEB_PROCESS_EXTENSIONS);
    webkit_web_context_set_web_extensions_initialization_user_data(
        e.context, g_variant_new("(ss)", EngineProxy::kMarkField, EngineProxy::shared().mark().c_str()));
    WebKitSettings* settings = webkit_settings_new();
    if (const char* own = webkit_settings_get_user_agent(settings); own && WebEngine::defaultUserAgent() != own)
      log(LogLevel::Warn, "WebView: the engine's user agent \"%s\" is not the one composed for it", own);
    g_object_unref(settings);
    EngineProcesses::startWatching();
  }
  // Runs before the exit handlers the engine's libraries registered as they opened.
  ::on_exit(parkAtExit, nullptr);
  log(LogLevel::Debug, "WebView: the engine opened on its thread in %ld ms",
      long(std::lround((steadyNow() - begun) * 1000)));
  e.state = ok ? WebEngine::State::Open : WebEngine::State::Failed;
  if (ok) {
    e.wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    g_unix_fd_add(e.wake, G_IO_IN, drainTasks, nullptr);
    {
      std::lock_guard lock(e.mutex);
      e.glib = true;
      e.scheduled = false;
      if (!e.tasks.empty()) tellLocked(e);
    }
    GMainLoop* loop = g_main_loop_new(g_main_context_default(), FALSE);
    g_main_loop_run(loop);  // for the life of the process
    return;
  }
  // Without an engine the tasks still run (they answer that there is none).
  for (;;) {
    std::deque<std::function<void()>> batch;
    {
      std::unique_lock lock(e.mutex);
      e.changed.wait(lock, [&] { return !e.tasks.empty(); });
      batch.swap(e.tasks);
      e.scheduled = false;
    }
    runTasks(batch);
  }
}

}  // namespace

void WebEngine::post(std::function<void()> task) {
  Engine& e = engine();
  static std::once_flag started;
  std::call_once(started, [&] {
    e.state = State::Opening;
    // Before the watch of the engine's processes registers its own: the thread is asked to
    // park before they are ended.
    addParkAtWorkersEnd();
    // Also before the engine's libraries are open: an exit while they open waits for them.
    ::on_exit(parkAtExit, nullptr);
    std::thread(threadMain).detach();
  });
  std::lock_guard lock(e.mutex);
  e.tasks.push_back(std::move(task));
  tellLocked(e);
}

bool WebEngine::isParked() { return engine().parked.load(); }

bool WebEngine::isEngineThread() { return engine().thread.load() == std::this_thread::get_id(); }

WebEngine::State WebEngine::state() { return engine().state.load(); }

WebKitWebContext* WebEngine::context() { return engine().context; }

std::string WebEngine::defaultUserAgent() {
  static const std::string agent = composeUserAgent();
  return agent;
}

void WebEngine::prepareEnvironment() {
  // Read by the web processes' media players (WPE's own switch).
  ::setenv("WPE_SHELL_DISABLE_MEDIA_DISK_CACHE", "1", 1);
}

namespace {

// The views open, and the wait after the last one closed (the engine's thread only).
int openViews = 0;
EngineTimer& idleProcessesTimer() {
  static auto* timer = new EngineTimer;  // kept to the end: the thread outlives every static
  return *timer;
}

// The end of the web processes no page shows, while the engine lets go of them: a source of the
// engine's loop, ready once the end is over (or its bound has passed), which then lets the tasks
// held run. It looks at each wake-up of the loop: the ends of the processes wake it (their
// descriptors, each dropped as it is readable), and so does what the engine's own thread tells
// it as it hears of them, after closing its connection. Of an idle priority, below that of what
// the engine tells it (dispatched first, before the tasks held run).
struct LeftoversEnd {
  GSource source;
  EngineProcesses::WebProcessesEnd* end;
  double deadline;
  std::vector<gpointer>* waits;  // the descriptors of the processes not yet seen ended
};

bool leftoversEndOver(LeftoversEnd* e) {
  return e->end->over() || steadyNow() >= e->deadline;
}

gboolean leftoversEndPrepare(GSource* source, gint* timeout) {
  auto* e = reinterpret_cast<LeftoversEnd*>(source);
  if (leftoversEndOver(e)) {
    *timeout = 0;
    return TRUE;
  }
  *timeout = int(std::ceil(std::max(0.0, e->deadline - steadyNow()) * 1000));
  return FALSE;
}

gboolean leftoversEndCheck(GSource* source) {
  return leftoversEndOver(reinterpret_cast<LeftoversEnd*>(source));
}

// Ready once the end is over, or once a process's descriptor is readable: that process has
// ended, and its descriptor, which stays readable, is no longer waited on.
gboolean leftoversEndDispatch(GSource* source, GSourceFunc, gpointer) {
  auto* e = reinterpret_cast<LeftoversEnd*>(source);
  std::erase_if(*e->waits, [source](gpointer tag) {
    if (!(g_source_query_unix_fd(source, tag) & G_IO_IN)) return false;
    g_source_remove_unix_fd(source, tag);
    return true;
  });
  if (!leftoversEndOver(e)) return G_SOURCE_CONTINUE;
  if (!e->end->over())
    log(LogLevel::Warn,
        "WebView: the engine had not let go of the web processes it no longer shows %g s after "
        "they were ended",
        WebEngine::kEndingBound);
  else
    log(LogLevel::Debug, "WebView: the engine let go of the web processes it ended in %ld ms",
        long(std::lround((steadyNow() - (e->deadline - WebEngine::kEndingBound)) * 1000)));
  holdTasks(false);
  return G_SOURCE_REMOVE;
}

void leftoversEndFinalize(GSource* source) {
  auto* e = reinterpret_cast<LeftoversEnd*>(source);
  delete e->waits;
  delete e->end;  // closes the processes' descriptors, no longer polled
}

GSourceFuncs leftoversEndFuncs = {leftoversEndPrepare,  leftoversEndCheck, leftoversEndDispatch,
                                  leftoversEndFinalize, nullptr,           nullptr};

// Ends the web processes no page shows, and holds what is posted to the engine's thread until the
// engine has let go of them.
void endLeftovers() {
  auto end = EngineProcesses::endWebProcesses();
  const int ended = end->ended();
  if (auto& hook = WebEngine::leftoversEndedHook()) hook(ended);
  if (!ended) return;
  log(LogLevel::Debug, "WebView: ended %d web process(es) that no page shows", ended);
  // Also when the end is over at once: what the engine's own thread told of it meanwhile is
  // taken first.
  holdTasks(true);
  GSource* source = g_source_new(&leftoversEndFuncs, sizeof(LeftoversEnd));
  auto* e = reinterpret_cast<LeftoversEnd*>(source);
  e->deadline = steadyNow() + WebEngine::kEndingBound;
  e->waits = new std::vector<gpointer>;
  for (int fd : end->descriptors()) e->waits->push_back(g_source_add_unix_fd(source, fd, G_IO_IN));
  e->end = end.release();
  g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace

void WebEngine::viewOpened() {
  ++openViews;
  idleProcessesTimer().cancel();
}

void WebEngine::viewClosed() {
  if (openViews > 0) --openViews;
  if (openViews > 0) return;
  idleProcessesTimer().after(kIdleProcessesGrace, [] {
    if (openViews > 0 || workersEnding()) return;
    endLeftovers();
  });
}

std::function<void(int)>& WebEngine::leftoversEndedHook() {
  static std::function<void(int)> hook;
  return hook;
}

std::function<void()>& WebEngine::taskHeldHook() {
  static std::function<void()> hook;
  return hook;
}

std::function<void()>& WebEngine::openHook() {
  static std::function<void()> hook;
  return hook;
}

double WebEngine::now() { return steadyNow(); }

}  // namespace kit
