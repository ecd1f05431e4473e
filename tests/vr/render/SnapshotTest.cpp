// The engine inside a GL view: a 360 test picture drawn in the panorama and split-screen play
// models, composited by the view and written as PNG files for people to look at (into
// $VRV_SNAPSHOT_DIR when set, else a temporary folder that is removed again).

#include <filesystem>
#include <string>

#include "kit/gl/GLView.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/testing/TempDir.h"
#include "tests/vr/render/RenderTestSupport.h"
#include "vr/render/PlayerRender.h"

namespace vrtest {
namespace {

// An equirectangular test picture: the four quadrants in muted colours, a grid line every
// 15 degrees, the horizon and the straight-ahead meridian (u = 0.25) in yellow.
Nv12Image panoramaFrame(int width, int height) {
  return Nv12Image::fromRgb(width, height, [=](int x, int y) {
    const double u = (x + 0.5) / width, v = (y + 0.5) / height;
    const double lonStep = width / 24.0, latStep = height / 12.0;
    const bool horizon = std::abs(y - height / 2) < 3, ahead = std::abs(x - width / 4) < 3;
    if (horizon || ahead) return Rgb{230, 200, 40};
    if (std::fmod(x, lonStep) < 2 || std::fmod(y, latStep) < 2) return Rgb{235, 235, 235};
    const bool left = u < 0.5, top = v < 0.5;
    return top ? (left ? Rgb{170, 60, 60} : Rgb{60, 150, 70})
               : (left ? Rgb{60, 80, 170} : Rgb{120, 120, 120});
  });
}

class PlayerView : public kit::GLView {
 public:
  using kit::GLView::GLView;
  PlayerRender* render = nullptr;
  Nv12Textures* textures = nullptr;

 protected:
  void drawGL() override {
    render->draw(textures->target(), textures->luma(), textures->target(), textures->chroma());
  }
};

TEST_F(GlTest, PanoramaSnapshotsThroughTheGlView) {
  // The pictures go where VRV_SNAPSHOT_DIR says, to be looked at; else into a folder of this
  // run's own, so that test runs side by side never write the same file.
  kit::testing::TempDir scratch;
  const char* given = std::getenv("VRV_SNAPSHOT_DIR");
  std::filesystem::path folder = given ? std::filesystem::path(given)
                                       : std::filesystem::path(scratch.path());
  std::filesystem::create_directories(folder);

  Nv12Image frame = panoramaFrame(1920, 960);
  Nv12Textures textures;
  ASSERT_TRUE(textures.upload(frame.frame()));
  // An iPhone 6 in landscape: 1334 × 750 pixels, 0.104 × 0.0586 m; a common headset lens.
  const pxm_glass_numbers glass = {0.0401f,   1.0f,      1.040278f, 1.091463f,
                                   1.153945f, 1.226389f, 1.327778f, 1.431944f,
                                   1.569056f, 1.644444f, 1.869444f, 2.116667f};
  PlayerRender render(HeadTracking::fixed(0, 0, 0, 1));
  render.setWindowSize(1334, 750);
  render.setDistortionFlag(true);
  render.setGlassInfo(glass, 0.104f, 0.0586f, 0.063f, -1.9f);
  ASSERT_TRUE(render.init());
  render.setVideoSize(frame.width, frame.height);

  auto view = std::make_shared<PlayerView>(kit::Rect{0, 0, 1334, 750});
  view->setContentScale(1);
  view->render = &render;
  view->textures = &textures;
  view->layoutIfNeeded();
  ASSERT_EQ(view->backingWidth(), 1334);

  struct Shot {
    int32_t model;
    const char* file;
  };
  for (const Shot& shot : {Shot{3, "model3-360.png"}, Shot{0, "model0-split-distorted.png"}}) {
    render.setPlayModel(shot.model);
    ASSERT_TRUE(view->display());
    auto image = view->presentedImage();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->pixelWidth(), 1334);
    const std::string path = (folder / shot.file).string();
    ASSERT_TRUE(image->writePNG(path)) << path;

    // What the view draws into the screen is what it presented.
    auto context = kit::GraphicsContext::bitmap({1334, 750}, 1, true);
    view->drawHierarchy(*context);
    auto composited = context->makeImage();
    for (auto [x, y] : {std::pair{263, 375}, {1070, 375}, {667, 10}, {100, 700}}) {
      const kit::Color a = image->pixel(x, y), b = composited->pixel(x, y);
      EXPECT_NEAR(a.r, b.r, 1.0 / 255) << shot.file << " " << x << "," << y;
      EXPECT_NEAR(a.g, b.g, 1.0 / 255) << shot.file << " " << x << "," << y;
    }
    // Both lens centres look at the picture, the corners are black.
    EXPECT_GT(image->pixel(263, 375).r + image->pixel(263, 375).g, 0.3) << shot.file;
    EXPECT_GT(image->pixel(1070, 375).r + image->pixel(1070, 375).g, 0.3) << shot.file;
    EXPECT_EQ(image->pixel(2, 2).r + image->pixel(2, 2).g + image->pixel(2, 2).b, 0.0) << shot.file;

    auto reread = kit::Image::fromFile(path);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->pixelHeight(), 750);
  }
  if (!given) std::filesystem::remove_all(folder);
  textures.release();
}

}  // namespace
}  // namespace vrtest
