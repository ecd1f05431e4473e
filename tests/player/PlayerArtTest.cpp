// The pictures the player screen loads: the named images of its bars, overlays and guide, and
// the level and pause pictures it reads from the "lightImage", "sound" and "PlayerPause"
// resource folders by file name.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

#include "kit/core/Bundle.h"
#include "kit/render/Color.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"

namespace {

using kit::Color;
using kit::Image;

namespace fs = std::filesystem;

const Color kAccent = Color::rgb(72, 219, 255);

bool isAccent(const Color& c) {
  return c.a > 0.8 && std::abs(c.r - kAccent.r) < 0.06 && std::abs(c.g - kAccent.g) < 0.06 &&
         std::abs(c.b - kAccent.b) < 0.06;
}
bool isWhite(const Color& c) {
  return c.a > 0.9 && c.r > 0.9 && c.g > 0.9 && c.b > 0.9;
}

// Whether any pixel of the image passes `test`.
template <class Test>
bool anyPixel(const Image& image, Test test) {
  for (int y = 0; y < image.pixelHeight(); ++y)
    for (int x = 0; x < image.pixelWidth(); ++x)
      if (test(image.pixel(x, y))) return true;
  return false;
}

double strongestAlpha(const Image& image) {
  double a = 0;
  for (int y = 0; y < image.pixelHeight(); ++y)
    for (int x = 0; x < image.pixelWidth(); ++x) a = std::max(a, image.pixel(x, y).a);
  return a;
}

// The colour at a point (in points) of an image at its own scale.
Color at(const Image& image, double x, double y) {
  return image.pixel(int(x * image.scale()), int(y * image.scale()));
}

class PlayerArtTest : public kit::testing::UiTest {
 protected:
  // Writes the picture as the app draws it (over a mid grey, so that translucent parts show)
  // when VRV_SNAPSHOT_DIR is set.
  void snapshot(const std::shared_ptr<Image>& image, const std::string& name, double scale) {
    auto back = std::make_shared<kit::View>(kit::Rect{{0, 0}, image->size()});
    back->setBackgroundColor(Color::rgb(90, 90, 90));
    back->addSubview(std::make_shared<kit::ImageView>(image));
    kit::testing::writeSnapshot(*back, "art-" + name, scale);
  }
};

TEST_F(PlayerArtTest, NamedImagesLoadAtTheSizesTheViewsLayOut) {
  struct Row {
    const char* name;
    kit::Size points;
    bool accent;  // drawn with the accent colour of selected states
  };
  const Row rows[] = {
      {"player_loading_bgx", {4, 4}, false},
      {"track_right_undo", {4, 2}, false},
      {"track_left", {4, 2}, true},
      {"track_right", {4, 2}, false},
      {"player_p2_pro", {14, 14}, true},
      {"player_p2_btn01", {30, 30}, false},
      {"player_p2_btn02", {30, 30}, false},
      {"player_original_nor", {30, 20}, false},
      {"player_original_sel", {30, 20}, true},
      {"player_original_unable", {30, 20}, false},
      {"player_3d_nor", {30, 20}, false},
      {"player_3d_sel", {30, 20}, true},
      {"player_3d_unable", {30, 20}, false},
      {"player_p1_btn_1", {22, 22}, false},
      {"player_restore", {24, 24}, false},
      {"player_loading", {40, 40}, true},
      {"player_help_pic01", {667, 375}, true},
      {"player_help_pic02", {667, 375}, true},
      {"player_help_pic03", {667, 375}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto image = Image::named(row.name);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), row.points);
    EXPECT_GT(strongestAlpha(*image), 0.2);  // something is drawn
    EXPECT_EQ(anyPixel(*image, isAccent), row.accent);
    snapshot(image, row.name, row.points.width > 100 ? 2 : 6);
  }
}

TEST_F(PlayerArtTest, SwitchImagesTellTheirStatesApart) {
  for (const char* look : {"player_original", "player_3d"}) {
    SCOPED_TRACE(look);
    auto normal = Image::named(std::string(look) + "_nor");
    auto unable = Image::named(std::string(look) + "_unable");
    ASSERT_TRUE(normal && unable);
    EXPECT_GT(strongestAlpha(*normal), 0.9);
    EXPECT_LT(strongestAlpha(*unable), 0.5);  // dimmed, on the same dark bar
  }
  // The flat look is a plain frame, the VR look has two lenses: their ink differs.
  auto flat = Image::named("player_original_nor");
  auto vr = Image::named("player_3d_nor");
  ASSERT_TRUE(flat && vr);
  EXPECT_LT(at(*flat, 9.5, 6.5).a, 0.1);  // inside the frame, left of centre
  EXPECT_GT(at(*vr, 9.5, 6.5).a, 0.5);    // the rim of the left lens
}

