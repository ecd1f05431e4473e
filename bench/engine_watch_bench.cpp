// What the watch of the web engine's processes (kit::EngineProcesses) costs the app while a page
// is open, measured as the app pays it: the watch's own thread, waking at its interval (five
// times a second), its CPU time per look and per second read from the system's account of that
// thread (/proc/self/task/TID/schedstat), wake-ups and cold caches included. A look made in a
// tight loop runs on caches it warmed itself and costs a fraction of that; it is measured too,
// to tell the work of a look from the price of waking for it.
//
// The process is set up as the app is with a page open: its threads (idle, as its workers,
// queues and the engine's own are), and children named and shaped as the engine's processes,
// each with its threads, memory of its own and memory it shares with the app (what a web
// process shares is its libraries' pages and the buffers it draws into):
//
//   idle page:  a network process (11 threads, 8 MB of its own, 30 MB shared) and a web process
//               (26 threads, 85 MB of its own, 80 MB shared), each well under its bound;
//   large page: the web process of a page playing a clip or drawn whole into a tall view
//               (170 MB of its own, 175 MB shared): what it has resident is past its bound
//               (320 MB), its own memory is not, and the watch must tell the two apart.
//
// Targets: a look of the watch under 0.15 ms of the app's CPU with an idle page (0.75 ms a
// second while busy, a look every two seconds at rest), under 1 ms with a large one. Most of a
// look with an idle page is the thread's wake-up.
//
// Run from a Release build: build/release/bench/engine_watch_bench (about 30 s; it holds some
// 600 MB while it runs). `--benchmark_filter=Tight` runs the tight loops alone.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/web/EngineProcesses.h"

namespace {

constexpr uint64_t kMB = 1024 * 1024;
// The app's threads with a page open in the in-app browser: 25.
constexpr int kThreads = 25;
// How long the watch is measured at its interval, once it has settled.
constexpr double kWatchSeconds = 10;

// Idle threads for the life of the bench.
struct Threads {
  std::mutex mutex;
  std::condition_variable ended;
  bool ending = false;
  std::vector<std::thread> threads;

  Threads() {
    for (int i = 1; i < kThreads; ++i)
      threads.emplace_back([this] {
        std::unique_lock lock(mutex);
        ended.wait(lock, [this] { return ending; });
      });
  }
  ~Threads() {
    {
      std::lock_guard lock(mutex);
      ending = true;
    }
    ended.notify_all();
    for (auto& t : threads) t.join();
  }
};

Threads& threads() {
  static Threads t;
  return t;
}

// One engine process as the watch sees it: a child of this thread with the engine's name, its
// threads, `ownBytes` of its own, and `sharedBytes` of memory this process holds too, resident
// in both. Ended with the object.
class EngineChild {
 public:
  EngineChild(const char* name, int threadCount, uint64_t ownBytes, uint64_t sharedBytes) {
    void* shared = sharedBytes ? mmap(nullptr, sharedBytes, PROT_READ | PROT_WRITE,
                                      MAP_SHARED | MAP_ANONYMOUS, -1, 0)
                               : nullptr;
    if (shared == MAP_FAILED) return;
    if (shared) std::memset(shared, 1, sharedBytes);  // resident in this process
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_NAME, name);
      // Resident in the child as well: mapped by both, so neither's own.
      uint8_t sum = 0;
      for (uint64_t at = 0; at < sharedBytes; at += 4096)
        sum = uint8_t(sum + static_cast<volatile uint8_t*>(shared)[at]);
      benchmark::DoNotOptimize(sum);
      void* own = ownBytes ? mmap(nullptr, ownBytes, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                           : nullptr;
      if (own == MAP_FAILED) _exit(2);
      if (own) std::memset(own, 1, ownBytes);
      // Its threads, waiting (glibc makes threads and memory usable again in a forked child).
      for (int i = 1; i < threadCount; ++i)
        std::thread([] {
          for (;;) pause();
        }).detach();
      const char up = 1;
      if (write(ready[1], &up, 1) != 1) _exit(3);
      for (;;) pause();
    }
    close(ready[1]);
    char up = 0;
    up_ = pid_ > 0 && read(ready[0], &up, 1) == 1;
    close(ready[0]);
    // This process keeps its mapping, as the app keeps the buffers a web process draws into.
    shared_ = shared;
    sharedBytes_ = sharedBytes;
  }
  ~EngineChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (shared_) munmap(shared_, sharedBytes_);
  }
  EngineChild(const EngineChild&) = delete;
  EngineChild& operator=(const EngineChild&) = delete;
  bool up() const { return up_; }

 private:
  pid_t pid_ = -1;
  bool up_ = false;
  void* shared_ = nullptr;
  uint64_t sharedBytes_ = 0;
};

