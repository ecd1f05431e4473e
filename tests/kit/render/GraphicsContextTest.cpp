#include "kit/render/GraphicsContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "RenderTestSupport.h"
#include "kit/render/Image.h"
#include "kit/render/PixelKernels.h"

namespace {

using kit::Color;
using kit::GraphicsContext;
using kit::Image;
using kit::Rect;
using kit::rendertest::colorNear;
using kit::rendertest::makeImage;

// 3 × 3 points at scale 2: red 1-point corners, green edges, blue middle.
std::shared_ptr<Image> ninePatch() {
  return makeImage(6, 6, 2, [](int x, int y) -> uint32_t {
    bool midX = x >= 2 && x < 4, midY = y >= 2 && y < 4;
    if (midX && midY) return 0xFF0000FF;
    if (midX || midY) return 0xFF00FF00;
    return 0xFFFF0000;
  });
}

TEST(GraphicsContextTest, BitmapHasCeiledPixelsAndKeepsTheScaleOutOfTheTransform) {
  auto ctx = GraphicsContext::bitmap({10.25, 3}, 2);
  EXPECT_EQ(ctx->size(), (kit::Size{10.25, 3}));
  ctx->translate(5, 1);
  EXPECT_EQ(ctx->currentTransform(), kit::AffineTransform::translation(5, 1));
  auto image = ctx->makeImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 21);
  EXPECT_EQ(image->pixelHeight(), 6);
  EXPECT_EQ(image->scale(), 2);
  EXPECT_TRUE(colorNear(image->pixel(0, 0), Color::clear(), 0));
  EXPECT_TRUE(colorNear(GraphicsContext::bitmap({2, 2}, 1, true)->makeImage()->pixel(1, 1),
                        Color::whiteColor(), 0));
}

TEST(GraphicsContextTest, NineSliceKeepsCornersAtTheirSize) {
  using Mode = kit::ImageResizingMode;
  for (Mode mode : {Mode::Tile, Mode::Stretch}) {
    auto image = ninePatch()->resizable({1, 1, 1, 1}, mode);
    auto ctx = GraphicsContext::bitmap({10, 10}, 2);
    ctx->drawImage(*image, {0, 0, 10, 10});
    auto out = ctx->makeImage();
    // Corners stay 2 × 2 pixels, edges and middle fill the rest.
    for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {18, 1}, {19, 19}, {1, 18}})
      EXPECT_TRUE(colorNear(out->pixel(x, y), Color::red())) << int(mode) << " " << x << "," << y;
    for (auto [x, y] : {std::pair{2, 0}, {10, 1}, {17, 0}, {0, 10}, {19, 10}, {10, 19}})
      EXPECT_TRUE(colorNear(out->pixel(x, y), Color::green())) << int(mode) << " " << x << "," << y;
    for (auto [x, y] : {std::pair{2, 2}, {10, 10}, {17, 17}})
      EXPECT_TRUE(colorNear(out->pixel(x, y), Color::blue())) << int(mode) << " " << x << "," << y;
  }
  // Without cap insets the whole image stretches: the corner covers a third of the box.
  auto ctx = GraphicsContext::bitmap({10, 10}, 2);
  ctx->drawImage(*ninePatch(), {0, 0, 10, 10});
  EXPECT_TRUE(colorNear(ctx->makeImage()->pixel(3, 3), Color::red()));
}

TEST(GraphicsContextTest, TemplateImagesArePaintedInTheTint) {
  // Left half opaque black, right half transparent.
  auto shape = makeImage(4, 2, 1, [](int x, int) { return x < 2 ? 0xFF000000u : 0u; });
  Color tint = Color::rgb(0, 122, 255);
  struct Case {
    kit::ImageRenderingMode mode;
    Color expected;
  } cases[] = {
      {kit::ImageRenderingMode::AlwaysTemplate, tint},
      {kit::ImageRenderingMode::AlwaysOriginal, Color::black()},
      {kit::ImageRenderingMode::Automatic, Color::black()},
  };
  for (const auto& c : cases) {
    auto ctx = GraphicsContext::bitmap({4, 2}, 1);
    ctx->drawImage(*shape->withRenderingMode(c.mode), {0, 0, 4, 2}, 0.5, &tint);
    auto out = ctx->makeImage();
    EXPECT_TRUE(colorNear(out->pixel(0, 0), c.expected.withAlpha(0.5))) << int(c.mode);
    EXPECT_TRUE(colorNear(out->pixel(3, 1), Color::clear(), 0)) << int(c.mode);
  }
}

