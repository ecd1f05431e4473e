// player-view: the app's player screen for files or URLs, presented full screen as a page
// opens it (landscape, bars, gestures, play-model menu, the VR view), in a window or headless
// writing a screenshot. The desktop controls are those of the app (README).
//
//   player-view --play clip.mp4 [--play next.mp4 ...] [--type N] [--local] [--name TEXT ...]
//               [--glass ID] [--guide] [host options: --headless, --screenshot FILE, ...]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/CoBaseUtils.h"
#include "kit/core/Dispatch.h"
#include "kit/core/UserDefaults.h"
#include "kit/host/Host.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "player/PXM3DPlayerManager.h"
#include "player/PXMChosenHeadset.h"
#include "player/PXMUserGuide.h"
#include "player/PXMVideoPlayViewController.h"
#include "tools/common/ToolSupport.h"

namespace {

using tool_support::glassNumbers;
using tool_support::number;
using tool_support::toURL;

struct Options {
  std::vector<std::string> urls;
  std::vector<std::string> names;
  int videoType = 0;
  bool online = true;
  std::optional<int64_t> glass;
  bool guide = false;
};
Options gOptions;

// The neutral lens: what a phone without a chosen headset from the database is given here.
const std::vector<double> kNeutralGlass = {0.02775, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The name a video is shown with: the given one, else the last part of its address.
std::string nameFor(size_t index) {
  if (index < gOptions.names.size()) return gOptions.names[index];
  const std::string& url = gOptions.urls[index];
  auto slash = url.find_last_of('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

// A black page that opens the player as the app's pages do, and quits when it is closed.
class OpenerViewController : public kit::ViewController {
 public:
  void viewDidLoad() override {
    kit::ViewController::viewDidLoad();
    view()->setBackgroundColor(kit::Color::black());
  }
  void viewDidAppear(bool animated) override {
    kit::ViewController::viewDidAppear(animated);
    if (opened_) return;
    opened_ = true;
    std::vector<std::string> names;
    for (size_t i = 0; i < gOptions.urls.size(); ++i) names.push_back(nameFor(i));
    auto player = PXMVideoPlayViewController::videoPlayerWithVideoNames(names, gOptions.urls);
    player->setPlayModel(PXM3DPlayerManager::playModelWithVideoType(gOptions.videoType), gOptions.online);
    player->setVideoPlayEndBlock([](const std::optional<std::string>&, const std::optional<std::string>& name,
                                    int64_t seconds, const std::optional<std::string>&,
                                    const std::optional<std::string>& nextName) {
      std::printf("player-view: %s ended at %lld s%s%s\n", name.value_or("?").c_str(),
                  static_cast<long long>(seconds), nextName ? ", next: " : "",
                  nextName.value_or("").c_str());
    });
    kit::Weak<OpenerViewController> weak(this);
    player->setDismissCallBackBlock([weak] {
      if (auto* self = weak.get())
        self->dismissViewController(true, [] { kit::Application::shared().terminate(); });
    });
    player_ = player;
    presentViewController(player, false);
  }
  // Ends playback before the process goes (the media threads must not outlive the app).
  void stop() {
    if (auto player = player_.lock()) player->stopMoviePlayer();
  }

 private:
  bool opened_ = false;
  std::weak_ptr<PXMVideoPlayViewController> player_;
};

class PlayerViewDelegate : public kit::ApplicationDelegate {
 public:
  bool didFinishLaunching(const LaunchOptions&) override {
    PXMChosenHeadset::setShared(std::make_shared<PXMFixedHeadset>(glass_));
    if (!gOptions.guide) {
      // As after the first run: the guide has been seen and the version is known.
      kit::UserDefaults::standard().setBool(PXMUserGuide::kShowedKey, true);
      CoBaseUtils::isFirstLaunching();
    }
    window_ = std::make_shared<kit::Window>(kit::Screen::main().bounds());
    window_->setRootViewController(std::make_shared<OpenerViewController>());
    window_->makeKeyAndVisible();
    return true;
  }
  std::shared_ptr<kit::Window> window() const override { return window_; }
  void willTerminate() override {
    if (auto opener = std::dynamic_pointer_cast<OpenerViewController>(window_->rootViewController()))
      opener->stop();
  }

  std::vector<double> glass_ = kNeutralGlass;

 private:
  std::shared_ptr<kit::Window> window_;
};

std::vector<double> gGlass = kNeutralGlass;

}  // namespace

int main(int argc, char** argv) {
  const std::vector<kit::AppOption> appOptions = {
      {"--play", "URL", "a file, file:// URL or http(s) URL (HLS too); repeat for a queue",
       [](const std::string& v, std::string&) {
         gOptions.urls.push_back(toURL(v));
         return true;
       }},
      {"--name", "TEXT", "the name shown for the video of the same place in the queue",
       [](const std::string& v, std::string&) {
         gOptions.names.push_back(v);
         return true;
       }},
      {"--type", "N", "the server's video type 0..11 (default 0, flat; 6 is 360, 1 split screen)",
       [](const std::string& v, std::string& e) {
         double n = 0;
         if (!number(v, n, e)) return false;
         gOptions.videoType = int(n);
         return true;
       }},
      {"--local", "", "open as a local file (the remembered play model, not the type's)",
       [](const std::string&, std::string&) {
         gOptions.online = false;
         return true;
       }},
      {"--glass", "ID", "the chosen headset from the glasses database (default: a neutral lens)",
       [](const std::string& v, std::string& e) {
         double n = 0;
         if (!number(v, n, e)) return false;
         gOptions.glass = int64_t(n);
         return true;
       }},
      {"--guide", "", "show the first-run guide as on a first start",
       [](const std::string&, std::string&) {
         gOptions.guide = true;
         return true;
       }},
  };
  kit::HostOptions options;
  std::string error;
  if (!kit::parseHostOptions(argc, argv, options, error, appOptions)) {
    std::fprintf(stderr, "%s\n\n%s", error.c_str(), kit::hostUsage(argv[0], appOptions).c_str());
    return 2;
  }
  if (options.help || gOptions.urls.empty()) {
    std::fputs(kit::hostUsage(argv[0], appOptions).c_str(), options.help ? stdout : stderr);
    return options.help ? 0 : 2;
  }
  if (gOptions.glass && !glassNumbers(*gOptions.glass, gGlass, error)) {
    std::fprintf(stderr, "player-view: %s\n", error.c_str());
    return 2;
  }
  return kit::applicationMain(
      argc, argv,
      [] {
        auto delegate = std::make_shared<PlayerViewDelegate>();
        delegate->glass_ = gGlass;
        return delegate;
      },
      options);
}
