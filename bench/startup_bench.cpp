// Start-up of the app as a person sees it, in fresh processes, next to a bare SDL2 program:
//
//   (a) `vrvideo --startup-time` against the bundled API sandbox, each run with a fresh home
//       folder: from fork() to the line the app prints once its first frame showing the tab
//       root has been presented (the window host on SDL's dummy video driver, or with --x11 on
//       the display in DISPLAY, e.g. Xvfb);
//   (b) `vrvideo --help`: from fork() until it has printed its text and exited;
//   (c) startup_bare_sdl: from fork() to its line after presenting one cleared frame of a
//       375x667 window on the same video driver.
//
// The three run in turn, `runs` times each (default 15); the medians are printed with the app's
// own time from main() to its first tab root, and the targets: (a) within 2x (c), (b) within
// 1.5x (c). Pin it to quiet cores, e.g. `taskset -c 0-1 build/release/bench/startup_bench`;
// the children inherit the pinning.
//
//   startup_bench [--runs N] [--x11] [--app PATH]

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's stdout
};

// Starts `argv` with stdout on a pipe, stderr on /dev/null and `env` added to the environment.
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

// Reads the child's stdout until a line starting with `marker` (empty: until it closes);
// answers that line (or everything read), or nothing when it did not come.
std::optional<std::string> readUntil(Child& child, const std::string& marker) {
  std::string text;
  char buffer[4096];
  for (;;) {
    if (!marker.empty()) {
      size_t at = text.rfind(marker);
      if (at != std::string::npos && (at == 0 || text[at - 1] == '\n')) {
        size_t end = text.find('\n', at);
        if (end != std::string::npos) return text.substr(at, end - at);
      }
    }
    ssize_t n = read(child.out, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  if (marker.empty()) return text;
  return std::nullopt;
}

// Waits for the child; `cpuMs` gets the CPU time it used (user and system), which a busy
// machine changes far less than the wall time.
bool finish(Child& child, bool kill, double* cpuMs = nullptr) {
  if (kill) ::kill(child.pid, SIGKILL);
  close(child.out);
  int status = 0;
  struct rusage usage {};
  wait4(child.pid, &status, 0, &usage);
  if (cpuMs)
    *cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::string siblingOf(const std::string& self, const std::string& relative) {
  std::filesystem::path bench = std::filesystem::absolute(self).parent_path();
  return (bench.parent_path() / relative).string();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  bool x11 = false;
  // The programs of the same build folder.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string app = siblingOf(self, "app/vrvideo");
  std::string bare = siblingOf(self, "bench/startup_bare_sdl");
  std::string sandbox = siblingOf(self, "tools/api-sandbox/api-sandbox");
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--x11")
      x11 = true;
    else if (a == "--app" && i + 1 < argc)
      app = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--runs N] [--x11] [--app PATH]\n", argv[0]);
      return 2;
    }
  }
  if (x11 && !std::getenv("DISPLAY")) {
    std::fprintf(stderr, "--x11 needs DISPLAY (e.g. Xvfb :99 & DISPLAY=:99 %s --x11)\n", argv[0]);
    return 2;
  }

  // One scratch folder: the app's homes and its keychain folder (XDG_CONFIG_HOME) live there.
  std::string scratch =
      (std::filesystem::temp_directory_path() / ("vrv-startup-bench-" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(scratch);
  std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + scratch + "/config",
                                  "VRV_LOG=error"};
  if (!x11)
    env.push_back("SDL_VIDEODRIVER=dummy");
  else
    unsetenv("SDL_VIDEODRIVER");

  Child server = spawn({sandbox, "--port", "0"}, {});
  auto listening = readUntil(server, "api-sandbox listening on ");
  if (!listening) {
    std::fprintf(stderr, "the API sandbox (%s) did not start\n", sandbox.c_str());
    finish(server, true);
    return 1;
  }
  const std::string api = listening->substr(std::strlen("api-sandbox listening on "));

  std::vector<double> appTimes, appInside, helpTimes, bareTimes, appCpu, helpCpu, bareCpu;
  double cpu = 0;
  for (int run = 0; run < runs; ++run) {
    const std::string home = scratch + "/home";
    std::filesystem::remove_all(home);

    auto start = Clock::now();
    Child c = spawn({app, "--api", api, "--home", home, "--startup-time"}, env);
    auto line = readUntil(c, "tab root drawn: ");
    double appMs = msSince(start);
    bool ok = finish(c, !line, &cpu);
    appCpu.push_back(cpu);
    if (!line || !ok) {
      std::fprintf(stderr, "run %d: the app did not report its first tab root\n", run + 1);
      finish(server, true);
      return 1;
    }
    appTimes.push_back(appMs);
    appInside.push_back(std::atof(line->c_str() + std::strlen("tab root drawn: ")));

    start = Clock::now();
    c = spawn({app, "--help"}, env);
    auto help = readUntil(c, "");
    ok = finish(c, false, &cpu);
    double helpMs = msSince(start);
    helpCpu.push_back(cpu);
    if (!ok || !help || help->find("--startup-time") == std::string::npos) {
      std::fprintf(stderr, "run %d: vrvideo --help failed\n", run + 1);
      finish(server, true);
      return 1;
    }
    helpTimes.push_back(helpMs);

    start = Clock::now();
    c = spawn({bare}, env);
    line = readUntil(c, "frame presented");
    double bareMs = msSince(start);
    ok = finish(c, !line, &cpu);
    bareCpu.push_back(cpu);
    if (!line || !ok) {
      std::fprintf(stderr, "run %d: startup_bare_sdl did not present its frame\n", run + 1);
      finish(server, true);
      return 1;
    }
    bareTimes.push_back(bareMs);
    std::printf("run %2d: app %7.1f ms (%6.1f from main)  --help %6.1f ms  bare SDL %6.1f ms\n",
                run + 1, appMs, appInside.back(), helpMs, bareMs);
    std::fflush(stdout);
  }
  finish(server, true);
  std::filesystem::remove_all(scratch);

  const double a = median(appTimes), h = median(helpTimes), b = median(bareTimes);
  std::printf("\nmedians of %d runs (%s video driver):\n", runs, x11 ? "x11" : "dummy");
  std::printf(
      "  app to first tab root  %7.1f ms  (%.1f ms of it from main)  %.2fx bare  target <= 2x: "
      "%s\n",
      a, median(appInside), a / b, a <= 2 * b ? "met" : "NOT met");
  std::printf("  vrvideo --help         %7.1f ms  %.2fx bare  target <= 1.5x: %s\n", h, h / b,
              h <= 1.5 * b ? "met" : "NOT met");
  std::printf("  bare SDL2 window       %7.1f ms\n", b);
  const double ac = median(appCpu), hc = median(helpCpu), bc = median(bareCpu);
  std::printf("CPU time (user + system, to exit), medians:\n");
  std::printf("  app %.1f ms (%.2fx bare)  --help %.1f ms (%.2fx bare)  bare SDL2 %.1f ms\n", ac,
              ac / bc, hc, hc / bc, bc);
  return 0;
}
