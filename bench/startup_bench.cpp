// Start-up to the first rendered frame, headless: the application delegate's launch, the first
// layout and the first full-screen render at scale 2 (750x1334 pixels), measured cold in fresh
// processes (fonts, images and the view tree are built from nothing each time).
//
//   startup_bench [runs]     runs the measurement in `runs` child processes (default 15) and
//                            prints each time and the median; the target is under 300 ms.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/PXMAppDelegate.h"
#include "kit/core/AppFolders.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/render/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"

namespace {

double measureOnce() {
  auto start = std::chrono::steady_clock::now();
  auto delegate = std::make_shared<PXMAppDelegate>();
  kit::Application::shared().setDelegate(delegate);
  delegate->didFinishLaunching({});
  auto image = kit::snapshotScreen(*delegate->window(), 2);
  auto end = std::chrono::steady_clock::now();
  if (!image || image->pixelWidth() != 750) std::fprintf(stderr, "unexpected frame\n");
  return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string home = (std::filesystem::temp_directory_path() / "vrv-startup-bench").string();
  if (argc > 1 && std::string(argv[1]) == "--child") {
    kit::AppFolders::setHome(home);
    std::printf("%.2f\n", measureOnce());
    return 0;
  }
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      execl("/proc/self/exe", argv[0], "--child", nullptr);
      _exit(127);
    }
    close(fds[1]);
    char buf[64] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "run %d failed\n", i);
      return 1;
    }
    times.push_back(std::atof(buf));
    std::printf("run %2d: %7.2f ms\n", i + 1, times.back());
  }
  std::sort(times.begin(), times.end());
  std::printf("start-up to first frame: median %.2f ms, best %.2f ms, worst %.2f ms (target < 300 ms)\n",
              times[times.size() / 2], times.front(), times.back());
  std::filesystem::remove_all(home);
  return 0;
}
