#include "kit/web/WebEngine.h"

#include <pthread.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <glib-unix.h>
#include <wpe/webkit.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "kit/core/LazyLibraries.h"
#include "kit/core/Log.h"
#include "kit/core/SchedulingPriority.h"
#include "kit/web/EngineProcesses.h"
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
constexpr unsigned kWebProcessLimitMB = 336;      // ended past 420 MB
constexpr unsigned kNetworkProcessLimitMB = 160;  // ended past 200 MB
constexpr double kConservativeFraction = 0.5;
constexpr double kStrictFraction = 0.75;
constexpr double kKillFraction = 1.25;
constexpr double kPollInterval = 0.2;

// How long the exit waits for the engine's thread to put down what it does.
constexpr double kParkGrace = 1.0;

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
  WebKitWebsiteDataManager* manager = WebData::makeManager();
  auto* made = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                               "memory-pressure-settings", settings, nullptr));
  g_object_unref(manager);
  webkit_memory_pressure_settings_free(settings);
  WebData::attach(made);
  return made;
}

struct Engine {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> tasks;
  bool scheduled = false;  // the thread has been told of the tasks queued
  bool glib = false;       // the thread runs GLib's loop: it is told through `wake`
  bool parked = false;
  int wake = -1;
  std::atomic<WebEngine::State> state{WebEngine::State::NotStarted};
  std::atomic<std::thread::id> thread{};
  // The engine's thread only:
  WebKitWebContext* context = nullptr;
  std::string userAgent;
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

void runTasks(std::deque<std::function<void()>>& batch) {
  while (!batch.empty()) {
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
  {
    std::lock_guard lock(e.mutex);
    batch.swap(e.tasks);
    e.scheduled = false;
  }
  runTasks(batch);
  return G_SOURCE_CONTINUE;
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

void parkAtExit(int status, void*) {
  Engine& e = engine();
  if (WebEngine::isEngineThread() || e.state.load() == WebEngine::State::NotStarted) return;
  {
    std::unique_lock lock(e.mutex);
    if (!e.parked) {
      // Queued behind what the thread has to do; it then waits for the process's end.
      e.tasks.emplace_back([] {
        Engine& en = engine();
        std::unique_lock held(en.mutex);
        en.parked = true;
        en.changed.notify_all();
        en.changed.wait(held, [] { return false; });
      });
      tellLocked(e);
      const auto grace = std::chrono::duration<double>(kParkGrace);
      e.changed.wait_for(lock, grace, [&] { return e.parked; });
    }
    if (!e.parked) {
      // The engine's thread is held inside the engine: it must not run under the exit handlers
      // that tear the engine's libraries down. The process ends here.
      lock.unlock();
      EngineProcesses::endAll();
      std::fflush(nullptr);
      std::_Exit(status);
    }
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
    WebKitSettings* settings = webkit_settings_new();
    e.userAgent = webkit_settings_get_user_agent(settings);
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
    // Also before the engine's libraries are open: an exit while they open waits for them.
    ::on_exit(parkAtExit, nullptr);
    std::thread(threadMain).detach();
  });
  std::lock_guard lock(e.mutex);
  e.tasks.push_back(std::move(task));
  tellLocked(e);
}

bool WebEngine::isEngineThread() { return engine().thread.load() == std::this_thread::get_id(); }

WebEngine::State WebEngine::state() { return engine().state.load(); }

WebKitWebContext* WebEngine::context() { return engine().context; }

std::string WebEngine::defaultUserAgent() {
  if (isEngineThread()) return engine().userAgent;
  static std::once_flag asked;
  static std::string agent;
  std::call_once(asked, [] {
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    post([answer] { answer->set_value(engine().userAgent); });
    // Bounded: a thread parked at the exit never answers.
    if (future.wait_for(std::chrono::seconds(60)) == std::future_status::ready) agent = future.get();
  });
  return agent;
}

void WebEngine::prepareEnvironment() {
  // Read by the web processes' media players (WPE's own switch).
  ::setenv("WPE_SHELL_DISABLE_MEDIA_DISK_CACHE", "1", 1);
}

std::function<void()>& WebEngine::openHook() {
  static std::function<void()> hook;
  return hook;
}

double WebEngine::now() { return steadyNow(); }

}  // namespace kit
