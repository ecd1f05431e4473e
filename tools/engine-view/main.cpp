// engine-view: plays a file or URL through the VR engine (media back end, frame pump,
// renderer) in a chosen play model, in a window or headless writing PNG frames, to look at
// what the engine draws.
//
//   engine-view --play clip.mp4 [--play next.m3u8 ...] [--model N] [--distortion [--glass ID]]
//               [--yaw DEG] [--pitch DEG] [--start S]
//               [--frames DIR [--every S] [--size WxH] [--seconds S]] [host options]

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"
#include "kit/gl/GLContext.h"
#include "kit/host/Host.h"
#include "kit/media/AudioSession.h"
#include "kit/media/MediaPlayer.h"
#include "kit/media/MediaPlayerItem.h"
#include "kit/render/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "tools/common/ToolSupport.h"
#include "vr/player/GLES2VideoController.h"
#include "vr/player/PlayerManager.h"

namespace {

using tool_support::glassNumbers;
using tool_support::number;
using tool_support::toURL;

struct Options {
  std::vector<std::string> urls;
  int model = 4;
  bool distortion = false;
  std::optional<int64_t> glass;  // a headset of the glasses database; none: the neutral lens
  double yaw = 0, pitch = 0;     // the head's fixed look, in degrees
  double start = 0;
  std::string framesDir;  // headless: write PNGs here
  double every = 0.5;
  int width = 1334, height = 750;
  double seconds = 0;  // 0: until the queue ends
};
Options gOptions;

// The neutral lens (no headset) and a phone's screen of about 11 x 6.2 cm.
const std::vector<double> kNeutralGlass = {0.02775, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr float kScreenWidthMetres = 0.1105f, kScreenHeightMetres = 0.0622f,
                kLensSeparation = 0.062f, kDepth = -1.0f;

std::vector<double> gGlassNumbers = kNeutralGlass;

std::shared_ptr<GLES2VideoController> makeEngine(int width, int height) {
  std::vector<kit::MediaTime> starts(gOptions.urls.size(), kit::MediaTime::zero());
  if (!starts.empty()) starts[0] = kit::MediaTime::withSeconds(gOptions.start);
  auto engine = GLES2VideoController::initWithUrlStrings(gOptions.urls, starts,
                                                         HeadTracking::looking(gOptions.yaw, gOptions.pitch));
  engine->setWindowSize(width, height);
  engine->setPlayModel(gOptions.model);
  engine->setDistortionFlag(gOptions.distortion);
  engine->setGlassInfo(gGlassNumbers, kScreenWidthMetres, kScreenHeightMetres, kLensSeparation,
                       kDepth);
  return engine;
}

const char* statusName(uint32_t status) {
  switch (status) {
    case 1:
      return "preparing";
    case 2:
      return "error";
    case 4:
      return "playing";
    case 8:
      return "paused";
    case 16:
      return "buffering";
    case 32:
      return "finished";
    default:
      return "?";
  }
}

// Headless: a manual clock steps the display refreshes; the media threads are waited for
// whenever the back end waits, so every frame shows as it would on a display. A clip with
// sound is timed by the audio device, which takes its samples at the real pace: then the
// steps are held back to real time too, or the pictures would race ahead of the sound and be
// dropped.
int runHeadless() {
  ::mkdir(gOptions.framesDir.c_str(), 0755);
  auto clock = std::make_shared<kit::ManualClock>(1000.0);
  kit::setClock(clock);
  kit::AudioSession::setAudioDriver("dummy");
  if (!kit::GLContext::shared()) {
    std::fprintf(stderr, "engine-view: no OpenGL ES context: %s\n",
                 kit::GLContext::creationError().c_str());
    return 1;
  }
  auto engine = makeEngine(gOptions.width, gOptions.height);
  auto view = engine->view();
  engine->eglView()->setContentScale(1);
  view->setFrame({0, 0, double(gOptions.width), double(gOptions.height)});
  view->layoutIfNeeded();

  uint32_t lastStatus = 0;
  int written = 0;
  double sinceShot = gOptions.every;
  const double limit = gOptions.seconds > 0 ? gOptions.seconds : 3600;
  const auto realStart = std::chrono::steady_clock::now();
  for (double t = 0; t < limit; t += 1.0 / 60) {
    const uint32_t status = engine->playerStatus();
    if (status != lastStatus) {
      std::printf("engine-view: %.2f s: status %u (%s)\n", t, status, statusName(status));
      lastStatus = status;
    }
    if (status == GLES2VideoController::kStatusFinished ||
        status == GLES2VideoController::kStatusError)
      break;
    kit::MediaPlayer::waitForReports();
    if (auto player = PlayerManager::shareManager()->playerInstance()) {
      kit::RunLoop::main().runUntil(
          [&] {
            return player->timeControlStatus() !=
                   kit::MediaPlayer::TimeControlStatus::WaitingToPlayAtSpecifiedRate;
          },
          15);
    }
    if (auto player = PlayerManager::shareManager()->playerInstance()) {
      auto item = player->currentItem();
      if (item && item->audioTimeForHostTime(clock->now()))
        std::this_thread::sleep_until(realStart + std::chrono::duration<double>(t));
    }
    clock->advance(1.0 / 60);
    kit::RunLoop::main().drain();
    sinceShot += 1.0 / 60;
    if (sinceShot + 1e-9 >= gOptions.every && engine->eglView()->presentedImage()) {
      char name[64];
      std::snprintf(name, sizeof name, "/frame-%04d.png", written++);
      engine->eglView()->presentedImage()->writePNG(gOptions.framesDir + name);
      sinceShot = 0;
    }
  }
  std::printf("engine-view: %llu frames drawn, %d PNGs in %s\n",
              static_cast<unsigned long long>(engine->framesDrawn()), written,
              gOptions.framesDir.c_str());
  engine->uninit();
  engine.reset();
  kit::MediaPlayer::waitForReports();
  kit::RunLoop::main().drain();
  kit::setClock(nullptr);
  return 0;
}

// In a window: the engine's view fills it.
class EngineViewDelegate : public kit::ApplicationDelegate {
 public:
  bool didFinishLaunching(const LaunchOptions&) override {
    const kit::Rect bounds = kit::Screen::main().bounds();
    const double scale = kit::Screen::main().scale();
    engine_ = makeEngine(int(std::lround(bounds.width() * scale)),
                         int(std::lround(bounds.height() * scale)));
    window_ = std::make_shared<kit::Window>(bounds);
    window_->setRootViewController(engine_);
    window_->makeKeyAndVisible();
    return true;
  }
  void willTerminate() override {
    if (engine_) engine_->uninit();
  }
  std::shared_ptr<kit::Window> window() const override { return window_; }

 private:
  std::shared_ptr<GLES2VideoController> engine_;
  std::shared_ptr<kit::Window> window_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<kit::AppOption> appOptions = {
      {"--play", "URL", "a file, file:// URL or http(s) URL (HLS too); repeat for a queue",
       [](const std::string& v, std::string&) {
         gOptions.urls.push_back(toURL(v));
         return true;
       }},
      {"--model", "N", "play model 0..9 (default 4, flat)",
       [](const std::string& v, std::string& e) {
         double n = 0;
         if (!number(v, n, e)) return false;
         gOptions.model = int(n);
         return true;
       }},
      {"--distortion", "", "lens distortion on",
       [](const std::string&, std::string&) {
         gOptions.distortion = true;
         return true;
       }},
      {"--glass", "ID", "with --distortion: the lens of this headset of the glasses database",
       [](const std::string& v, std::string& e) {
         double n = 0;
         if (!number(v, n, e)) return false;
         gOptions.glass = int64_t(n);
         return true;
       }},
      {"--yaw", "DEGREES", "head turned about the vertical (positive: to the left)",
       [](const std::string& v, std::string& e) { return number(v, gOptions.yaw, e); }},
      {"--pitch", "DEGREES", "head tilted up (negative: down), after the turn",
       [](const std::string& v, std::string& e) { return number(v, gOptions.pitch, e); }},
      {"--start", "SECONDS", "start position of the first URL",
       [](const std::string& v, std::string& e) { return number(v, gOptions.start, e); }},
      {"--frames", "DIR", "headless: write PNG frames into DIR (no window)",
       [](const std::string& v, std::string&) {
         gOptions.framesDir = v;
         return true;
       }},
      {"--every", "SECONDS", "headless: media seconds between PNGs (default 0.5)",
       [](const std::string& v, std::string& e) { return number(v, gOptions.every, e); }},
      {"--size", "WxH", "headless: the view in pixels (default 1334x750)",
       [](const std::string& v, std::string& e) {
         if (std::sscanf(v.c_str(), "%dx%d", &gOptions.width, &gOptions.height) != 2 ||
             gOptions.width < 2 || gOptions.height < 2) {
           e = "--size needs WxH, e.g. 1334x750";
           return false;
         }
         return true;
       }},
      {"--seconds", "SECONDS", "headless: stop after this much media time",
       [](const std::string& v, std::string& e) { return number(v, gOptions.seconds, e); }},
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
  if (gOptions.glass) {
    if (!gOptions.distortion) {
      std::fprintf(stderr, "--glass needs --distortion\n");
      return 2;
    }
    if (!glassNumbers(*gOptions.glass, gGlassNumbers, error)) {
      std::fprintf(stderr, "engine-view: %s\n", error.c_str());
      return 2;
    }
  }
  if (!gOptions.framesDir.empty()) return runHeadless();
  return kit::applicationMain(
      argc, argv, [] { return std::make_shared<EngineViewDelegate>(); }, options);
}