TEST(GraphicsContextTest, PatternColourTilesTheImageAtItsScale) {
  // 2 × 2 points at scale 2; only the top-left point is red.
  auto tile =
      makeImage(4, 4, 2, [](int x, int y) { return x < 2 && y < 2 ? 0xFFFF0000u : 0xFFFFFFFFu; });
  auto ctx = GraphicsContext::bitmap({8, 8}, 2);
  ctx->fillRect({0, 0, 8, 8}, Color::patternImage(tile));
  auto out = ctx->makeImage();
  for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {4, 0}, {8, 8}, {12, 13}})
    EXPECT_TRUE(colorNear(out->pixel(x, y), Color::red())) << x << "," << y;
  for (auto [x, y] : {std::pair{2, 0}, {3, 3}, {6, 6}, {15, 15}})
    EXPECT_TRUE(colorNear(out->pixel(x, y), Color::whiteColor())) << x << "," << y;
}

TEST(GraphicsContextTest, TransparencyLayerCompositesAsOneGroupInsideTheClip) {
  auto ctx = GraphicsContext::bitmap({10, 10}, 1);
  ctx->fillRect({0, 0, 10, 10}, Color::whiteColor());
  ctx->save();
  ctx->clipToRect({0, 0, 5, 10});
  EXPECT_EQ(ctx->clipBounds(), (Rect{0, 0, 5, 10}));
  ctx->beginTransparencyLayer(0.5);
  // Overlapping opaque fills inside the layer: the group is faded once, not per fill.
  ctx->fillRect({0, 0, 10, 10}, Color::red());
  ctx->fillRect({0, 0, 10, 5}, Color::red());
  ctx->endTransparencyLayer();
  ctx->restore();
  auto out = ctx->makeImage();
  EXPECT_TRUE(colorNear(out->pixel(2, 2), Color(1, 0.5, 0.5, 1)));
  EXPECT_TRUE(colorNear(out->pixel(2, 7), Color(1, 0.5, 0.5, 1)));
  EXPECT_TRUE(colorNear(out->pixel(7, 2), Color::whiteColor()));

  ctx->clipToRect({20, 20, 5, 5});
  EXPECT_TRUE(ctx->clipBounds().isEmpty());
}

TEST(GraphicsContextTest, ABoundedTransparencyLayerCoversItsBoundsRoundedOutToWholePixels) {
  auto ctx = GraphicsContext::bitmap({10, 10}, 2);
  ctx->fillRect({0, 0, 10, 10}, Color::whiteColor());
  ctx->save();
  ctx->translate(1, 1);
  // Bounds of 2.25 .. 5.75 points (6.5 .. 13.5 device pixels with the offset): pixels 6 to 13.
  ctx->beginTransparencyLayer(0.5, {2.25, 0, 3.5, 8});
  ctx->fillRect({0, 0, 10, 10}, Color::red());
  ctx->fillRect({0, 0, 10, 4}, Color::red());
  ctx->endTransparencyLayer();
  // The clip of the layer ends with it.
  ctx->fillRect({7, 0, 1, 1}, Color::blue());
  ctx->restore();
  auto out = ctx->makeImage();
  const Color faded(1, 0.5, 0.5, 1);
  for (int x : {6, 9, 13}) EXPECT_TRUE(colorNear(out->pixel(x, 4), faded)) << x;
  for (int x : {5, 14}) EXPECT_TRUE(colorNear(out->pixel(x, 4), Color::whiteColor())) << x;
  EXPECT_TRUE(colorNear(out->pixel(16, 2), Color::blue()));
  EXPECT_TRUE(ctx->clipBounds() == (Rect{0, 0, 10, 10}));
}

