// The process entry: hands control to the application main loop with PXMAppDelegate.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBuiltInSafariViewController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/shell/PXMAppDelegate.h"
#include "downloads/PXMCacheViewController.h"
#include "downloads/PXMFlyScreenController.h"
#include "downloads/PXMLocalVideoViewController.h"
#include "kit/core/Settings.h"
#include "kit/core/FileManager.h"
#include "kit/host/Host.h"
#include "kit/services/PushService.h"
#include "player/PXMVideoPlayViewController.h"
#include "topics/PXMMyDeviceViewController.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  const std::vector<kit::AppOption> appOptions = {
      {"--api", "URL", "the API server (default: the api.baseURL setting)", applyApiOption},
      {"--push", "FILE", "a push payload (JSON) to open once started", applyPushOption},
  };
  kit::HostOptions options;
  std::string error;
  if (!kit::parseHostOptions(argc, argv, options, error, appOptions)) {
    std::fprintf(stderr, "%s\n\n%s", error.c_str(), kit::hostUsage(argv[0], appOptions).c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kit::hostUsage(argv[0], appOptions).c_str(), stdout);
    return 0;
  }
  // The screens of the libraries, before the first screen is built.
  PXMBuiltInSafariViewController::registerScreens(PXMScreenRegistry::shared());
  PXMVideoPlayViewController::registerScreens(PXMScreenRegistry::shared());
  PXMCacheViewController::registerScreens(PXMScreenRegistry::shared());
  PXMFlyScreenController::registerScreens(PXMScreenRegistry::shared());
  PXMLocalVideoViewController::registerScreens(PXMScreenRegistry::shared());
  // The player takes the chosen headset's lens numbers from the chooser.
  PXMMyDeviceViewController::installChosenHeadset();
  return kit::applicationMain(argc, argv, [] { return std::make_shared<PXMAppDelegate>(); }, options);
}
