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
//   startup_bench [--runs N] [--x11] [--app PATH] [--left-files N]
//
// With --left-files N each run's home is one the app made before (marked as its own) whose
// tmp/ holds what an earlier run left: N empty files in folders of 1,000 and a chain of 3,000
// folders. The launch sets that tmp/ aside at once and removes it behind the first frame, so
// the targets are the same.
//
// With --long-replies it measures instead the work of start-up: `vrvideo --headless` until it
// logs (VRV_LOG=info) that the replies of start-up have been handled, against the sandbox as
// it is and against the sandbox answering every list of start-up with 10,000 elements
// (banners, the featured icons, 10,000 home sections, one of them with 10,000 videos, launch
// adverts, glasses databases: an overlay written into the scratch folder). The figure is the
// app's CPU time until then (the wall time is printed too). Each run starts from a fresh home
// (first launch) and runs again on that home (second launch, with the archived and cached
// replies and the adverts). Target: the long replies within 2x the normal ones in CPU time.
//
//   startup_bench --long-replies [--runs N (default 3)] [--app PATH]

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LongReplies.h"
#include "SpawnedPrograms.h"

namespace {

using bench::Child;
using bench::finish;
using bench::median;
using bench::readUntil;
using bench::siblingOf;
using bench::spawn;
using bench::startSandbox;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The overlay answering every start-up list with `count` elements.
void writeLongReplies(const std::filesystem::path& dir, int count) {
  for (const bench::LongReply& reply : bench::longReplies(count)) {
    const std::filesystem::path file = dir / reply.file;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << reply.text;
  }
}

// Reads the child's output until every one of `markers` has appeared in it (anywhere in a
// line); false when the output ended first.
bool readUntilAll(Child& child, std::vector<std::string> markers) {
  std::string text;
  char buffer[4096];
  for (;;) {
    std::erase_if(markers, [&](const std::string& m) { return text.find(m) != std::string::npos; });
    if (markers.empty()) return true;
    const ssize_t n = read(child.out, buffer, sizeof buffer);
    if (n <= 0) return false;
    text.append(buffer, size_t(n));
  }
}

// What the app logs (VRV_LOG=info) once it has dealt with the replies of start-up: the
// lists' completions have returned and the launch adverts' worker has archived the new list
// and started its image downloads.
const std::vector<std::string> kStartupHandled = {
    "reply handled: slideshow-list",   "reply handled: topic/index_topics",
    "reply handled: rozeroza/start_page", "reply handled: conf/glass-db",
    "launch adverts refreshed: "};

struct Handled {
  double wallMs = 0, cpuMs = 0;
  bool ok = false;  // every reply was reported handled
};

// The app headless against `api` until it reports the replies of start-up handled; it is
// then ended (its screenshot time is far off: it would only exit by itself if a reply never
// came).
Handled untilRepliesHandled(const std::string& app, const std::string& api,
                            const std::string& home, const std::string& shot,
                            std::vector<std::string> env) {
  env.push_back("VRV_LOG=info");
  const auto start = Clock::now();
  Child c = spawn({app, "--api", api, "--home", home, "--headless", "--screenshot-after", "120",
                   "--screenshot", shot},
                  env, true);
  Handled h;
  h.ok = readUntilAll(c, kStartupHandled);
  h.wallMs = msSince(start);
  finish(c, true, &h.cpuMs);
  return h;
}

int benchLongReplies(const std::string& app, const std::string& sandbox, int runs,
                     const std::string& scratch, const std::vector<std::string>& env) {
  const std::string overlay = scratch + "/long-replies";
  writeLongReplies(overlay, 10'000);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<double> wall[2], cpu[2];  // first and second launch
  } cases[] = {{"normal replies", {}, {}, {}}, {"10,000-element replies", {"--overlay", overlay}, {}, {}}};
  for (Case& k : cases) {
    Child server;
    const std::optional<std::string> started = startSandbox(sandbox, k.args, server);
    if (!started) return 1;
    const std::string api = *started;
    for (int run = 0; run < runs; ++run) {
      const std::string home = scratch + "/home";
      std::filesystem::remove_all(home);
      for (int launch = 0; launch < 2; ++launch) {
        const Handled s = untilRepliesHandled(app, api, home, scratch + "/handled.png", env);
        k.wall[launch].push_back(s.wallMs);
        k.cpu[launch].push_back(s.cpuMs);
        std::printf("%s, run %2d, %s launch: replies handled after %7.1f ms, CPU %7.1f ms%s\n",
                    k.name, run + 1, launch ? "second" : "first", s.wallMs, s.cpuMs,
                    s.ok ? "" : " (FAILED: not every reply was reported handled)");
        std::fflush(stdout);
      }
    }
    finish(server, true);
  }
  std::printf("\nmedians of %d runs, until the replies are handled (wall / CPU time of the app):\n",
              runs);
  for (int launch = 0; launch < 2; ++launch) {
    const double w0 = median(cases[0].wall[launch]), w1 = median(cases[1].wall[launch]);
    const double c0 = median(cases[0].cpu[launch]), c1 = median(cases[1].cpu[launch]);
    std::printf("  %s launch: normal %7.1f / %7.1f ms, 10,000 elements %7.1f / %7.1f ms "
                "(%.2fx / %.2fx, target CPU <= 2x: %s)\n",
                launch ? "second" : "first ", w0, c0, w1, c1, w1 / w0, c1 / c0,
                c1 <= 2 * c0 ? "met" : "NOT met");
  }
  return 0;
}

// A home the app made before, marked as its own, whose tmp/ holds `files` empty files in
// folders of 1,000 and a chain of 3,000 folders.
void leaveFiles(const std::string& home, long files) {
  const std::filesystem::path tmp = std::filesystem::path(home) / "tmp";
  std::filesystem::create_directories(tmp);
  std::ofstream(std::filesystem::path(home) / ".vrvideo-home") << "a home of the app's\n";
  for (long i = 0; i < files; ++i) {
    const std::filesystem::path folder = tmp / ("left-" + std::to_string(i / 1000));
    if (i % 1000 == 0) std::filesystem::create_directory(folder);
    const int fd = ::open((folder / std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  int fd = ::open(tmp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int depth = 0; depth < 3000 && fd >= 0; ++depth) {
    ::mkdirat(fd, "chain", 0700);
    const int next = ::openat(fd, "chain", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  if (fd >= 0) ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 0;  // default: 15, 3 with --long-replies
  bool x11 = false;
  bool longReplies = false;
  long leftFiles = 0;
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
    else if (a == "--long-replies")
      longReplies = true;
    else if (a == "--left-files" && i + 1 < argc)
      leftFiles = std::max(0L, std::atol(argv[++i]));
    else if (a == "--app" && i + 1 < argc)
      app = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--runs N] [--x11] [--long-replies] [--app PATH] [--left-files N]\n",
                   argv[0]);
      return 2;
    }
  }
  if (runs == 0) runs = longReplies ? 3 : 15;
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

  if (longReplies) {
    const int status = benchLongReplies(app, sandbox, runs, scratch, env);
    std::filesystem::remove_all(scratch);
    return status;
  }

  Child server;
  const std::optional<std::string> started = startSandbox(sandbox, {}, server);
  if (!started) return 1;
  const std::string api = *started;

  std::vector<double> appTimes, appInside, helpTimes, bareTimes, appCpu, helpCpu, bareCpu;
  double cpu = 0;
  for (int run = 0; run < runs; ++run) {
    const std::string home = scratch + "/home";
    std::filesystem::remove_all(home);
    if (leftFiles > 0) leaveFiles(home, leftFiles);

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