// Layers inside layers, under a transform and a clip, at scale 2: each fades its own content
// once, lands where it was drawn, and a layer made after a larger one starts out empty.
TEST(GraphicsContextTest, NestedLayersLandWhereDrawnAndStartEmpty) {
  auto ctx = GraphicsContext::bitmap({40, 20}, 2);
  ctx->fillRect({0, 0, 40, 20}, Color::whiteColor());
  // A first, larger layer leaves red everywhere in its pixels.
  ctx->beginTransparencyLayer(1);
  ctx->fillRect({0, 0, 40, 20}, Color::red());
  ctx->endTransparencyLayer();
  ctx->fillRect({0, 0, 40, 20}, Color::whiteColor());

  ctx->save();
  ctx->translate(10.5, 2);
  ctx->clipToRect({0, 0, 20, 16});  // 10.5 .. 30.5 points across
  ctx->beginTransparencyLayer(0.5);
  ctx->fillRect({0, 0, 4, 4}, Color::blue());
  ctx->save();
  ctx->translate(5, 5);
  ctx->beginTransparencyLayer(0.5, {0, 0, 6, 6});
  ctx->fillRect({0, 0, 6, 6}, Color::blue());
  ctx->fillRect({0, 0, 6, 3}, Color::blue());  // overlaps: still one fade
  ctx->fillRect({8, 0, 4, 4}, Color::blue());  // outside the inner layer's bounds
  ctx->endTransparencyLayer();
  ctx->restore();
  ctx->fillRect({18, 0, 10, 4}, Color::blue());  // reaches past the clip
  ctx->endTransparencyLayer();
  ctx->restore();
  auto out = ctx->makeImage();
  auto at = [&](double x, double y) { return out->pixel(int(x * 2), int(y * 2)); };
  const Color half(0.5, 0.5, 1, 1), quarter(0.75, 0.75, 1, 1);
  EXPECT_TRUE(colorNear(at(12, 4), half));                   // outer layer only
  EXPECT_TRUE(colorNear(at(17, 9), quarter));                // inner layer, faded by both
  EXPECT_TRUE(colorNear(at(24, 8), Color::whiteColor()));    // cut by the inner bounds; no red
                                                             // from the reused pixels
  EXPECT_TRUE(colorNear(at(30, 4), half));                   // inside the clip
  EXPECT_TRUE(colorNear(at(31.5, 4), Color::whiteColor()));  // past the clip
  EXPECT_TRUE(colorNear(at(5, 15), Color::whiteColor()));    // nothing left from the red layer
  EXPECT_TRUE(ctx->clipBounds() == (Rect{0, 0, 40, 20}));
}

TEST(GraphicsContextTest, BlendModesMapToTheirCompositing) {
  struct Case {
    kit::BlendMode mode;
    Color expected;  // red drawn over half-transparent blue
  } cases[] = {
      {kit::BlendMode::Normal, Color::red()},
      {kit::BlendMode::Copy, Color::red()},
      {kit::BlendMode::Clear, Color::clear()},
      {kit::BlendMode::SourceAtop, Color(1, 0, 0, 0.5)},
      {kit::BlendMode::DestinationOut, Color::clear()},
      {kit::BlendMode::DestinationIn, Color(0, 0, 1, 0.5)},
  };
  for (const auto& c : cases) {
    auto ctx = GraphicsContext::bitmap({2, 2}, 1);
    ctx->fillRect({0, 0, 2, 2}, Color(0, 0, 1, 0.5));
    ctx->setBlendMode(c.mode);
    ctx->fillRect({0, 0, 2, 2}, Color::red());
    EXPECT_TRUE(colorNear(ctx->makeImage()->pixel(1, 1), c.expected, 0.03)) << int(c.mode);
  }
}

