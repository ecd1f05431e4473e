// The cost of one look of the watch of the web engine's processes (kit::EngineProcesses), which
// runs five times a second for as long as a web page has been open: in a process of as many
// threads as the app has with a page open (48), with three engine processes (two web processes
// and the network process, idle, of a few megabytes each), a look that lists every thread's
// children (before the watch starts) next to one of the watch (the children of the thread that
// starts the engine's processes, which made these; every thread's only every five seconds).
// Target: a look of the watch under 50 microseconds, a quarter of a millisecond of the app's
// CPU a second.
//
// Run from a Release build: build/release/bench/engine_watch_bench

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/web/EngineProcesses.h"

namespace {

constexpr int kThreads = 48;

// Idle threads (as the app's workers, queues and the engine's own are) and engine-named children
// waiting to be ended, for the life of the bench.
struct Process {
  std::mutex mutex;
  std::condition_variable ended;
  bool ending = false;
  std::vector<std::thread> threads;
  std::vector<pid_t> children;

  Process() {
    for (const char* name : {"WPEWebProcess", "WPEWebProcess", "WPENetworkProcess"}) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_NAME, name);
        std::vector<char> memory(4 << 20, 1);  // a few megabytes of its own
        for (;;) pause();
      }
      children.push_back(pid);
    }
    for (int i = 1; i < kThreads; ++i)
      threads.emplace_back([this] {
        std::unique_lock lock(mutex);
        ended.wait(lock, [this] { return ending; });
      });
  }
  ~Process() {
    {
      std::lock_guard lock(mutex);
      ending = true;
    }
    ended.notify_all();
    for (auto& t : threads) t.join();
    for (pid_t pid : children) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

Process& process() {
  static Process p;
  return p;
}

void BM_LookAtEveryThreadsChildren(benchmark::State& state) {
  process();
  if (kit::EngineProcesses::isWatching()) state.SkipWithError("the watch started before");
  for (auto _ : state) benchmark::DoNotOptimize(kit::EngineProcesses::checkNow());
  state.counters["engine_processes"] = double(kit::EngineProcesses::list().size());
}
BENCHMARK(BM_LookAtEveryThreadsChildren)->Unit(benchmark::kMicrosecond);

void BM_LookOfTheWatch(benchmark::State& state) {
  process();
  // Started on the thread that made the children; its own looks kept out of the way.
  kit::EngineProcesses::setInterval(3600);
  kit::EngineProcesses::startWatching();
  for (auto _ : state) benchmark::DoNotOptimize(kit::EngineProcesses::checkNow());
}
BENCHMARK(BM_LookOfTheWatch)->Unit(benchmark::kMicrosecond);

}  // namespace