// The loader turns: its ring must have a gap, or a rotation would not show.
TEST_F(PlayerArtTest, LoaderRingHasAGap) {
  auto loader = Image::named("player_loading");
  ASSERT_TRUE(loader);
  int strong = 0, faint = 0;
  for (int i = 0; i < 36; ++i) {
    double angle = i * 2 * std::numbers::pi / 36;
    double a = at(*loader, 20 + 16 * std::cos(angle), 20 + 16 * std::sin(angle)).a;
    if (a > 0.8) ++strong;
    if (a < 0.4) ++faint;
  }
  EXPECT_GT(strong, 18);
  EXPECT_GT(faint, 3);
}

TEST_F(PlayerArtTest, FullScreenPicturesAreOpaqueAndTheBarTileNearlySo) {
  for (int i = 1; i <= 3; ++i) {
    auto page = Image::named("player_help_pic0" + std::to_string(i));
    ASSERT_TRUE(page) << i;
    const kit::Point corners[] = {{0, 0}, {666.5, 0}, {0, 374.5}, {666.5, 374.5}, {333, 187}};
    for (const kit::Point& p : corners)
      EXPECT_EQ(at(*page, p.x, p.y).a, 1) << i << " at " << p.x << "," << p.y;
  }
  auto tile = Image::named("player_loading_bgx");
  ASSERT_TRUE(tile);
  const Color c = at(*tile, 2, 2);
  EXPECT_GT(c.a, 0.85);
  EXPECT_LT(c.r, 0.15);
}

// The level pictures: 17 levels of brightness and of volume at the screen scales 2 and 3, each
// a 141-point square whose bar of 16 segments lights as many segments as its level.
TEST_F(PlayerArtTest, LevelSetsAreCompleteAndLightOneSegmentPerLevel) {
  struct Set {
    const char* folder;
    const char* prefix;
  };
  const Set sets[] = {{"lightImage", "player_pic_light"}, {"sound", "player_pic_vol"}};
  // The bar's segments, in points (from scripts/make-player-art).
  const double segmentWidth = (123.0 - 18.0 - 1.6 * 15) / 16;
  auto segmentCentre = [&](int i) { return 18.0 + i * (segmentWidth + 1.6) + segmentWidth / 2; };
  for (const Set& set : sets) {
    const fs::path folder = fs::path(kit::Bundle::main().resourcePath()) / set.folder;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 34)
        << set.folder;
    for (int level = 0; level <= 16; ++level)
      for (int scale : {2, 3}) {
        const std::string name =
            std::string(set.prefix) + std::to_string(level) + "@" + std::to_string(scale) + "x";
        SCOPED_TRACE(name);
        auto path = kit::Bundle::main().pathForResource(name, "png", set.folder);
        ASSERT_TRUE(path);
        auto image = Image::withContentsOfFile(*path);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), scale);
        EXPECT_EQ(image->pixelWidth(), 141 * scale);
        EXPECT_EQ(image->pixelHeight(), 141 * scale);
        int lit = 0;
        bool litThenDark = true;
        for (int i = 0; i < 16; ++i) {
          bool on = isWhite(at(*image, segmentCentre(i), 114.5));
          if (on && i > lit) litThenDark = false;
          lit += on ? 1 : 0;
        }
        EXPECT_EQ(lit, level);
        EXPECT_TRUE(litThenDark);  // the lit segments fill the bar from its left end
        if (level % 8 == 0 && scale == 2) snapshot(image, name, 2);
      }
  }
}

TEST_F(PlayerArtTest, PauseSymbolComesAtBothScales) {
  const fs::path folder = fs::path(kit::Bundle::main().resourcePath()) / "PlayerPause";
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
  for (int scale : {2, 3}) {
    SCOPED_TRACE(scale);
    auto path = kit::Bundle::main().pathForResource(
        "player_wire_play@" + std::to_string(scale) + "x", "png", "PlayerPause");
    ASSERT_TRUE(path);
    auto image = Image::withContentsOfFile(*path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), scale);
    EXPECT_EQ(image->pixelWidth(), 44 * scale);
    EXPECT_EQ(image->pixelHeight(), 44 * scale);
    // Two white bars either side of a dark middle, on a disc that fades out at the corners.
    EXPECT_TRUE(isWhite(at(*image, 17.75, 22)));
    EXPECT_TRUE(isWhite(at(*image, 26.25, 22)));
    const Color middle = at(*image, 22, 22);
    EXPECT_GT(middle.a, 0.3);
    EXPECT_LT(middle.r, 0.2);
    EXPECT_LT(at(*image, 1, 1).a, 0.05);
    snapshot(image, "player_wire_play@" + std::to_string(scale) + "x", 3);
  }
}

}  // namespace