TEST(GraphicsContextTest, ShadowIsSoftOffsetAndUnderTheShape) {
  auto ctx = GraphicsContext::bitmap({60, 60}, 2);
  auto shape = kit::Path::rect({20, 20, 20, 20});
  ctx->drawShadow(shape, Color::black().withAlpha(0.8), {0, 4}, 3);
  ctx->fillPath(shape, Color::whiteColor());
  auto out = ctx->makeImage();
  auto alphaAt = [&](double xPt, double yPt) { return out->pixel(int(xPt * 2), int(yPt * 2)).a; };
  EXPECT_TRUE(colorNear(out->pixel(60, 60), Color::whiteColor()));
  // Below the shape (offset side) the shadow is stronger than above it, and it fades out.
  EXPECT_GT(alphaAt(30, 42), 0.3);
  EXPECT_LT(alphaAt(30, 18), alphaAt(30, 42));
  EXPECT_GT(alphaAt(30, 46), 0.02);
  EXPECT_LT(alphaAt(30, 46), alphaAt(30, 42));
  EXPECT_LT(alphaAt(30, 58), 0.02);
  EXPECT_LT(alphaAt(5, 30), 0.02);
}

TEST(GraphicsContextTest, GradientsStrokesAndPixelBuffers) {
  std::vector<uint32_t> pixels(20 * 10, 0);
  auto ctx = GraphicsContext::forPixels(reinterpret_cast<uint8_t*>(pixels.data()), 20, 10, 80, 2);
  EXPECT_EQ(ctx->size(), (kit::Size{10, 5}));
  ctx->drawLinearGradient({Color::black(), Color::whiteColor()}, {}, {0, 0}, {10, 0});
  auto out = ctx->makeImage();
  EXPECT_LT(out->pixel(0, 5).r, 0.1);
  EXPECT_GT(out->pixel(19, 5).r, 0.9);
  EXPECT_NEAR(out->pixel(10, 5).r, 0.5, 0.06);
  // The caller's buffer was drawn into.
  EXPECT_EQ(pixels[5 * 20 + 19] >> 24, 0xFFu);

  kit::StrokeStyle dashed;
  dashed.width = 2;
  dashed.dash = {2, 2};
  kit::Path line;
  line.moveTo({0, 2.5});
  line.lineTo({10, 2.5});
  ctx->fillRect({0, 0, 10, 5}, Color::whiteColor());
  ctx->strokePath(line, Color::black(), dashed);
  out = ctx->makeImage();
  EXPECT_TRUE(colorNear(out->pixel(1, 5), Color::black()));       // first dash
  EXPECT_TRUE(colorNear(out->pixel(5, 5), Color::whiteColor()));  // first gap
  EXPECT_TRUE(colorNear(out->pixel(9, 5), Color::black()));       // second dash
}

TEST(GraphicsContextTest, FillAndStrokeDrawsTheOutlineOverTheFill) {
  // A 20 × 20 square with one tangent-arc corner of radius 8 at the bottom right.
  kit::Path p;
  p.moveTo({2, 2});
  p.lineTo({18, 2});
  p.lineTo({18, 10});
  p.addArcToPoint({18, 18}, {10, 18}, 8);
  p.lineTo({2, 18});
  p.close();
  auto ctx = GraphicsContext::bitmap({20, 20}, 2);
  kit::StrokeStyle style;
  style.width = 2;
  ctx->fillAndStrokePath(p, Color::red(), Color::blue(), style);
  auto out = ctx->makeImage();
  EXPECT_TRUE(colorNear(out->pixel(20, 20), Color::red()));  // inside: the fill
  EXPECT_TRUE(colorNear(out->pixel(20, 4), Color::blue()));  // on the top edge: the stroke
  EXPECT_TRUE(colorNear(out->pixel(4, 20), Color::blue()));  // on the left edge
  EXPECT_LT(out->pixel(35, 35).a, 0.02);                     // the rounded corner is cut off
  EXPECT_TRUE(colorNear(out->pixel(27, 27), Color::red()));  // inside the arc
  EXPECT_LT(out->pixel(39, 39).a, 0.02);                     // nothing outside the stroke
}

}  // namespace

