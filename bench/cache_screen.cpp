// The download list while it scrolls: "我的缓存" in a navigation stack on a 375x667-point
// screen at scale 2, 200 tasks (finished, paused and waiting ones, and one downloading at full
// loopback speed from the loopback file server), the content moving 9 points a refresh (about
// 540 points a second at 60 Hz).
//
// Each refresh: the main queue's work (the running task's progress and speed reports reach its
// row), the new content offset, layout (rows coming into view are reused and filled from their
// tasks), then the host's frame (ScreenFrame, incremental, as the app's host does). Printed per
// refresh in milliseconds, median, p95 and worst, against the 8 ms target: the main thread's CPU
// time, and the wall time (which also counts the main thread waiting for a core while the
// download's threads and the file server's take theirs); and the bytes the running download took
// meanwhile. When the download ends it is deleted and started again, outside the timed part.
//
// Run from a Release build: build/release/bench/cache_screen [refreshes] (default 600).

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/transport/BDWNetworkReachability.h"
#include "downloads/BDWDownloadFileTools.h"
#include "downloads/BDWDownloadNomarlOperation.h"
#include "downloads/PXMCacheViewController.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/core/AppFolders.h"
#include "kit/core/RunLoop.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/net/FileServer.h"
#include "kit/net/Reachability.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"
#include "records/RQDownloadModel.h"

namespace {

constexpr int kTasks = 200;
constexpr double kStep = 9;
constexpr off_t kBigFile = off_t(512) << 20;  // sparse: read at memory speed
constexpr const char* kRunningName = "正在下载 全景 8K 样片";

double threadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// 199 tasks that do not run: a third finished, a third paused part way, a third waiting.
void addIdleTasks() {
  std::map<std::string, BDWDownloadOperation::Ptr> table;
  for (int i = 0; i < kTasks - 1; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "缓存视频 %03d 张家界云海", i);
    auto task = BDWDownloadNomarlOperation::initWithUrlStr(
        "http://127.0.0.1:9/v" + std::to_string(i) + ".mp4", name, 1.5e8 + i * 3.7e6, std::nullopt,
        nullptr, nullptr);
    task->setCustomParaData(RQDownloadModel::downloadModelWithDownload_url(
        std::nullopt, std::nullopt, 0, std::nullopt, std::to_string(i), "1", 6));
    switch (i % 3) {
      case 0:
        task->setCompletionPercent(1);
        task->setState(kBDWDownloadStateFinished);
        break;
      case 1:
        task->setCompletionPercent(0.37);
        task->setState(kBDWDownloadStatePaused);
        break;
      default:
        break;  // ready
    }
    table[*task->key()] = task;
  }
  VAZOdurovurez::shareDownloader().setDownloadingInfo(std::move(table));
}

BDWDownloadOperation::Ptr startRunning(const std::string& url) {
  return VAZOdurovurez::shareDownloader().startDownloadWithUrlStr(
      url, kRunningName, double(kBigFile), nullptr, std::nullopt, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const int refreshes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
  kit::testing::TempDir home("vrv-cache-bench");
  kit::testing::TempDir source("vrv-cache-bench-src");
  kit::AppFolders::setHome(home.path());
  kit::net::Reachability::setOverride(kit::net::NetworkStatus::ReachableViaWiFi);
  BDWNetworkReachability::shareReachability()->startNotifier();

  const std::string big = source / "big.bin";
  int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0 || ::ftruncate(fd, kBigFile) != 0) {
    std::fprintf(stderr, "cannot make %s\n", big.c_str());
    return 1;
  }
  ::close(fd);
  kit::net::FileServer server;
  server.setDocumentRoot(source.path());
  // The download tasks present themselves as a browser.
  server.setServesBrowserAgents(true);
  if (!server.start()) {
    std::fprintf(stderr, "the file server did not start\n");
    return 1;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(server.listeningPort()) + "/big.bin";

  addIdleTasks();
  auto running = startRunning(url);

  auto window = std::make_shared<kit::Window>(kit::Screen::main().bounds());
  window->makeKeyAndVisible();
  auto screen = PXMCacheViewController::cacheVC();
  window->setRootViewController(std::make_shared<kit::NavigationController>(screen));
  kit::RunLoop::main().drain();
  window->layoutIfNeeded();
  kit::ScreenFrame host;
  host.render(window.get(), 2);
  kit::TableView* table = screen->tableView();
  const double max = table->maximumContentOffset().y;

  std::vector<double> ms, cpu;
  ms.reserve(refreshes);
  cpu.reserve(refreshes);
  double y = 0;
  double downloaded = 0, lastFraction = running->completionPercent();
  int restarts = 0;
  for (int i = 0; i < refreshes; ++i) {
    if (running->isCompletion() || running->isPaused()) {
      downloaded += (1 - lastFraction) * double(kBigFile);
      VAZOdurovurez::shareDownloader().deleteDownloadWithKey(running->key(), nullptr);
      running = startRunning(url);
      lastFraction = 0;
      screen->reloadTableData();
      ++restarts;
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadMs();
    kit::RunLoop::main().drain();
    y += kStep;
    if (y > max) y = 0;
    table->setContentOffset({0, y});
    window->layoutIfNeeded();
    host.render(window.get(), 2);
    cpu.push_back(threadMs() - cpuStart);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  downloaded += (running->completionPercent() - lastFraction) * double(kBigFile);
  double total = 0;
  for (double v : ms) total += v;

  std::printf("cache screen, %d tasks (one downloading over loopback), scale 2, %d refreshes\n",
              kTasks, refreshes);
  std::printf("  main-thread CPU ms per refresh: median %.2f  p95 %.2f  worst %.2f  (target < 8)\n",
              percentile(cpu, 0.5), percentile(cpu, 0.95), percentile(cpu, 1.0));
  std::printf("  wall ms per refresh:            median %.2f  p95 %.2f  worst %.2f\n",
              percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 1.0));
  std::printf("  downloaded meanwhile: %.0f MB in %.2f s (%d restarts)\n", downloaded / 1e6,
              total / 1000, restarts);

  window->setRootViewController(nullptr);
  VAZOdurovurez::resetShareDownloader();
  kit::RunLoop::main().drain();
  server.stop();
  kit::net::Reachability::setOverride(std::nullopt);
  kit::AppFolders::setHome("");
  return 0;
}
