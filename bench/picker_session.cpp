// The photo picker late in a session: whether what a session leaves behind slows the picker's
// grid. A library of 22 photos of 4000 × 3000 pixels (12-megapixel JPEGs); each round first
// opens every registered screen against an in-process API sandbox with its data and pictures
// (pushed on a stack, or presented, settled on the clock, then closed), as a user who has been
// round the app would have, then presents the multiple picker with no thumbnail kept and times
// it, in real time, until every thumbnail shows: the main queue's work, layout and a frame of
// the window drawn as the host draws it (ScreenFrame, at most one per 60 Hz refresh), the clock
// following the wall clock meanwhile so that whatever timers a session left run as they would.
// Round 0 opens no screen first (a fresh process).
//
// After each round it prints what the process holds: run-loop timers, notification observers,
// threads, open descriptors and resident memory, and the picker's fill time. Something that grows over a
// session shows as a count that climbs round after round.
//
// Run from a Release build: build/release/bench/picker_session [rounds] (default 6).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/PXMNetworkTools.h"
#include "api/transport/RMUUid.h"
#include "api/transport/RQCache.h"
#include "app/base/AppUiScreens.h"
#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMBaseViewController.h"
#include "app/base/PXMScreenRegistry.h"
#include "shell/FeatureScreens.h"
#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Settings.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/media/MediaPlayer.h"
#include "kit/services/PhotoLibrary.h"
#include "kit/services/PhotoPicker.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/services/SecureStore.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/TempDir.h"
#include "kit/testing/UIDriver.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "player/PlayerScreens.h"
#include "tools/api-sandbox/ApiSandbox.h"
#include "vr/player/PlayerManager.h"
#include "PhotoBenchSupport.h"

namespace {

using namespace kit;
using namespace photo_bench;

constexpr int kPhotos = 22;

double nowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A line of /proc/self/status ("Threads", "VmRSS") as a number.
long statusValue(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  return -1;
}

long openDescriptors() {
  long n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 6;
  kit::testing::TempDir home("picker-session-bench");
  AppFolders::setHome(home.path() + "/home");
  std::printf("writing %d photos of 4000 x 3000...\n", kPhotos);
  const std::string photos = home.path() + "/photos";
  writePhotos(photos, kPhotos);

  auto clock = std::make_shared<ManualClock>();
  setClock(clock);
  SecureStore::setPath(home.path() + "/keychain.json");
  sandbox::Options options;
  options.dataDir = VRV_SANDBOX_DATA_DIR;
  options.staticDir = VRV_SANDBOX_STATIC_DIR;
  options.key = "B3nchK3y";
  sandbox::ApiSandbox server(options);
  if (!server.start()) {
    std::fprintf(stderr, "the sandbox did not start: %s\n", server.lastError().c_str());
    return 1;
  }
  Settings::shared().set("api.payloadKey", "B3nchK3y");
  Settings::shared().set("api.baseURL", server.baseURL());
  PXMNetworkTools::resetForTesting();
  RQCache::resetShareCache();
  RMUUid::resetForTesting();
  PXMDBToNetManager::resetForTesting();

  auto& registry = PXMScreenRegistry::shared();
  registerAppUiScreens(registry);
  registerPlayerScreens(registry);
  registerFeatureScreens(registry);

  auto window = std::make_shared<Window>(Rect{0, 0, 375, 667});
  window->makeKeyAndVisible();
  kit::testing::UIDriver driver(window, clock);
  ScreenFrame frame;

  auto settle = [&] {
    for (int i = 0; i < 3; ++i) {
      kit::testing::httpBarrier();
      driver.pump();
      driver.runUntil([] { return RemoteImageLoader::shared().pendingCount() == 0; }, 10);
      kit::testing::mainQueueBarrier();
    }
    driver.advance(1);
    frame.render(window.get(), 2);
  };

  // Every registered screen once, opened over a stack and closed.
  auto roundOfScreens = [&] {
    int opened = 0;
    for (const std::string& name : registry.screenNames()) {
      auto navigation =
          std::make_shared<PXMBaseNavigationController>(std::make_shared<PXMBaseViewController>());
      window->setRootViewController(navigation);
      driver.pump();
      auto screen = registry.make(name);
      if (!screen) continue;
      if (registry.opening(name) == PXMScreenRegistry::Opening::Present) {
        navigation->presentViewController(screen, false);
      } else {
        screen->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(screen, false);
      }
      settle();
      ++opened;
      if (navigation->presentedViewController()) navigation->dismissViewController(false);
      RunLoop::main().drain();
      window->setRootViewController(nullptr);
      RunLoop::main().drain();
      PlayerManager::shareManager()->releasePlayer();
      MediaPlayer::waitForReports();
      RunLoop::main().drain();
    }
    return opened;
  };

  std::printf("round  screens  fill ms  timers  observers  threads  fds  RSS MB\n");
  bool ok = true;
  for (int round = 0; ok && round <= rounds; ++round) {
    const int opened = round == 0 ? 0 : roundOfScreens();
    // No thumbnail kept: the library is set again.
    PhotoLibrary::shared().setRootPath(photos);
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    driver.pump();
    frame.render(window.get(), 2);
    auto selection = std::make_shared<std::vector<PickedPhoto>>();
    auto picker = PhotoPicker::multiplePicker(9, selection, [](bool) {});
    const double t0 = nowSeconds();
    const double clockStart = clock->now();
    root->presentViewController(picker, false);
    double lastFrame = -1;
    while (thumbnailsShown(*window) < kPhotos && nowSeconds() - t0 < 60) {
      clock->set(std::max(clock->now(), clockStart + nowSeconds() - t0));
      RunLoop::main().runOnce(1.0 / 240);
      window->layoutIfNeeded();
      if (nowSeconds() - lastFrame >= 1.0 / 60) {
        frame.render(window.get(), 2);
        lastFrame = nowSeconds();
      }
    }
    frame.render(window.get(), 2);
    const double fillMs = (nowSeconds() - t0) * 1e3;
    ok = thumbnailsShown(*window) == kPhotos;
    root->dismissViewController(false);
    RunLoop::main().drain();
    window->setRootViewController(nullptr);
    RunLoop::main().drain();
    std::printf("%5d  %7d  %7.0f  %6zu  %9zu  %7ld  %3ld  %6.1f\n", round, opened, fillMs,
                RunLoop::main().timerCount(), NotificationCenter::defaultCenter().observerCount(),
                statusValue("Threads"), openDescriptors(), double(statusValue("VmRSS")) / 1024);
    std::fflush(stdout);
  }
  if (!ok) std::fprintf(stderr, "the picker did not show every thumbnail\n");
  window.reset();
  RunLoop::main().drain();
  server.stop();
  PhotoLibrary::shared().setRootPath(std::nullopt);
  SecureStore::setPath("");
  setClock(nullptr);
  AppFolders::setHome("");
  return ok ? 0 : 1;
}