namespace {

// Vertical stripes of one pixel, red and blue: drawn at a quarter of its size, every device
// pixel filters four stripes into purple.
std::shared_ptr<Image> stripes(int w, int h) {
  return makeImage(w, h, 1, [](int x, int) -> uint32_t { return x % 2 ? 0xFF0000FF : 0xFFFF0000; });
}

TEST(GraphicsContextTest, DownscaledImagesFilterEverySourcePixelAtEachSizeAndPosition) {
  auto image = stripes(80, 40);
  const Color purple{0.5, 0, 0.5, 1};
  // The same image at several sizes, again and in another order, and at fractional positions:
  // each drawing filters the whole picture into its destination.
  struct Draw {
    Rect dest;
  };
  const Draw draws[] = {{{0, 0, 10, 5}},       {{0, 0, 20, 10}}, {{0, 0, 10, 5}},
                        {{0.25, 0.5, 20, 10}}, {{3, 2, 5, 2.5}}, {{0, 0, 20, 10}}};
  for (const Draw& d : draws) {
    SCOPED_TRACE(testing::Message() << d.dest.x() << "," << d.dest.y() << " " << d.dest.width());
    auto ctx = GraphicsContext::bitmap({40, 20}, 2, true);
    ctx->drawImage(*image, d.dest);
    auto out = ctx->makeImage();
    EXPECT_TRUE(
        colorNear(out->pixel(int(d.dest.midX() * 2), int(d.dest.midY() * 2)), purple, 0.08));
    // Outside the destination nothing is drawn.
    EXPECT_TRUE(colorNear(out->pixel(79, 39), Color::whiteColor(), 0));
  }
  // An image drawn at its pixel size (here 40 x 20 points on a 2x bitmap) shows its pixels
  // as they are.
  for (double scale : {1.0, 2.0}) {
    auto ctx = GraphicsContext::bitmap({80 / scale, 40 / scale}, scale, true);
    ctx->drawImage(*image, {0, 0, 80 / scale, 40 / scale});
    auto out = ctx->makeImage();
    EXPECT_TRUE(colorNear(out->pixel(10, 5), Color::red(), 0.02)) << scale;
    EXPECT_TRUE(colorNear(out->pixel(11, 5), Color::blue(), 0.02)) << scale;
  }
}

// A picture drawn at exactly its pixel size but at a fractional device position (a photo while
// it is being paged) lands on whole device pixels: every pixel is one of the picture's, never two
// stripes blended into purple.
TEST(GraphicsContextTest, ImagesAtTheirPixelSizeLandOnWholeDevicePixels) {
  struct Case {
    double scale, translateX, destX, destY;
    int firstRed;  // the device column that shows the first (red) stripe
  } cases[] = {{2, 0, 0.25, 0.25, 1},  // 0.5 device pixels: rounded up
               {2, 0, 0.2, 0, 0},      // 0.4: rounded down
               {1, 0.7, 3, 0, 4},      // a fractional translation of the context
               {2, 10.3, -10, 0.5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.translateX << " " << c.destX);
    auto ctx = GraphicsContext::bitmap({40 / c.scale, 20 / c.scale}, c.scale, true);
    ctx->translate(c.translateX, 0);
    auto image = stripes(16, 8);
    ctx->drawImage(*image, {c.destX, c.destY, 16 / c.scale, 8 / c.scale});
    auto out = ctx->makeImage();
    for (int x = c.firstRed; x < c.firstRed + 16; ++x)
      EXPECT_TRUE(colorNear(out->pixel(x, 4), (x - c.firstRed) % 2 ? Color::blue() : Color::red(),
                            0))
          << x;
    EXPECT_TRUE(colorNear(out->pixel(c.firstRed + 16, 4), Color::whiteColor(), 0));
  }
}

}  // namespace

