#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kit/render/GraphicsContext.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Layer.h"
#include "kit/ui/UpdateCycle.h"
#include "tests/kit/ui/ViewRenderSupport.h"

namespace kit {
namespace {

using test::near;
using test::pixelAt;
using testing::UiTest;

// A layer that draws itself: a colour in its left `stripe` points, counting its drawings.
class StripeLayer : public Layer {
 public:
  Color color = Color::red();
  double stripe = 0;  // 0: the whole bounds
  mutable int drawings = 0;
  void drawContent(GraphicsContext& context, const Rect& bounds) const override {
    ++drawings;
    context.fillRect(stripe > 0 ? Rect{bounds.x(), bounds.y(), stripe, bounds.height()} : bounds,
                     color);
  }
};

class LayerDrawingTest : public UiTest {};

TEST_F(LayerDrawingTest, ReplicatorDrawsItsSublayersOncePerInstanceAtTheOffset) {
  struct Row {
    int instances;
    bool first, second;
  };
  for (Row row : {Row{1, true, false}, Row{2, true, true}, Row{0, false, false}}) {
    SCOPED_TRACE(row.instances);
    auto v = make<View>(Rect{0, 0, 120, 40});
    auto replicator = std::make_shared<ReplicatorLayer>();
    replicator->frame = {0, 0, 50, 40};
    replicator->instanceCount = row.instances;
    replicator->instanceTransform = AffineTransform::translation(60, 0);
    auto image = std::make_shared<Layer>();
    image->frame = {5, 10, 20, 20};
    image->contents = test::solid({20, 20}, Color::red());
    replicator->addSublayer(image);
    v->layer().addSublayer(replicator);

    auto picture = test::renderView(*v);
    EXPECT_EQ(test::anyInk(pixelAt(*picture, {15, 20})), row.first);
    // The second copy lies outside the replicator's own frame and is drawn all the same.
    EXPECT_EQ(test::anyInk(pixelAt(*picture, {75, 20})), row.second);
    EXPECT_FALSE(test::anyInk(pixelAt(*picture, {45, 20})));
    EXPECT_FALSE(test::anyInk(pixelAt(*picture, {105, 20})));
    if (row.second) {
      EXPECT_TRUE(near(pixelAt(*picture, {75, 20}), Color::red()));
    }
  }
}

TEST_F(LayerDrawingTest, CopiesOfAReplicatorAreRedrawnWhereTheyLie) {
  auto v = make<View>(Rect{0, 0, 300, 100});
  window_->addSubview(v);
  auto replicator = std::make_shared<ReplicatorLayer>();
  replicator->frame = {0, 0, 100, 100};
  replicator->instanceCount = 2;
  replicator->instanceTransform = AffineTransform::translation(150, 0);
  auto image = std::make_shared<StripeLayer>();
  image->frame = {10, 10, 20, 20};
  replicator->addSublayer(image);
  v->layer().addSublayer(replicator);
  takeDisplayDirt();

  // A change two layers down marks the view, the second copy included.
  image->setNeedsDisplay();
  DisplayDirt dirt = takeDisplayDirt();
  Rect covered;
  for (const Rect& r : dirt.rects) covered = covered.isEmpty() ? r : covered.united(r);
  EXPECT_TRUE(dirt.everything || covered.contains(Rect{160, 10, 20, 20})) << toString(covered);
}

TEST_F(LayerDrawingTest, LayersOutlivingTheirViewOrSuperlayerAreDetached) {
  auto image = std::make_shared<StripeLayer>();
  auto replicator = std::make_shared<ReplicatorLayer>();
  {
    auto v = make<View>(Rect{0, 0, 100, 100});
    v->layer().addSublayer(replicator);
    replicator->addSublayer(image);
    EXPECT_EQ(image->view(), v.get());
  }
  EXPECT_EQ(replicator->superlayer(), nullptr);
  EXPECT_EQ(replicator->view(), nullptr);
  EXPECT_EQ(image->view(), nullptr);
  image->setNeedsDisplay();  // marks nothing, touches no freed view

  auto other = make<View>(Rect{0, 0, 100, 100});
  other->layer().addSublayer(replicator);
  EXPECT_EQ(image->view(), other.get());
  replicator->removeFromSuperlayer();
  EXPECT_EQ(image->view(), nullptr);
}

TEST_F(LayerDrawingTest, ContentsScaleSetsTheResolutionOfTheLayersOwnDrawing) {
  // A half-point stripe at the left: one pixel wide on a 2x screen, unless the layer draws
  // at one pixel per point, where it smears over the first point.
  struct Row {
    double contentsScale;
    bool secondPixelInked;
  };
  for (Row row : {Row{0, false}, Row{2, false}, Row{1, true}}) {
    SCOPED_TRACE(row.contentsScale);
    auto v = make<View>(Rect{0, 0, 20, 20});
    auto layer = std::make_shared<StripeLayer>();
    layer->frame = {0, 0, 20, 20};
    layer->stripe = 0.5;
    layer->contentsScale = row.contentsScale;
    v->layer().addSublayer(layer);
    auto picture = test::renderView(*v, 2);
    EXPECT_GT(picture->pixel(0, 10).a, 0.3);
    EXPECT_EQ(picture->pixel(1, 10).a > 0.2, row.secondPixelInked);
    EXPECT_LT(picture->pixel(3, 10).a, 0.05);
  }
}

TEST_F(LayerDrawingTest, AKeptDrawingIsRedoneOnlyWhenAskedOrResized) {
  auto v = make<View>(Rect{0, 0, 40, 40});
  auto layer = std::make_shared<StripeLayer>();
  layer->frame = {0, 0, 40, 40};
  layer->contentsScale = 2;
  v->layer().addSublayer(layer);
  auto centre = [&] { return pixelAt(*test::renderView(*v), {20, 20}); };

  EXPECT_TRUE(near(centre(), Color::red()));
  EXPECT_TRUE(near(centre(), Color::red()));
  EXPECT_EQ(layer->drawings, 1);
  EXPECT_FALSE(layer->needsDisplay());

  // What it draws changes: the old picture stays until the layer asks to be drawn again.
  layer->color = Color::blue();
  EXPECT_TRUE(near(centre(), Color::red()));
  layer->setNeedsDisplay();
  EXPECT_TRUE(layer->needsDisplay());
  EXPECT_TRUE(near(centre(), Color::blue()));
  EXPECT_EQ(layer->drawings, 2);

  // A new size or scale is a new drawing.
  layer->frame = {0, 0, 30, 30};
  centre();
  layer->contentsScale = 3;
  centre();
  EXPECT_EQ(layer->drawings, 4);

  // Drawn straight (no contents scale), the layer draws every frame.
  layer->contentsScale = 0;
  centre();
  centre();
  EXPECT_EQ(layer->drawings, 6);
}

// The two fades of the player's overlays: a key-frame hold-then-fade over a layer whose own
// opacity is already 0, and a short fade that stays at its end.
TEST_F(LayerDrawingTest, OpacityFadesHoldTheirValuesOnTheClock) {
  auto v = make<View>(Rect{0, 0, 40, 40});
  auto held = std::make_shared<Layer>();
  held->frame = {0, 0, 40, 40};
  held->contents = test::solid({40, 40}, Color::red());
  v->layer().addSublayer(held);
  auto keyframes = std::make_shared<KeyframeAnimation>();
  keyframes->keyPath = "opacity";
  keyframes->values = {1, 1, 1, 1, 0};
  keyframes->duration = 1.0;
  keyframes->timing = MediaTiming::Linear;
  keyframes->fillForwards = true;
  held->addAnimation(keyframes, "opacityKey");
  held->opacity = 0;

  auto fading = std::make_shared<Layer>();
  auto basic = BasicAnimation::make("opacity", 1, 0, 0.2);
  basic->timing = MediaTiming::Linear;
  basic->fillForwards = true;
  basic->removedOnCompletion = false;
  fading->addAnimation(basic, "opacityAnimation");

  struct Row {
    double at;
    double held, fading;
  };
  const Row rows[] = {{0, 1, 1},    {0.1, 1, 0.5},   {0.2, 1, 0}, {0.7, 1, 0},
                      {0.75, 1, 0}, {0.875, 0.5, 0}, {1.0, 0, 0}, {3.0, 0, 0}};
  double start = clock_->now();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.at);
    advance(start + row.at - clock_->now());
    EXPECT_NEAR(held->animatedOpacity(held->opacity, clock_->now()), row.held, 1e-6);
    EXPECT_NEAR(fading->animatedOpacity(fading->opacity, clock_->now()), row.fading, 1e-6);
  }
  // The hold-then-fade is gone, leaving the layer's own 0; the short fade stays attached.
  EXPECT_EQ(held->animationForKey("opacityKey"), nullptr);
  EXPECT_EQ(fading->animationForKey("opacityAnimation"), basic);
  EXPECT_FALSE(test::anyInk(pixelAt(*test::renderView(*v), {20, 20})));
}

