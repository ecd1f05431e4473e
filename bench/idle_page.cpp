// What a web page open and idle costs: the app with a page loaded and left alone, its CPU time
// a second per thread, and its engine's processes', read from the system's account of each
// thread (/proc/PID/task/TID/schedstat) over a span once the page has settled, in fresh
// processes, run after run. Every thread that runs while nothing happens is one a timer or a
// watch wakes: the figures say which, and how often (wake-ups a second).
//
//   idle_page [--runs N] [--settle S] [--seconds T] [--x11] [--open SCREEN] [--app PATH]
//             [--wake-cost MS]
//
// By default 5 runs, each given 15 s to load and settle and measured over 30 s, of the in-app
// browser on the sandbox's device page (`--open` names another screen; "@API@" in it is the
// sandbox's address). The app runs headless, whose host waits for its screenshot in turns of
// 50 ms (the main thread's figure is that host's), or with --x11 in a window on the display in
// DISPLAY (e.g. Xvfb), as a person runs it. Prints each run's threads, then the medians.
//
// Targets: the app under 2 ms of CPU a second in a window, the engine's processes under 1 ms; and
// on a quiet machine, where a wake-up costs some 0.5 ms (--wake-cost) however little the thread
// then does, both under 1.5 ms: what this bench, run on a busy machine whose cores stay awake,
// leaves out of its figures is the price of each wake-up, which it counts.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SpawnedPrograms.h"

