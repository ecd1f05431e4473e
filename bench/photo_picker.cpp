// The photo picker over a library of 20 photos of 4000 × 3000 pixels (12-megapixel JPEGs), on a
// 375x667-point window at scale 2, in real time (the clock follows the wall clock). Frames are
// drawn as the app's host draws them: the main queue's work, layout, then what changed drawn
// into the kept picture of the screen (ScreenFrame, incremental), at most one frame per refresh
// (60 Hz), the main thread waiting on its run loop in between. With --full-redraw every turn
// draws the whole window into a new bitmap without waiting (how this benchmark drew before).
//
// The photos come in three sets: as a program writes them (no EXIF block), as cameras write
// them (an EXIF block with a 160 × 120 thumbnail, smaller than the grid's 184-pixel cells, so
// they are decoded from the photo all the same) and as phones write them (a 320 × 240 one).
//
// - the picker presented (the single pick with the square crop, as the account settings open
//   it): the time until its first frame is drawn, and until its first settled frame (the
//   presentation over and every photo's thumbnail shown); the first round finds no thumbnail
//   kept, the later ones (the picker opened again) may;
// - a tap on the first photo: the time until the crop editor shows the photo;
// - "选取": the time until the caller has the cropped photo;
// - the longest frame of each part (how long the window stood frozen).
//
// Run from a Release build:
//   build/release/bench/photo_picker [rounds] [plain|camera|phone|all] [--full-redraw]
// (default 3 rounds of every set).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/services/PhotoLibrary.h"
#include "kit/services/PhotoPicker.h"
#include "kit/testing/TempDir.h"
#include "kit/testing/UIDriver.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Layer.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "PhotoBenchSupport.h"

