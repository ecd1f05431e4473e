// What the player screen's overlays cost on the main thread per display refresh, next to the
// engine's view alone: a landscape screen of 667x375 points at scale 2 (1334x750 pixels) whose
// window holds a GL view drawing a decoded 1920x1080 frame, under the player's own views as the
// screen stacks them (waiting card and loading circle hidden, the clear gesture surface, the
// error view hidden, the top and bottom bars). Cases per play model (0 split screen, 3 360 with
// the lens distortion on, 4 flat): the engine's view alone in the window; the player with its
// bars hidden (moved off the screen, as the screen hides them); the player with its bars shown
// and the elapsed time changing every refresh, as while a video plays.
//
// Each refresh: the GL view draws (upload, render, glFinish), then the host produces the
// screen's frame (ScreenFrame, incremental, as the app's host does). Printed: the main
// thread's CPU time per refresh, median and p95, and the overlay's share over the engine's
// view alone. llvmpipe's worker threads are not counted: they are the same in every case.
//
// Run from a Release build: build/release/bench/player_screen [refreshes] (default 600). The
// clip is made with the ffmpeg tool.

#include <GLES2/gl2.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PanoramaBench.h"
#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"
#include "kit/gl/GLContext.h"
#include "kit/gl/GLView.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/media/AudioSession.h"
#include "kit/media/MediaPlayer.h"
#include "kit/media/MediaPlayerItem.h"
#include "kit/media/PixelBuffer.h"
#include "kit/media/VideoOutput.h"
#include "kit/render/Image.h"
#include "kit/testing/MediaClips.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/Screen.h"
#include "kit/ui/UpdateCycle.h"
#include "kit/ui/Window.h"
#include "player/BDWVideoPalyBootomView.h"
#include "player/BDWVideoPlayTopView.h"
#include "player/PXMGestuerControlView.h"
#include "player/PXMLoadingCircleView.h"
#include "player/PXMPlayerErrorView.h"
#include "player/PXMWaitingView.h"

namespace {

using namespace kit;
using namespace panorama_bench;

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The player screen's views over the engine's view, laid out as the screen lays them out.
struct PlayerScreen {
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 667, 375});
  std::shared_ptr<PanoramaView> gl;
  std::shared_ptr<BDWVideoPlayTopView> top;
  std::shared_ptr<BDWVideoPalyBootomView> bottom;

  PlayerScreen(std::shared_ptr<PixelBuffer> picture, bool withOverlays) {
    window->setBackgroundColor(Color::black());
    gl = make<PanoramaView>(Rect{0, 0, 667, 375}, std::move(picture));
    window->addSubview(gl);
    if (!withOverlays) {
      window->layoutIfNeeded();
      return;
    }
    const Rect all{0, 0, 667, 375};
    auto waiting = std::make_shared<PXMWaitingView>(std::make_shared<const std::string>("张家界天门山云海全景"));
    waiting->setFrame(all);
    waiting->setAlpha(0);
    window->addSubview(waiting);
    auto circle = std::make_shared<PXMLoadingCircleView>();
    circle->setFrame(all);
    circle->setHidesWhenStopped(true);
    circle->stopAnimation();
    window->addSubview(circle);
    auto gestures = PXMGestuerControlView::gestuerControlView();
    gestures->setFrame(all);
    window->addSubview(gestures);
    auto error = PXMPlayerErrorView::playerErrorView();
    error->setFrame(all);
    error->setHidden(true);
    window->addSubview(error);
    top = BDWVideoPlayTopView::videoPlayTopView();
    top->setBackgroundColor(Color::patternImage(Image::named("player_loading_bgx")));
    top->setVideoName("张家界天门山云海日出全景：在玻璃栈道上俯瞰群峰");
    window->addSubview(top);
    bottom = BDWVideoPalyBootomView::videoPlayBootomView();
    bottom->setBackgroundColor(Color::patternImage(Image::named("player_loading_bgx")));
    window->addSubview(bottom);
    bottom->setTotalSeconds(4003);
    bottom->setLoadedSeconds(1900);
    bottom->setReady(true);
    bottom->setEnableNormalSwitchBtnWithSelected(true);
    showBars(true);
  }
  // Shown: the top bar under the status strip, the bottom bar along the bottom edge; hidden:
  // both moved off the screen.
  void showBars(bool shown) {
    top->setFrame({0, shown ? 20.0 : -64.0, 667, 44});
    bottom->setFrame({0, shown ? 315.0 : 375.0, 667, 60});
    window->layoutIfNeeded();
  }
};

struct Figures {
  double median, p95;
};

// Main-thread CPU time of each refresh: the GL view's drawing and the host's frame.
Figures run(PlayerScreen& screen, int refreshes, bool ticking) {
  ScreenFrame host;
  host.setIncremental(true);
  std::vector<double> cpu;
  for (int i = -10; i < refreshes; ++i) {  // ten refreshes to settle
    if (ticking) screen.bottom->setCurrentSeconds(1000 + i / 30.0);
    const double t0 = threadCpuMs();
    screen.gl->display();
    if (takeLayoutDirty()) screen.window->layoutIfNeeded();
    host.render(screen.window.get(), 2);
    const double spent = threadCpuMs() - t0;
    if (i >= 0) cpu.push_back(spent);
  }
  return {percentile(cpu, 0.5), percentile(cpu, 0.95)};
}

}  // namespace

int main(int argc, char** argv) {
  const int refreshes = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  auto picture = benchFrame("vrv-player-screen-bench");
  if (!picture) return 1;
  Screen::main().configure({375, 667}, 2);
  Screen::main().setInterfaceOrientation(InterfaceOrientation::LandscapeRight);

  std::printf("player_screen: 1334x750, 1920x1080 frame, %d refreshes; main-thread CPU ms per refresh\n",
              refreshes);
  std::printf("%-28s %9s %9s %9s %9s\n", "case", "median", "p95", "+median", "+p95");
  struct Model {
    int model;
    bool distortion;
    const char* name;
  };
  for (const Model& m : {Model{0, true, "model 0 (split, lens)"}, Model{3, true, "model 3 (360, lens)"},
                         Model{4, false, "model 4 (flat)"}}) {
    PlayerScreen alone(picture, false);
    PlayerScreen player(picture, true);
    if (!alone.gl->setUp(m.model, m.distortion) || !player.gl->setUp(m.model, m.distortion)) {
      std::fprintf(stderr, "renderer set-up failed\n");
      return 1;
    }
    const Figures base = run(alone, refreshes, false);
    player.showBars(false);
    const Figures hidden = run(player, refreshes, false);
    player.showBars(true);
    const Figures shown = run(player, refreshes, true);
    auto row = [&](const std::string& name, const Figures& f, bool compare) {
      if (compare)
        std::printf("%-28s %9.2f %9.2f %8.0f%% %8.0f%%\n", name.c_str(), f.median, f.p95,
                    100 * (f.median / base.median - 1), 100 * (f.p95 / base.p95 - 1));
      else
        std::printf("%-28s %9.2f %9.2f\n", name.c_str(), f.median, f.p95);
    };
    std::printf("%s\n", m.name);
    row("  engine view alone", base, false);
    row("  player, bars hidden", hidden, true);
    row("  player, bars shown, ticking", shown, true);
    alone.gl->tearDown();
    player.gl->tearDown();
  }
  return 0;
}
