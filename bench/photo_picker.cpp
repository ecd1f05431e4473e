// The photo picker over a library of 20 photos of 4000 × 3000 pixels (12-megapixel JPEGs), on a
// 375x667-point window at scale 2, in real time (the clock follows the wall clock; each frame is
// the main queue's work, layout and the whole window drawn, as the host does):
//
// - the picker presented (the single pick with the square crop, as the account settings open
//   it): the time until its first frame is drawn, and until its first settled frame (the
//   presentation over and every photo's thumbnail shown); the first round finds no thumbnail
//   kept, the later ones (the picker opened again) may;
// - a tap on the first photo: the time until the crop editor shows the photo;
// - "选取": the time until the caller has the cropped photo;
// - the longest frame of each part (how long the window stood frozen).
//
// Run from a Release build: build/release/bench/photo_picker [rounds] (default 3).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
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

namespace {

using namespace kit;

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

// Draws frames, as the host does, until `done` holds after one; the time counts from `since`.
Timing framesUntil(Window& window, const RealTime& time, double since,
                   const std::function<bool()>& done, double firstFrameMs = 0) {
  Timing t;
  t.worstFrameMs = firstFrameMs;
  while (nowSeconds() - since < kTimeout) {
    const double f0 = nowSeconds();
    time.sync();
    RunLoop::main().runOnce(0);
    window.layoutIfNeeded();
    auto context = GraphicsContext::bitmap(window.bounds().size, 2, true);
    window.drawHierarchy(*context);
    t.worstFrameMs = std::max(t.worstFrameMs, (nowSeconds() - f0) * 1e3);
    if (done()) {
      t.ms = (nowSeconds() - since) * 1e3;
      return t;
    }
  }
  return t;
}

void collect(View* view, const std::function<void(View*)>& visit) {
  visit(view);
  for (auto& sub : view->subviews()) collect(sub.get(), visit);
}

// Thumbnails shown in the grid's cells.
int thumbnailsShown(Window& window) {
  int n = 0;
  collect(&window, [&](View* v) {
    if (!dynamic_cast<CollectionViewCell*>(v)) return;
    collect(v, [&](View* inner) {
      if (auto* image = dynamic_cast<ImageView*>(inner); image && image->image()) ++n;
    });
  });
  return n;
}

// The photos: a coarse checkerboard over a tint, so that they compress like pictures, not
// like a flat colour.
void writePhotos(const std::string& folder) {
  FileManager::createDirectory(folder);
  for (int i = 0; i < kPhotos; ++i) {
    const uint32_t tint = 0xFF000000u | uint32_t(0x2A6F97 + i * 0x0B1D07) % 0xFFFFFF;
    std::vector<uint32_t> pixels(size_t(4000) * 3000);
    for (int y = 0; y < 3000; ++y)
      for (int x = 0; x < 4000; ++x)
        pixels[size_t(y) * 4000 + size_t(x)] =
            tint ^ uint32_t(((x / 37 + y / 41) % 3) * 0x151515 + (x * 7 + y * 13) % 16);
    auto image =
        Image::fromPixels(4000, 3000, reinterpret_cast<const uint8_t*>(pixels.data()), 4000 * 4);
    char name[32];
    std::snprintf(name, sizeof name, "/IMG_%04d.jpg", i + 1);
    FileManager::writeFileAtomically(folder + name, image->jpegData(0.9));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  kit::testing::TempDir home("photo-picker-bench");
  AppFolders::setHome(home.path());
  const std::string folder = home.path() + "/photos";
  std::printf("writing %d photos of 4000 x 3000...\n", kPhotos);
  writePhotos(folder);
  PhotoLibrary::shared().setRootPath(folder);
  // One photo decoded whole, and reduced for a thumbnail and for the crop editor.
  {
    const std::string photo = folder + "/IMG_0001.jpg";
    double t = nowSeconds();
    auto whole = Image::fromFile(photo);
    const double wholeMs = (nowSeconds() - t) * 1e3;
    t = nowSeconds();
    auto thumbnail = Image::fromFileScaledDown(photo, {184, 184}, DownscaleMode::AspectFill);
    const double thumbnailMs = (nowSeconds() - t) * 1e3;
    t = nowSeconds();
    auto screen = Image::fromFileScaledDown(photo, {750, 750}, DownscaleMode::AspectFill);
    const double screenMs = (nowSeconds() - t) * 1e3;
    std::printf("one photo decoded whole %.1f ms, for a thumbnail %.1f ms, for the crop editor "
                "%.1f ms\n",
                wholeMs, thumbnailMs, screenMs);
    if (!whole || !thumbnail || !screen) return 1;
  }

  RealTime time;
  setClock(time.clock);
  auto window = std::make_shared<Window>(Rect{0, 0, 375, 667});
  window->makeKeyAndVisible();
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  kit::testing::UIDriver driver(window, time.clock);
  framesUntil(*window, time, nowSeconds(), [] { return true; });

  bool ok = true;
  for (int round = 0; ok && round < rounds; ++round) {
    int picked = 0;
    std::shared_ptr<NavigationController> picker;
    // Presented: the first frame, then the settled one.
    double t0 = nowSeconds();
    picker = PhotoPicker::singlePicker(
        true, [&](std::shared_ptr<Image> image, std::optional<PickedPhoto>) { picked += image ? 1 : 0; });
    root->presentViewController(picker, true);
    Timing first = framesUntil(*window, time, t0, [] { return true; });
    Timing settled = framesUntil(
        *window, time, t0,
        [&] {
          return root->presentedViewController() && !Layer::anyLayerAnimating() &&
                 thumbnailsShown(*window) == kPhotos;
        },
        first.worstFrameMs);
    ok = settled.ms >= 0;
    // The crop editor on the first photo.
    Timing crop;
    if (ok) {
      View* cell = nullptr;
      collect(window.get(), [&](View* v) {
        if (!cell && dynamic_cast<CollectionViewCell*>(v)) cell = v;
      });
      double t1 = nowSeconds();
      ok = cell && driver.tap(cell);
      crop = framesUntil(*window, time, t1, [&] {
        if (picker->viewControllers().size() != 3) return false;
        bool shown = false, spinning = false;
        collect(picker->topViewController()->view().get(), [&](View* v) {
          if (auto* image = dynamic_cast<ImageView*>(v); image && image->image()) shown = true;
          if (auto* s = dynamic_cast<ActivityIndicatorView*>(v); s && !s->isHidden()) spinning = true;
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
      choose = framesUntil(*window, time, t2, [&] { return picked == 1; });
      ok = ok && choose.ms >= 0;
      framesUntil(*window, time, nowSeconds(), [&] { return !root->presentedViewController(); });
    }
    if (!ok) break;
    std::printf(
        "round %d: picker first frame %7.1f ms, settled %7.1f ms (worst frame %6.1f ms); crop "
        "editor shows the photo %7.1f ms (worst frame %6.1f ms); choose to the caller %7.1f ms "
        "(worst frame %6.1f ms)\n",
        round + 1, first.ms, settled.ms, settled.worstFrameMs, crop.ms, crop.worstFrameMs,
        choose.ms, choose.worstFrameMs);
  }
  if (!ok) std::fprintf(stderr, "the picker did not show its photos or did not pick\n");
  window.reset();
  RunLoop::main().drain();
  PhotoLibrary::shared().setRootPath(std::nullopt);
  setClock(nullptr);
  AppFolders::setHome("");
  return ok ? 0 : 1;
}