// A translucent bar's backdrop blur against the same Gaussian worked out on every pixel under
// the rectangle (three box passes, edges extended), over sharp edges: a thin stripe, a step, a
// square of colour near the rectangle's edge. At scales 1 to 3 and for narrow and wide blurs
// it looks the same within a few levels, at a whole and at a fractional position; pixels
// outside the rectangle or the clip stay as they were. A wide blur is worked out on a small
// part of the rectangle's pixels.
TEST(GraphicsContextTest, BackdropBlurLooksLikeTheFullSizeGaussianAtAFractionOfItsPixels) {
  struct Case {
    double scale, radius;
    Rect rect;
    double filteredShare;  // at most this share of the rectangle's pixels is filtered
  };
  const Case cases[] = {
      {2, 10, {0, 0, 375, 64}, 0.07}, {3, 10, {0, 0, 375, 64}, 0.03},
      {1, 10, {0, 0, 375, 64}, 0.26}, {2, 10, {20.25, 13.5, 200, 49}, 0.07},
      {2, 1, {10, 10, 100, 30}, 1.0},  // too narrow to shrink: every pixel, as before
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " radius " << c.radius << " at "
                                    << c.rect.x() << "," << c.rect.y());
    const int w = int(375 * c.scale), h = int(100 * c.scale);
    std::vector<uint32_t> pixels(size_t(w) * h, 0);
    auto ctx =
        GraphicsContext::forPixels(reinterpret_cast<uint8_t*>(pixels.data()), w, h, w * 4, c.scale);
    ctx->fillRect({0, 0, 375, 100}, Color::whiteColor());
    ctx->fillRect({100, 0, 2, 100}, Color::black());
    ctx->fillRect({300, 0, 75, 100}, Color(0.1, 0.2, 0.3, 1));
    ctx->fillRect({180, 20, 60, 30}, Color(0.9, 0.1, 0.1, 1));
    const std::vector<uint32_t> before = pixels;

    // The reference: the pixels under the rectangle, rounded out, blurred at full size.
    const int px0 = int(std::floor(c.rect.x() * c.scale)),
              py0 = int(std::floor(c.rect.y() * c.scale));
    const int px1 = int(std::ceil(c.rect.maxX() * c.scale)),
              py1 = int(std::ceil(c.rect.maxY() * c.scale));
    std::vector<uint32_t> expected = before;
    kit::render_detail::boxBlur(reinterpret_cast<uint8_t*>(expected.data() + size_t(py0) * w + px0),
                                px1 - px0, py1 - py0, w * 4, 4, c.radius * c.scale, true);

    // Clipped off: the rectangle's last 20 points or so (the clip on whole pixels).
    const double clipRight = std::floor(c.rect.maxX() - 20);
    ctx->clipToRect({0, 0, clipRight, 100});
    const uint64_t filtered = kit::render_detail::boxBlurredPixels();
    ctx->blurBackdrop(c.rect, c.radius);
    EXPECT_LE(double(kit::render_detail::boxBlurredPixels() - filtered),
              c.filteredShare * (px1 - px0) * (py1 - py0));

    const int clipX = int(clipRight * c.scale);
    int worst = 0;
    double sum = 0;
    long count = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = size_t(y) * w + x;
        if (x < px0 || x >= std::min(px1, clipX) || y < py0 || y >= py1) {
          ASSERT_EQ(pixels[i], before[i]) << "outside, at pixel " << x << "," << y;
          continue;
        }
        for (int shift : {0, 8, 16, 24}) {
          const int d =
              std::abs(int((pixels[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF));
          worst = std::max(worst, d);
          sum += d;
          ++count;
        }
      }
    // A bar lays its colour over the blur at 85%: 10 levels here are under 2 on screen.
    EXPECT_LE(worst, 10) << "levels of 255, in the worst sample";
    EXPECT_LE(sum / count, 0.5) << "levels of 255, on average";
  }
}
