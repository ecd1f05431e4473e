#include "shell/PXMCommandLine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/base/PXMScreenRegistry.h"
#include "app/base/PXMScreenRequest.h"
#include "shell/PXMAppDelegate.h"
#include "shell/PXMMainViewController.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Settings.h"
#include "kit/net/HttpClient.h"
#include "kit/services/PushService.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "kit/web/WebView.h"

namespace PXMCommandLine {

namespace {

constexpr const char* kOpenHelp =
    "once started, open the registered screen NAME on the selected tab (pushed, or presented "
    "like the player); K=V are URL-decoded, true/false are bools, integers and decimals are "
    "numbers, the rest text, K alone true; an unknown NAME lists the names and exits with "
    "status 2";

// The API server the app talks to (the local sandbox that ./run starts, for example).
bool applyApiOption(const std::string& value, std::string& error) {
  if (value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0) {
    error = "--api needs an http:// or https:// address, e.g. http://127.0.0.1:8080/";
    return false;
  }
  std::string base = value;
  if (base.back() != '/') base += '/';  // relative paths are resolved against a folder
  kit::Settings::shared().set("api.baseURL", base);
  return true;
}

// A push payload (a JSON file) delivered once the app has started, as a notification the user
// opened.
bool applyPushOption(const std::string& value, std::string& error) {
  if (!kit::FileManager::fileExists(value)) {
    error = "--push needs a JSON file with a push payload: " + value + " does not exist";
    return false;
  }
  kit::LocalPushService::queueLaunchPayloadFile(value);
  return true;
}

// A registered screen to open once start-up has finished.
bool applyOpenOption(const std::string& value, std::string& error) {
  auto request = PXMScreenRequest::parse(value, error);
  if (!request) {
    error = "--open: " + error;
    return false;
  }
  const std::vector<std::string> names = PXMScreenRegistry::shared().screenNames();
  if (std::find(names.begin(), names.end(), request->name) == names.end()) {
    error = "--open: no screen is registered as " + request->name + "; the registered screens:";
    for (const std::string& name : names) error += "\n  " + name;
    return false;
  }
  PXMAppDelegate::openOnceStarted(std::move(*request));
  return true;
}

bool gStartupProbe = false;

bool applyStartupTimeOption(const std::string&, std::string&) {
  gStartupProbe = true;
  return true;
}

// Whether the hosted window shows the tab root (and not the launch advertisement over it).
bool showsTabRoot() {
  kit::Window* window = kit::hostedWindow();
  if (!window) return false;
  const auto& root = window->rootViewController();
  return std::dynamic_pointer_cast<PXMMainViewController>(root) && root->isViewLoaded() &&
         root->view()->window() == window;
}

}  // namespace

void installStartupProbe(std::chrono::steady_clock::time_point mainStarted) {
  if (!gStartupProbe) return;
  kit::setFrameObserver([mainStarted] {
    if (!showsTabRoot()) return;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - mainStarted)
            .count();
    std::printf("tab root drawn: %.1f ms\n", ms);
    std::fflush(stdout);
    // A measurement ends here: nothing after the first frame is part of it.
    std::_Exit(0);
  });
}

std::vector<kit::AppOption> appOptions() {
  return {
      {"--api", "URL", "the API server (default: the api.baseURL setting)", applyApiOption},
      {"--push", "FILE", "a push payload (JSON) to open once started", applyPushOption},
      {"--open", "NAME[?K=V&...]", kOpenHelp, applyOpenOption},
      {"--startup-time", "",
       "measure start-up (bench/startup_bench): once the tab root has first been drawn (presented "
       "in the window, rendered headless), print \"tab root drawn: N ms\" (since main began) and "
       "exit at once",
       applyStartupTimeOption},
  };
}

bool isScreenshotPending() {
  // A reply on its way counts too, until it has been decoded (off the main thread) and handed
  // to the main queue: a page that asks again once its first answer came (the sub-page's
  // videos after its banners) has nothing queued on the main thread in between.
  // A request moves between the client's count and the hand-offs both ways (a reply handed to
  // the reply queue, a stored reply's read that sends the request after all): the hand-offs are
  // read before and after the client, so that one moving meanwhile is seen in either.
  return PXMAppDelegate::isOpenPending() || kit::WebView::isAnyShownViewLoading() ||
         kit::RemoteImageLoader::shared().pendingCount() > 0 || kit::pendingMainHandoffs() > 0 ||
         kit::net::HttpClient::shared().pendingCount() > 0 || kit::pendingMainHandoffs() > 0;
}

}  // namespace PXMCommandLine