namespace {

using bench::Child;

// Ends the app as SIGTERM ends it (its engine's processes with it), or at once past 5 s.
void endApp(Child& app) {
  if (app.pid <= 0) return;
  kill(app.pid, SIGTERM);
  for (int i = 0; i < 100 && waitpid(app.pid, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  bench::finish(app, true);
  app = {};
}

std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// A thread as the system accounts for it: its process's name and its own, the nanoseconds it has
// run and the times it has been put on a core.
struct ThreadTime {
  std::string group;
  uint64_t ns = 0, slices = 0;
};

// The threads of `pid` and of its descendants now, by thread number. A group names a thread of
// the app ("app: " and its name, "app: main" for its main thread) or a child process ("child: "
// and its name, all its threads together).
void threadsOf(pid_t pid, bool app, std::map<pid_t, ThreadTime>& out) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  const std::string process = firstLine("/proc/" + std::to_string(pid) + "/comm");
  if (DIR* tasks = opendir(dir.c_str())) {
    while (dirent* task = readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      const pid_t tid = pid_t(std::atoi(task->d_name));
      const std::string base = dir + "/" + task->d_name;
      ThreadTime t;
      std::istringstream stat(firstLine(base + "/schedstat"));
      uint64_t waited = 0;
      if (!(stat >> t.ns >> waited >> t.slices)) continue;
      t.group = app ? "app: " + (tid == pid ? std::string("main") : firstLine(base + "/comm"))
                    : "child: " + process;
      out[tid] = t;
      std::istringstream children(firstLine(base + "/children"));
      for (pid_t child; children >> child;) threadsOf(child, false, out);
    }
    closedir(tasks);
  }
}

struct Cost {
  double ms = 0;     // CPU a second
  double wakes = 0;  // times put on a core a second
};

// What each group cost a second between two looks `seconds` apart.
std::map<std::string, Cost> costs(const std::map<pid_t, ThreadTime>& before,
                                  const std::map<pid_t, ThreadTime>& after, double seconds) {
  std::map<std::string, Cost> out;
  for (const auto& [tid, t] : after) {
    const auto was = before.find(tid);
    const uint64_t ns = t.ns - (was != before.end() ? was->second.ns : 0);
    const uint64_t slices = t.slices - (was != before.end() ? was->second.slices : 0);
    Cost& c = out[t.group];
    c.ms += double(ns) / 1e6 / seconds;
    c.wakes += double(slices) / seconds;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  double settle = 15, seconds = 30;
  bool x11 = false;
  // What a wake-up of an idle thread costs on a quiet machine, in ms: the watch of the engine's
  // processes, a few reads of /proc a look, took 0.5 ms a look there, against 0.1 on this one.
  double wakeCost = 0.5;
  std::string screen = "PXMBuiltInSafariViewController?url=@API@static/devices/device-17.html";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string app = bench::siblingOf(self, "app/vrvideo");
  const std::string sandbox = bench::siblingOf(self, "tools/api-sandbox/api-sandbox");
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--settle" && i + 1 < argc) {
      settle = std::max(1.0, std::atof(argv[++i]));
    } else if (a == "--seconds" && i + 1 < argc) {
      seconds = std::max(1.0, std::atof(argv[++i]));
    } else if (a == "--x11") {
      x11 = true;
    } else if (a == "--open" && i + 1 < argc) {
      screen = argv[++i];
    } else if (a == "--app" && i + 1 < argc) {
      app = argv[++i];
    } else if (a == "--wake-cost" && i + 1 < argc) {
      wakeCost = std::max(0.0, std::atof(argv[++i]));
    } else {
      std::fprintf(
          stderr,
          "usage: %s [--runs N] [--settle S] [--seconds T] [--x11] [--open SCREEN] [--app PATH] "
          "[--wake-cost MS]\n",
          argv[0]);
      return 2;
    }
  }
  if (x11 && !std::getenv("DISPLAY")) {
    std::fprintf(stderr, "--x11 needs DISPLAY (e.g. Xvfb :99 & DISPLAY=:99 %s --x11)\n", argv[0]);
    return 2;
  }
  const std::string scratch =
      (std::filesystem::temp_directory_path() / ("vrv-idle-page-" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(scratch);

  Child server;
  const auto started = bench::startSandbox(sandbox, {"--log", "/dev/null"}, server);
  if (!started) return 1;
  const std::string api = *started;
  for (size_t at; (at = screen.find("@API@")) != std::string::npos;) screen.replace(at, 5, api);
  std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + scratch + "/config",
                                  "VRV_LOG=error", "VRV_WEB_BASEURL=" + api};
  env.push_back(x11 ? "SDL_VIDEODRIVER=x11" : "SDL_VIDEODRIVER=dummy");

  std::map<std::string, std::vector<double>> ms, wakes;
  std::vector<double> appTotal, childTotal, appWakes, childWakes;
  for (int run = 0; run < runs; ++run) {
    const std::string home = scratch + "/home";
    std::filesystem::remove_all(home);
    // The screenshot comes long after the measure: headless, it ends the app.
    std::vector<std::string> args = {app,
                                     "--api",
                                     api,
                                     "--home",
                                     home,
                                     "--open",
                                     screen,
                                     "--screenshot",
                                     scratch + "/shot.png",
                                     "--screenshot-after",
                                     std::to_string(int(settle + seconds + 60))};
    if (!x11) args.insert(args.begin() + 1, "--headless");
    Child c = bench::spawn(args, env);
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    std::map<pid_t, ThreadTime> before, after;
    threadsOf(c.pid, true, before);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    threadsOf(c.pid, true, after);
    const double span =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const bool alive = waitpid(c.pid, nullptr, WNOHANG) == 0;
    endApp(c);
    if (!alive || after.empty()) {
      std::fprintf(stderr, "run %d: the app ended before the measure did\n", run + 1);
      bench::finish(server, true);
      return 1;
    }
    double appMs = 0, childMs = 0, appW = 0, childW = 0;
    std::printf("run %d:\n", run + 1);
    for (const auto& [group, cost] : costs(before, after, span)) {
      (group.rfind("app: ", 0) == 0 ? appMs : childMs) += cost.ms;
      (group.rfind("app: ", 0) == 0 ? appW : childW) += cost.wakes;
      ms[group].push_back(cost.ms);
      wakes[group].push_back(cost.wakes);
      if (cost.ms >= 0.01)
        std::printf("  %-28s %7.3f ms/s %6.1f wake-ups/s\n", group.c_str(), cost.ms, cost.wakes);
    }
    std::printf("  the app %.3f ms/s, the engine's processes %.3f ms/s\n", appMs, childMs);
    std::fflush(stdout);
    appTotal.push_back(appMs);
    childTotal.push_back(childMs);
    appWakes.push_back(appW);
    childWakes.push_back(childW);
  }
  bench::finish(server, true);
  std::filesystem::remove_all(scratch);

  std::printf("\nmedians of %d runs (%s), CPU a second while the page is idle:\n", runs,
              x11 ? "in a window" : "headless");
  for (const auto& [group, values] : ms) {
    std::vector<double> all = values;
    all.resize(size_t(runs), 0);  // a thread not there in a run took nothing
    std::vector<double> w = wakes[group];
    w.resize(size_t(runs), 0);
    if (bench::median(all) >= 0.005)
      std::printf("  %-28s %7.3f ms/s %6.1f wake-ups/s\n", group.c_str(), bench::median(all),
                  bench::median(w));
  }
  const double a = bench::median(appTotal), c = bench::median(childTotal);
  std::printf(
      "  the app %.3f ms/s (target under 2 in a window: %s), the engine's processes %.3f ms/s "
      "(target under 1: %s)\n",
      a, a < 2 ? "met" : "NOT met", c, c < 1 ? "met" : "NOT met");
  // What this machine leaves out: its cores, kept awake and at full clock by other work, make a
  // wake-up cheap. On a quiet machine each one finds its core asleep and slowed and its caches
  // cold, and costs about wakeCost whatever little it does: a user's figure is its wake-ups'.
  const double aw = bench::median(appWakes), cw = bench::median(childWakes);
  std::printf(
      "  wake-ups a second: the app %.1f, the engine's processes %.1f; on a quiet machine (%.2f ms "
      "a wake-up) some %.2f and %.2f ms/s (targets under 1.5: %s, %s)\n",
      aw, cw, wakeCost, aw * wakeCost, cw * wakeCost, aw * wakeCost < 1.5 ? "met" : "NOT met",
      cw * wakeCost < 1.5 ? "met" : "NOT met");
  return 0;
}
