/*
 * Checks image helpers for turning, resizing, tinting, blurring, cropping and snapshots by drawing
 * small known pictures and inspecting the pixels that come back. Many tests paint a grid of
 * lettered colours with gridImage, pass it through a helper and turn the result back into letters
 * with readGrid, so an expected picture can be written as text. The table kTurned holds the
 * expected letters per orientation and serves both the orientation test and the resize test. Other
 * tests compare sizes, scales and single pixels. Sizes are in points and pixel() takes pixels, so
 * positions are multiplied by the scale where it may differ from 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/UIImage+Blur.h"
#include "app/controls/UIImage+Color.h"
#include "app/controls/UIImage+Cut.h"
#include "app/controls/UIImage+Extend.h"
#include "app/controls/UIImage+FixOrientation.h"
#include "app/controls/UIImage+MJ.h"
#include "app/controls/UIImage+ResizeCategory.h"
#include "app/controls/UIImage+TintColor.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

// Six distinct colours, named by the letters of a grid.
const std::map<char, kit::Color>& palette() {
  // Built on the first call and shared afterwards. gridImage looks letters up with at(), which
  // throws for a letter missing here, so a new letter in a grid needs an entry first.
  static const std::map<char, kit::Color> colours = {
      {'A', kit::Color::red()},    {'B', kit::Color::green()},    {'C', kit::Color::blue()},
      {'D', kit::Color::yellow()}, {'E', kit::Color(1, 0, 1, 1)}, {'F', kit::Color(0, 1, 1, 1)},
  };
  return colours;
}

// A bitmap of `rows` (one text per row, one letter per block), each block `block` pixels
// square, at `scale`.
std::shared_ptr<kit::Image> gridImage(const std::vector<std::string>& rows, int block,
                                      double scale = 1) {
  // The width comes from the first row alone, so rows must not be empty and should be equally
  // long. These are pixels; the context and fillRect take points, hence the divisions by scale.
  // With block 8 and scale 2, ABC / DEF is 24 × 16 pixels, or 12 × 8 points, and E fills the
  // points (4, 4, 4, 4).
  const int w = static_cast<int>(rows[0].size()) * block, h = static_cast<int>(rows.size()) * block;
  auto context = kit::GraphicsContext::bitmap({w / scale, h / scale}, scale);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      context->fillRect({x * block / scale, y * block / scale, block / scale, block / scale},
                        palette().at(rows[y][x]));
  return context->makeImage();
}

// The grid an image shows, reading the centre of each block.
std::vector<std::string> readGrid(const kit::Image& image, int columns, int rows) {
  // A block that matches no palette colour keeps its '?', so a blended or transparent block shows
  // up as a mismatch in the comparison.
  std::vector<std::string> grid(rows, std::string(columns, '?'));
  // Block sizes are fractional, so the grid need not divide the image evenly.
  const double bw = double(image.pixelWidth()) / columns, bh = double(image.pixelHeight()) / rows;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      // The centre lies farthest from the block's edges, where scaling may blend neighbouring
      // colours. For 8 pixels and 2 columns the samples are at x = 2 and x = 6.
      kit::Color c = image.pixel(int((x + 0.5) * bw), int((y + 0.5) * bh));
      for (const auto& [letter, colour] : palette())
        if (std::abs(c.r - colour.r) < 0.02 && std::abs(c.g - colour.g) < 0.02 &&
            std::abs(c.b - colour.b) < 0.02 && c.a > 0.98)
          grid[y][x] = letter;
    }
  return grid;
}

using Orientation = UIImageOrientation;

// How the grid AB C / DEF looks when shown with each orientation.
struct Turned {
  Orientation orientation;
  std::vector<std::string> shown;
};
// For Right, the picture is turned a quarter clockwise: the left column A, D read from the bottom
// up becomes the top row DA. The four Left and Right entries swap the sides, so three columns and
// two rows become two columns and three rows.
const Turned kTurned[] = {
    {Orientation::Up, {"ABC", "DEF"}},
    {Orientation::Down, {"FED", "CBA"}},
    {Orientation::Left, {"CF", "BE", "AD"}},
    {Orientation::Right, {"DA", "EB", "FC"}},
    {Orientation::UpMirrored, {"CBA", "FED"}},
    {Orientation::DownMirrored, {"DEF", "ABC"}},
    {Orientation::LeftMirrored, {"AD", "BE", "CF"}},
    {Orientation::RightMirrored, {"FC", "EB", "DA"}},
};

TEST(FixOrientationTest, EveryOrientationMovesTheKnownPixels) {
  // One pixel per block, so the comparison covers the whole image and a shift by a single pixel
  // would show.
  auto source = gridImage({"ABC", "DEF"}, 1);
  for (const Turned& t : kTurned) {
    auto upright = UIImage_FixOrientation::fixOrientation(source, t.orientation);
    ASSERT_NE(upright, nullptr);
    const int columns = static_cast<int>(t.shown[0].size()),
              rows = static_cast<int>(t.shown.size());
    // The size is asserted before the grid is read, because readGrid would spread its samples over
    // an image of the wrong size. The orientation's number is printed to tell which table entry
    // failed.
    ASSERT_EQ(upright->pixelWidth(), columns) << static_cast<int>(t.orientation);
    ASSERT_EQ(upright->pixelHeight(), rows);
    EXPECT_EQ(readGrid(*upright, columns, rows), t.shown) << static_cast<int>(t.orientation);
  }
  // Upright already: the image itself.
  EXPECT_EQ(UIImage_FixOrientation::fixOrientation(source, Orientation::Up), source);
}

TEST(FixOrientationTest, WorksInPointsSoAScaleTwoImageHalves) {
  auto source = gridImage({"ABC", "DEF"}, 8, 2);  // 24 × 16 pixels, 12 × 8 points
  // The 12 × 8 points turn into 8 × 12, and at scale 1 that is also the pixel size. Blocks shrink
  // from 8 pixels to 4.
  auto upright = UIImage_FixOrientation::fixOrientation(source, Orientation::Right);
  ASSERT_NE(upright, nullptr);
  EXPECT_EQ(upright->scale(), 1);
  EXPECT_EQ(upright->pixelWidth(), 8);
  EXPECT_EQ(upright->pixelHeight(), 12);
  EXPECT_EQ(readGrid(*upright, 2, 3), (std::vector<std::string>{"DA", "EB", "FC"}));
}

TEST(ResizeTest, ResizedImagesAreUprightForEveryOrientation) {
  auto source = gridImage({"ABC", "DEF"}, 8);  // 24 × 16 pixels
  const double scale = kit::Screen::main().scale();
  for (const Turned& t : kTurned) {
    // Half size, in the unturned bitmap's terms.
    auto resized = UIImage_ResizeCategory::resizedImageToSize(source, {12, 8}, t.orientation);
    ASSERT_NE(resized, nullptr);
    // The requested 12 × 8 describes the unturned bitmap, so a sideways result measures 8 × 12.
    const bool swapped = UIImage_FixOrientation::swapsSides(t.orientation);
    EXPECT_EQ(resized->size(), (swapped ? kit::Size{8, 12} : kit::Size{12, 8}));
    EXPECT_EQ(resized->scale(), scale);
    const int columns = static_cast<int>(t.shown[0].size()),
              rows = static_cast<int>(t.shown.size());
    EXPECT_EQ(readGrid(*resized, columns, rows), t.shown) << static_cast<int>(t.orientation);
  }
  // Shared pointers compare by identity: asking for the size the image already has must return the
  // same object, not an equal copy.
  EXPECT_EQ(UIImage_ResizeCategory::resizedImageToSize(source, {24, 16}), source);
  // 9 matches no orientation in kTurned, and the expected answer is null rather than an unturned
  // image.
  EXPECT_EQ(
      UIImage_ResizeCategory::resizedImageToSize(source, {12, 8}, static_cast<Orientation>(9)),
      nullptr);
}

TEST(ResizeTest, FittingKeepsTheAspectRatio) {
  auto wide = kit::Image::filled({400, 200}, kit::Color::red(), 1);
  // The smaller ratio decides: min(100 / 400, 100 / 200) = 0.25, which gives 100 × 50.
  EXPECT_EQ(UIImage_ResizeCategory::resizedImageToFitInSize(wide, {100, 100}, false)->size(),
            (kit::Size{100, 50}));
  auto small = kit::Image::filled({50, 40}, kit::Color::red(), 1);
  // The last argument decides whether a small image may grow. With false the same object comes
  // back; with true the factor is min(100 / 50, 100 / 40) = 2, giving 100 × 80.
  EXPECT_EQ(UIImage_ResizeCategory::resizedImageToFitInSize(small, {100, 100}, false), small);
  EXPECT_EQ(UIImage_ResizeCategory::resizedImageToFitInSize(small, {100, 100}, true)->size(),
            (kit::Size{100, 80}));
  // One side whole, the other rounded down.
  auto odd = kit::Image::filled({300, 200}, kit::Color::red(), 1);
  // The factor is 1/3, and 200 / 3 = 66.67 is cut to 66, so the result never exceeds the exact
  // ratio.
  EXPECT_EQ(UIImage_ResizeCategory::resizedImageToFitInSize(odd, {100, 100}, false)->size(),
            (kit::Size{100, 66}));
}

TEST(ResizeTest, SidewaysBitmapIsFittedAndDrawnUpright) {
  // 300 × 400 pixels in quadrants, shown turned clockwise.
  auto source = gridImage({"AB", "CD"}, 150);
  ASSERT_EQ(source->pixelWidth(), 300);
  ASSERT_EQ(source->pixelHeight(), 300);
  // The square grid is stretched to unequal sides; with a square bitmap, a mix-up of width and
  // height would go unnoticed.
  auto tall = kit::GraphicsContext::bitmap({300, 400}, 1);
  tall->drawImage(*source, {0, 0, 300, 400});
  auto bitmap = tall->makeImage();
  auto fitted = UIImage_ResizeCategory::resizedImageToFitInSize(bitmap, {100, 100}, false,
                                                                Orientation::Right);
  ASSERT_NE(fitted, nullptr);
  EXPECT_EQ(fitted->size(), (kit::Size{100, 75}));  // the bitmap's 75 × 100, drawn turned
  // Quadrants AB / CD turned clockwise: the left column A, C read upwards becomes the top row CA.
  EXPECT_EQ(readGrid(*fitted, 2, 2), (std::vector<std::string>{"CA", "DB"}));
}

TEST(ResizeTest, AspectFillCropsTheOverflowEvenly) {
  auto source = gridImage({"ABBC"}, 50);  // 200 × 50: A | B B | C
  auto stretched = kit::GraphicsContext::bitmap({200, 100}, 1);
  stretched->drawImage(*source, {0, 0, 200, 100});
  auto cropped =
      UIImage_ResizeCategory::imageByScalingAndCroppingForSize(stretched->makeImage(), {100, 100});
  ASSERT_NE(cropped, nullptr);
  // Filling takes the larger ratio, max(100 / 200, 100 / 100) = 1, so the width overflows by 100
  // and loses 50 on each side, exactly the A and C blocks.
  EXPECT_EQ(cropped->size(), (kit::Size{100, 100}));
  EXPECT_EQ(cropped->scale(), 1);
  // Drawn at (-50, 0, 200, 100): only the middle square is left.
  EXPECT_EQ(readGrid(*cropped, 4, 1), (std::vector<std::string>{"BBBB"}));

  // A sideways image is cropped as it is shown: of the upright CA / DB, a quarter of the
  // height goes at the top and at the bottom.
  auto sideways = UIImage_ResizeCategory::imageByScalingAndCroppingForSize(
      gridImage({"AB", "CD"}, 10), {20, 10}, Orientation::Right);
  ASSERT_NE(sideways, nullptr);
  EXPECT_EQ(readGrid(*sideways, 2, 2), (std::vector<std::string>{"CA", "DB"}));
  // Four rows pin down the cut more tightly. The 20 × 20 image loses 5 pixels at the top and 5 at
  // the bottom, so the colours change at row 5; the samples fall on rows 1, 3, 6 and 8, two on
  // each side of it.
  EXPECT_EQ(readGrid(*sideways, 2, 4), (std::vector<std::string>{"CA", "CA", "DB", "DB"}));
}

TEST(ColorImageTest, SolidImagesAndShapeFills) {
  const double scale = kit::Screen::main().scale();
  auto dot = UIImage_Color::imageFromContextWithColor(kit::Color::red());
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->size(), (kit::Size{1, 1}));
  EXPECT_EQ(dot->scale(), scale);
  EXPECT_EQ(dot->pixel(0, 0), kit::Color::red());
  EXPECT_EQ(UIImage_Color::imageFromContextWithColor(kit::Color::blue(), {30, 2})->size(),
            (kit::Size{30, 2}));

  // An icon: opaque left half, half-transparent right half, at scale 2.
  auto context = kit::GraphicsContext::bitmap({4, 2}, 2);
  // At scale 2 the bitmap is 8 × 4 pixels. This fill covers pixel columns 0 to 3, the next one
  // columns 4 and 5, and columns 6 and 7 stay clear, so the reads at x = 1, 5 and 7 meet one alpha
  // level each.
  context->fillRect({0, 0, 2, 2}, kit::Color::green());
  context->fillRect({2, 0, 1, 2}, kit::Color::green().withAlpha(0.5));
  auto icon = context->makeImage();
  auto tinted = UIImage_Color::imageWithColor(*icon, kit::Color::blue());
  ASSERT_NE(tinted, nullptr);
  EXPECT_EQ(tinted->size(), icon->size());
  EXPECT_EQ(tinted->scale(), 2);
  EXPECT_EQ(tinted->pixel(1, 1), kit::Color::blue());
  kit::Color half = tinted->pixel(5, 1);
  EXPECT_NEAR(half.a, 0.5, 0.01);
  // Blue reads as 1 although alpha is 0.5: tinting replaces the colour and keeps the icon's alpha,
  // and pixel() gives the colour not multiplied by alpha.
  EXPECT_NEAR(half.b, 1, 0.01);
  EXPECT_EQ(tinted->pixel(7, 1).a, 0);
}

TEST(TintTest, LevelOneGivesTheTintWhereTheSourceIsOpaque) {
  auto context = kit::GraphicsContext::bitmap({4, 2}, 1);
  context->fillRect({0, 0, 2, 2}, kit::Color::red());
  auto source = context->makeImage();  // right half transparent
  auto full = UIImage_TintColor::tintColor(*source, kit::Color::blue(), 1);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->pixel(0, 0), kit::Color::blue());
  EXPECT_EQ(full->pixel(3, 1).a, 0);
  // Level 0.5 mixes source and tint equally, so red (1, 0, 0) and blue (0, 0, 1) meet at 0.5 each
  // while alpha stays 1. Level 0 leaves the source colour.
  auto half = UIImage_TintColor::tintColor(*source, kit::Color::blue(), 0.5);
  kit::Color mixed = half->pixel(1, 1);
  EXPECT_NEAR(mixed.r, 0.5, 0.01);
  EXPECT_NEAR(mixed.b, 0.5, 0.01);
  EXPECT_NEAR(mixed.a, 1, 0.01);
  EXPECT_EQ(UIImage_TintColor::tintColor(*source, kit::Color::blue(), 0)->pixel(0, 0),
            kit::Color::red());
}

TEST(BlurTest, BlurKeepsTheMeanColour) {
  auto source = gridImage({"ACAC", "CACA", "ACAC", "CACA"}, 8);  // red and blue checks
  auto blurred = UIImage_Blur::blurWithFuzzy(*source, 4, 1);
  ASSERT_NE(blurred, nullptr);
  EXPECT_EQ(blurred->size(), source->size());
  // Averages each channel over the whole image. The checks are half red and half blue, so both
  // means start near 0.5, and a blur that darkened the edges or shifted the colour would move
  // them.
  auto mean = [](const kit::Image& image) {
    kit::Color sum(0, 0, 0, 0);
    for (int y = 0; y < image.pixelHeight(); ++y)
      for (int x = 0; x < image.pixelWidth(); ++x) {
        kit::Color c = image.pixel(x, y);
        sum.r += c.r, sum.g += c.g, sum.b += c.b, sum.a += c.a;
      }
    double n = image.pixelWidth() * image.pixelHeight();
    return kit::Color(sum.r / n, sum.g / n, sum.b / n, sum.a / n);
  };
  kit::Color before = mean(*source), after = mean(*blurred);
  EXPECT_NEAR(after.r, before.r, 0.03);
  EXPECT_NEAR(after.b, before.b, 0.03);
  // It did blur: the middle of a check is now a mix of both colours.
  kit::Color middle = blurred->pixel(12, 12);
  // Pixel (12, 12) is the middle of a red check spanning 8 to 15, so the blue found there can only
  // have come from its neighbours.
  EXPECT_GT(middle.r, 0.1);
  EXPECT_GT(middle.b, 0.1);
  // Saturation 0 leaves greys only.
  kit::Color grey = UIImage_Blur::blurWithFuzzy(*source, 4, 0)->pixel(12, 12);
  EXPECT_NEAR(grey.r, grey.b, 0.02);
  EXPECT_NEAR(grey.r, grey.g, 0.02);
}

TEST(CutTest, PixelCropsHaveScaleOne) {
  auto source = gridImage({"ABC", "DEF"}, 8, 2);
  // The frame counts pixels, not points: (8, 8, 8, 8) is exactly the E block of this scale 2
  // image. Read as points, it would start at pixel 16 and miss E.
  auto e = UIImage_Cut::cutWithFrame(*source, {8, 8, 8, 8});
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->scale(), 1);
  EXPECT_EQ(e->size(), (kit::Size{8, 8}));
  EXPECT_EQ(readGrid(*e, 1, 1), std::vector<std::string>{"E"});
  auto rightColumn = UIImage_Cut::cutWithFrame(*source, {16, 0, 8, 16});
  EXPECT_EQ(readGrid(*rightColumn, 1, 2), (std::vector<std::string>{"C", "F"}));
  // A frame wholly outside the image gives null, not an empty image.
  EXPECT_EQ(UIImage_Cut::cutWithFrame(*source, {100, 100, 8, 8}), nullptr);
}

class ViewImageTest : public test_support::FeatureScreenTest {};

TEST_F(ViewImageTest, ViewAndScreenSnapshots) {
  auto view = std::make_shared<kit::View>();
  view->setFrame({10, 10, 20, 10});
  view->setBackgroundColor(kit::Color::red());
  window_->setBackgroundColor(kit::Color::blue());
  window_->addSubview(view);
  // Frames are in points, so each sample position is multiplied by the screen scale before pixel()
  // is called.
  const double s = kit::Screen::main().scale();
  auto shot = UIImage_Cut::cutFromView(*view);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->size(), (kit::Size{20, 10}));
  // The snapshot starts at the view's own corner, so (5, 5) is inside it even though the view sits
  // at (10, 10) in the window.
  EXPECT_EQ(shot->pixel(int(5 * s), int(5 * s)), kit::Color::red());

  auto screen = UIImage_Cut::cutScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->size(), kit::Screen::main().bounds().size);
  // In screen coordinates the view covers x 10 to 30 and y 10 to 20. So (15, 15) hits the red view
  // and (100, 100) the blue window behind it.
  EXPECT_EQ(screen->pixel(int(15 * s), int(15 * s)), kit::Color::red());
  EXPECT_EQ(screen->pixel(int(100 * s), int(100 * s)), kit::Color::blue());
}

TEST(NamedImageTest, StretchableAndCircleImages) {
  auto back = kit::Image::named("back");
  ASSERT_NE(back, nullptr);
  auto stretchable = UIImage_Extend::resizeWithImageName("back");
  ASSERT_NE(stretchable, nullptr);
  // Without fractions, the left and top caps are half the image's size, cut to whole points: a
  // width of 25 would give 12.
  EXPECT_EQ(stretchable->capInsets().left, std::trunc(back->size().width * 0.5));
  EXPECT_EQ(stretchable->capInsets().top, std::trunc(back->size().height * 0.5));
  auto quarter = UIImage_Extend::resizeWithImageName("back", 0.25, 0);
  EXPECT_EQ(quarter->capInsets().left, std::trunc(back->size().width * 0.25));
  EXPECT_EQ(UIImage_Extend::resizeWithImageName("no_such_image"), nullptr);

  auto ringed = UIImage_MJ::circleImageWithName("back", 2, kit::Color::red());
  ASSERT_NE(ringed, nullptr);
  // The border of 2 is added on both sides, hence 4 more in each direction.
  EXPECT_EQ(ringed->size(), (kit::Size{back->size().width + 4, back->size().height + 4}));
  const double s = ringed->scale();
  const double R = ringed->size().width / 2;
  // The sample lies in the middle of the top edge, 0.8 points down, within a ring 2 points thick.
  EXPECT_EQ(ringed->pixel(int(R * s), int(0.8 * s)), kit::Color::red());  // in the ring
  EXPECT_EQ(ringed->pixel(0, 0).a, 0);                                    // outside the circle

  auto disc = UIImage_MJ::circleImageWithName("no_such_image", 2, kit::Color::green());
  ASSERT_NE(disc, nullptr);
  // A name without an image counts as size zero, so only the border is left: 0 + 2 × 2 = 4 points
  // each way, filled with the border colour up to the centre. With a border of 0 nothing remains
  // to draw, and the result is null.
  EXPECT_EQ(disc->size(), (kit::Size{4, 4}));
  EXPECT_EQ(disc->pixel(int(2 * s), int(2 * s)), kit::Color::green());
  EXPECT_EQ(UIImage_MJ::circleImageWithName("no_such_image", 0, kit::Color::green()), nullptr);
}

}  // namespace