struct Page {
  std::vector<std::unique_ptr<EngineChild>> children;
  bool up() const {
    for (const auto& c : children)
      if (!c->up()) return false;
    return true;
  }
};

// The engine's processes with an idle page open, or with a large page.
std::unique_ptr<Page> openPage(bool large) {
  auto page = std::make_unique<Page>();
  page->children.push_back(
      std::make_unique<EngineChild>("WPENetworkProcess", 11, 8 * kMB, 30 * kMB));
  if (large)
    page->children.push_back(
        std::make_unique<EngineChild>("WPEWebProcess", 26, 170 * kMB, 175 * kMB));
  else
    page->children.push_back(
        std::make_unique<EngineChild>("WPEWebProcess", 26, 85 * kMB, 80 * kMB));
  return page;
}

// The thread of this process named `name`, or 0.
pid_t threadNamed(const std::string& name) {
  pid_t found = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* task = readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
      std::string line;
      if (std::getline(comm, line) && line == name) found = pid_t(std::atoi(task->d_name));
    }
    closedir(tasks);
  }
  return found;
}

// The CPU time (seconds) the thread `tid` of this process has run.
double threadCpuSeconds(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  unsigned long long ns = 0;
  stat >> ns;
  return double(ns) * 1e-9;
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Looks made in a tight loop (on the calling thread), with every thread's children listed each
// time (before the watch starts), as the first look does: what the work of a look is on warm
// caches.
void BM_TightLookAtEveryThreadsChildren(benchmark::State& state) {
  threads();
  const auto page = openPage(false);
  if (!page->up()) state.SkipWithError("the engine's processes did not start");
  if (kit::EngineProcesses::isWatching()) state.SkipWithError("the watch started before");
  for (auto _ : state) benchmark::DoNotOptimize(kit::EngineProcesses::checkNow());
}
BENCHMARK(BM_TightLookAtEveryThreadsChildren)->Unit(benchmark::kMicrosecond);

// The watch at its interval, as the app runs it, started on the thread that starts the engine's
// processes (this one): busy (a page that draws, loads or grows: five looks a second), or at rest
// (a look every two seconds). Its looks are counted as it makes them.
void watchAtItsInterval(benchmark::State& state, bool large, bool resting = false) {
  threads();
  const auto page = openPage(large);
  if (!page->up()) state.SkipWithError("the engine's processes did not start");
  kit::EngineProcesses::setInterval(0.2);
  kit::EngineProcesses::setRestInterval(2);
  kit::EngineProcesses::setBusySpan(resting ? 0 : 1e9);
  kit::EngineProcesses::busy();
  kit::EngineProcesses::startWatching();
  // Its first looks (every thread's children, the guard started and told) left out.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const pid_t watch = threadNamed("engine-watch");
  if (watch == 0) state.SkipWithError("no thread named engine-watch");
  for (auto _ : state) {
    const double cpu0 = threadCpuSeconds(watch), t0 = now();
    const uint64_t looks0 = kit::EngineProcesses::looks();
    std::this_thread::sleep_for(std::chrono::duration<double>(kWatchSeconds));
    const double cpu = threadCpuSeconds(watch) - cpu0, elapsed = now() - t0;
    const double looks = double(std::max<uint64_t>(1, kit::EngineProcesses::looks() - looks0));
    state.counters["us_per_look"] = cpu / looks * 1e6;
    state.counters["us_per_second"] = cpu / elapsed * 1e6;
    state.counters["looks_per_second"] = looks / elapsed;
  }
}

void BM_WatchAtRestIdlePage(benchmark::State& state) {
  watchAtItsInterval(state, false, true);
}
BENCHMARK(BM_WatchAtRestIdlePage)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WatchAtItsIntervalIdlePage(benchmark::State& state) {
  watchAtItsInterval(state, false);
}
BENCHMARK(BM_WatchAtItsIntervalIdlePage)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WatchAtItsIntervalLargePage(benchmark::State& state) {
  watchAtItsInterval(state, true);
}
BENCHMARK(BM_WatchAtItsIntervalLargePage)->Iterations(1)->Unit(benchmark::kSecond);

// Looks of the watch made in a tight loop: the children of the thread that started the watch,
// every thread's every 25th look.
void BM_TightLookOfTheWatch(benchmark::State& state) {
  threads();
  const auto page = openPage(false);
  if (!page->up()) state.SkipWithError("the engine's processes did not start");
  // Its own looks kept out of the way.
  kit::EngineProcesses::setInterval(3600);
  kit::EngineProcesses::setRestInterval(3600);
  kit::EngineProcesses::startWatching();
  for (auto _ : state) benchmark::DoNotOptimize(kit::EngineProcesses::checkNow());
}
BENCHMARK(BM_TightLookOfTheWatch)->Unit(benchmark::kMicrosecond);

}  // namespace