namespace {

using namespace kit;
using namespace photo_bench;

constexpr int kPhotos = 20;
constexpr double kTimeout = 60;

double nowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The clock follows the wall clock from the start.
struct RealTime {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  double base = nowSeconds();
  double start = clock->now();
  void sync() const { clock->set(std::max(clock->now(), start + nowSeconds() - base)); }
};

// What one part took: the time until `done`, and its longest frame.
struct Timing {
  double ms = -1;
  double worstFrameMs = 0;
};

// How frames are drawn: as the host does, or the whole window on every turn.
struct Frames {
  bool fullRedraw = false;
  ScreenFrame screen;
  double lastFrame = -1;
};

// Draws frames until `done` holds after one; the time counts from `since`.
Timing framesUntil(Frames& frames, Window& window, const RealTime& time, double since,
                   const std::function<bool()>& done, double firstFrameMs = 0) {
  constexpr double kRefresh = 1.0 / 60;
  Timing t;
  t.worstFrameMs = firstFrameMs;
  bool drewOnce = false;
  double wait = 0;
  while (nowSeconds() - since < kTimeout) {
    if (frames.fullRedraw) {
      const double f0 = nowSeconds();
      time.sync();
      RunLoop::main().runOnce(0);
      window.layoutIfNeeded();
      auto context = GraphicsContext::bitmap(window.bounds().size, 2, true);
      window.drawHierarchy(*context);
      t.worstFrameMs = std::max(t.worstFrameMs, (nowSeconds() - f0) * 1e3);
    } else {
      // The host's turn: the queue's work (or, with none, a wait for work or for the next
      // refresh), layout, and a frame when something changed and the refresh slot has come.
      // The clock is manual, so the run loop cannot wake for its timers: the wait is one
      // refresh at most.
      time.sync();
      const double f0 = nowSeconds();
      const bool worked = RunLoop::main().runOnce(wait);
      const double busy = worked ? f0 : nowSeconds();  // an idle turn slept first
      time.sync();
      window.layoutIfNeeded();
      bool drew = false;
      wait = kRefresh;
      if (frames.screen.needsRender(&window) || Layer::anyLayerAnimating() || !drewOnce) {
        const double due = frames.lastFrame + kRefresh;
        if (nowSeconds() >= due - 0.001) {
          frames.screen.render(&window, 2);
          frames.lastFrame = nowSeconds();
          drew = drewOnce = true;
        } else {
          wait = due - nowSeconds();
        }
      }
      if (worked || drew) t.worstFrameMs = std::max(t.worstFrameMs, (nowSeconds() - busy) * 1e3);
      if (worked) wait = 0;
      if (!drew && !done()) continue;
    }
    if (done()) {
      t.ms = (nowSeconds() - since) * 1e3;
      return t;
    }
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  std::string only = "all";
  Frames frames;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--full-redraw") == 0)
      frames.fullRedraw = true;
    else if (std::atoi(argv[i]) > 0)
      rounds = std::atoi(argv[i]);
    else
      only = argv[i];
  }
  kit::testing::TempDir home("photo-picker-bench");
  AppFolders::setHome(home.path());
  struct Set {
    const char* name;
    std::string folder;
    int thumbnailWidth, thumbnailHeight;
  };
  std::vector<Set> sets = {{"plain", home.path() + "/plain", 0, 0},
                           {"camera", home.path() + "/camera", 160, 120},
                           {"phone", home.path() + "/phone", 320, 240}};
  std::erase_if(sets, [&](const Set& set) { return only != "all" && only != set.name; });
  if (sets.empty()) {
    std::fprintf(stderr, "usage: photo_picker [rounds] [plain|camera|phone|all] [--full-redraw]\n");
    return 2;
  }
  std::printf("writing %d photos of 4000 x 3000...\n", kPhotos);
  std::vector<ThumbnailSet> thumbnailSets;
  for (const Set& set : sets)
    if (set.thumbnailWidth)
      thumbnailSets.push_back({set.folder, set.thumbnailWidth, set.thumbnailHeight});
  writePhotos(home.path() + "/plain", kPhotos, thumbnailSets);
  // One photo of each set decoded whole, and reduced for a thumbnail and for the crop editor.
  for (const Set& set : sets) {
    const std::string photo = set.folder + "/IMG_0001.jpg";
    double t = nowSeconds();
    auto whole = Image::fromFile(photo);
    const double wholeMs = (nowSeconds() - t) * 1e3;
    t = nowSeconds();
    auto thumbnail = Image::decodeRasterFile(photo, {184, 184}, DownscaleMode::AspectFill,
                                             PhotoLibrary::kPhotoBounds)
                         .image;
    const double thumbnailMs = (nowSeconds() - t) * 1e3;
    t = nowSeconds();
    auto screen = Image::decodeRasterFile(photo, {750, 750}, DownscaleMode::AspectFill,
                                          PhotoLibrary::kPhotoBounds)
                      .image;
    const double screenMs = (nowSeconds() - t) * 1e3;
    std::printf(
        "%s: one photo decoded whole %.1f ms, for a thumbnail %.1f ms, for the crop "
        "editor %.1f ms\n",
        set.name, wholeMs, thumbnailMs, screenMs);
    if (!whole || !thumbnail || !screen) return 1;
  }

  RealTime time;
  setClock(time.clock);
  auto window = std::make_shared<Window>(Rect{0, 0, 375, 667});
  window->makeKeyAndVisible();
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  kit::testing::UIDriver driver(window, time.clock);
  framesUntil(frames, *window, time, nowSeconds(), [] { return true; });

  bool ok = true;
  for (size_t set = 0; ok && set < sets.size(); ++set) {
    PhotoLibrary::shared().setRootPath(sets[set].folder);
    std::printf("%s photos (%s)%s:\n", sets[set].name,
                sets[set].thumbnailWidth
                    ? (std::to_string(sets[set].thumbnailWidth) + " x " +
                       std::to_string(sets[set].thumbnailHeight) + " EXIF thumbnails")
                          .c_str()
                    : "no EXIF block",
                frames.fullRedraw ? ", the whole window drawn every turn" : "");
    for (int round = 0; ok && round < rounds; ++round) {
      int picked = 0;
      std::shared_ptr<NavigationController> picker;
      // Presented: the first frame, then the settled one.
      double t0 = nowSeconds();
      picker = PhotoPicker::singlePicker(
          true, [&](std::shared_ptr<Image> image, std::optional<PickedPhoto>) {
            picked += image ? 1 : 0;
          });
      root->presentViewController(picker, true);
      Timing first = framesUntil(frames, *window, time, t0, [] { return true; });
      Timing shown = framesUntil(frames, *window, time, t0,
                                 [&] { return thumbnailsShown(*window) == kPhotos; });
      Timing settled = framesUntil(
          frames, *window, time, t0,
          [&] {
            return root->presentedViewController() && !Layer::anyLayerAnimating() &&
                   thumbnailsShown(*window) == kPhotos;
          },
          std::max(first.worstFrameMs, shown.worstFrameMs));
      ok = shown.ms >= 0 && settled.ms >= 0;
      // The crop editor on the first photo.
      Timing crop;
      if (ok) {
        View* cell = nullptr;
        collect(window.get(), [&](View* v) {
          if (!cell && dynamic_cast<CollectionViewCell*>(v)) cell = v;
        });
        double t1 = nowSeconds();
        ok = cell && driver.tap(cell);
        crop = framesUntil(frames, *window, time, t1, [&] {
          if (picker->viewControllers().size() != 3) return false;
          bool shown = false, spinning = false;
          collect(picker->topViewController()->view().get(), [&](View* v) {
            if (auto* image = dynamic_cast<ImageView*>(v); image && image->image()) shown = true;
            if (auto* s = dynamic_cast<ActivityIndicatorView*>(v); s && !s->isHidden())
              spinning = true;
          });
          return shown && !spinning;
        });
        ok = ok && crop.ms >= 0;
      }
      // "选取".
      Timing choose;
      if (ok) {
        double t2 = nowSeconds();
        ok = driver.tapText(PhotoPicker::kChooseTitle);
        choose = framesUntil(frames, *window, time, t2, [&] { return picked == 1; });
        ok = ok && choose.ms >= 0;
        framesUntil(frames, *window, time, nowSeconds(),
                    [&] { return !root->presentedViewController(); });
      }
      if (!ok) break;
      std::printf(
          "  round %d: picker first frame %6.1f ms, all thumbnails %6.1f ms, settled %6.1f ms "
          "(worst frame %5.1f ms); crop editor shows the photo %6.1f ms (worst frame %5.1f ms); "
          "choose to the caller %6.1f ms (worst frame %5.1f ms)\n",
          round + 1, first.ms, shown.ms, settled.ms, settled.worstFrameMs, crop.ms,
          crop.worstFrameMs, choose.ms, choose.worstFrameMs);
    }
  }
  if (!ok) std::fprintf(stderr, "the picker did not show its photos or did not pick\n");
  window.reset();
  RunLoop::main().drain();
  PhotoLibrary::shared().setRootPath(std::nullopt);
  setClock(nullptr);
  AppFolders::setHome("");
  return ok ? 0 : 1;
}