TEST_F(LayerDrawingTest, TheRendererDrawsASublayerAtItsAnimatedOpacity) {
  auto v = make<View>(Rect{0, 0, 40, 40});
  auto layer = std::make_shared<Layer>();
  layer->frame = {0, 0, 40, 40};
  layer->contents = test::solid({40, 40}, Color::red());
  v->layer().addSublayer(layer);
  auto fade = BasicAnimation::make("opacity", 1, 0, 0.2);
  fade->timing = MediaTiming::Linear;
  layer->addAnimation(fade, "fade");
  advance(0.1);
  EXPECT_NEAR(pixelAt(*test::renderView(*v), {20, 20}).a, 0.5, 0.05);
}

// A faded view or layer draws its whole tree through one buffer; whatever lies outside its own
// bounds (a subview, a sublayer, a replicated copy) still shows, at the faded strength.
TEST_F(LayerDrawingTest, FadedTreesDrawEverythingOutsideTheirOwnBounds) {
  auto root = make<View>(Rect{0, 0, 200, 80});
  auto faded = std::make_shared<View>(Rect{10, 10, 40, 40});
  faded->setAlpha(0.5);
  auto outside = std::make_shared<View>(Rect{60, 0, 20, 20});  // at 70..90 in the root
  outside->setBackgroundColor(Color::red());
  faded->addSubview(outside);
  root->addSubview(faded);

  auto layerHost = std::make_shared<View>(Rect{120, 10, 20, 20});
  auto fadedLayer = std::make_shared<Layer>();
  fadedLayer->frame = {0, 0, 20, 20};
  fadedLayer->opacity = 0.5;
  auto far = std::make_shared<Layer>();
  far->frame = {40, 0, 20, 20};  // at 160..180 in the root
  far->contents = test::solid({20, 20}, Color::red());
  fadedLayer->addSublayer(far);
  layerHost->layer().addSublayer(fadedLayer);
  root->addSubview(layerHost);

  auto picture = test::renderView(*root);
  EXPECT_NEAR(pixelAt(*picture, {80, 20}).a, 0.5, 0.05);
  EXPECT_NEAR(pixelAt(*picture, {170, 20}).a, 0.5, 0.05);
  EXPECT_FALSE(test::anyInk(pixelAt(*picture, {100, 20})));
}

}  // namespace
}  // namespace kit
