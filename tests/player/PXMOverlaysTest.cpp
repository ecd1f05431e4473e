/*
 * Checks the two overlays the player lays over its view, the brightness or volume level and the
 * pause picture: which image they load, how many copies they show and where, how they fade, and
 * what ends up drawn. Both are driven by static calls that act on a current overlay kept between
 * calls, so a test shows one in a view, finds the layer again among the view's sublayers and reads
 * its state. Fades are read off the fixture's clock, which the tests move by hand. Since the
 * current overlays and the device model outlive a test, they are reset after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/Bundle.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Device.h"
#include "kit/ui/Screen.h"
#include "player/PXMBrightnessView.h"
#include "player/PXMPlayerPauseView.h"

namespace {

using kit::testing::UiTest;

class PXMOverlaysTest : public UiTest {
 protected:
  // Puts the device back to iPhone7,2 because tests that set no model still count on its scale of
  // 2 and its lens spacing. The overlays are reset first, so the next test starts without a
  // current one, and the base class goes last.
  void TearDown() override {
    PXMBrightnessView::resetForTesting();
    PXMPlayerPauseView::resetForTesting();
    kit::Device::current().setModelIdentifier("iPhone7,2");
    UiTest::TearDown();
  }

  // The landscape player screen of an iPhone 6.
  std::shared_ptr<kit::View> playerView() {
    auto view = kit::make<kit::View>(kit::Rect{0, 0, 667, 375});
    view->setBackgroundColor(kit::Color::black());
    return view;
  }

  // Returns the first sublayer of the wanted type, or null when there is none. The tests use the
  // null to show that an overlay has left a view, and compare the pointers to tell a reused
  // overlay from a new one.
  template <class Overlay>
  static std::shared_ptr<Overlay> overlayIn(kit::View& view) {
    for (auto& layer : view.layer().sublayers())
      if (auto overlay = std::dynamic_pointer_cast<Overlay>(layer)) return overlay;
    return nullptr;
  }

  // Gives the opacity as seen at the clock's present time, with running animations applied. The
  // plain opacity field is the value that holds without an animation, so the two differ during a
  // fade.
  double opacityOf(const kit::Layer& layer) const {
    return layer.animatedOpacity(layer.opacity, clock_->now());
  }
  // Takes a point in time, not a step, so that checks can be written as offsets from one start and
  // do not add up. A time before the present would give a negative step.
  void advanceTo(double time) { advance(time - clock_->now()); }

  // The picture file a level or pause image must come from.
  static std::shared_ptr<kit::Image> bundleImage(const std::string& bundle,
                                                 const std::string& name) {
    // The name carries its scale suffix, as in "player_pic_vol8@2x", so the test itself decides
    // which file is meant. Null means that the file was not found.
    auto path = kit::Bundle::main().pathForResource(name, "png", bundle);
    return path ? kit::Image::withContentsOfFile(*path) : nullptr;
  }

  // Compares by size and then by PNG data, since the file is loaded separately from the image on
  // show. A missing file fails first; otherwise two nulls could pass as the same picture.
  static ::testing::AssertionResult samePicture(const std::shared_ptr<const kit::Image>& shown,
                                                const std::shared_ptr<kit::Image>& file) {
    if (!file) return ::testing::AssertionFailure() << "no such file in the bundle";
    if (!shown) return ::testing::AssertionFailure() << "no image shown";
    if (shown->pixelWidth() != file->pixelWidth() || shown->pixelHeight() != file->pixelHeight())
      return ::testing::AssertionFailure()
             << "shown " << shown->pixelWidth() << " px wide, file " << file->pixelWidth();
    if (shown->pngData() != file->pngData()) return ::testing::AssertionFailure() << "other pixels";
    return ::testing::AssertionSuccess();
  }
};

TEST_F(PXMOverlaysTest, ProgressPicksTheLevelPictureOfTheKindAndScreenScale) {
  struct Row {
    double progress;
    int level;
  };
  // The rows fit 16 steps rounded to the nearest: 0.03 x 16 = 0.48 gives 0, 0.5 gives 8, and 0.97
  // x 16 = 15.52 gives 16, where cutting off the fraction would give 15.
  const Row levels[] = {{0.03, 0}, {0.5, 8}, {0.97, 16}};
  for (const char* model : {"iPhone7,2", "iPhone7,1"}) {
    ASSERT_TRUE(kit::Device::current().setModelIdentifier(model));
    // Read after the model is set, because the screen's scale follows the model. Adding 0.5 before
    // the cast rounds to the nearest whole number for the file name.
    const int scale = static_cast<int>(kit::Screen::main().scale() + 0.5);
    for (int kind : {PXMBrightnessView::kBrightness, PXMBrightnessView::kVolume}) {
      for (const Row& row : levels) {
        // A fresh view brings a fresh overlay with no stored progress, so the picture checked here
        // was loaded for this row.
        auto view = playerView();
        PXMBrightnessView::showInView(view.get(), kind, row.progress);
        auto overlay = overlayIn<PXMBrightnessView>(*view);
        ASSERT_TRUE(overlay);
        const bool light = kind == PXMBrightnessView::kBrightness;
        std::string name = std::string(light ? "player_pic_light" : "player_pic_vol") +
                           std::to_string(row.level) + "@" + std::to_string(scale) + "x";
        SCOPED_TRACE(name);
        EXPECT_TRUE(samePicture(overlay->imageLayer()->image(),
                                bundleImage(light ? "lightImage" : "sound", name)));
        EXPECT_EQ(overlay->imageLayer()->contentsScale, scale);
      }
    }
  }
}

// Loading hangs on a change of progress and not on a change of kind. The steps therefore run in
// order on one overlay, each starting from the progress that the one before it stored.
TEST_F(PXMOverlaysTest, AnUnchangedProgressLoadsNothingWhateverTheKind) {
  auto view = playerView();
  PXMBrightnessView::showInView(view.get(), PXMBrightnessView::kBrightness, 0.5);
  auto overlay = overlayIn<PXMBrightnessView>(*view);
  ASSERT_TRUE(overlay);
  auto brightness = overlay->imageLayer()->image();
  ASSERT_TRUE(brightness);

  // Volume at the same progress keeps the brightness picture.
  PXMBrightnessView::showInView(view.get(), PXMBrightnessView::kVolume, 0.5);
  EXPECT_EQ(overlayIn<PXMBrightnessView>(*view), overlay);
  EXPECT_EQ(overlay->imageLayer()->image(), brightness);
  // A show of neither kind stores the progress but loads nothing.
  PXMBrightnessView::showInView(view.get(), 0, 0.75);
  EXPECT_EQ(overlay->imageLayer()->image(), brightness);
  EXPECT_EQ(overlay->progress(), 0.75);
  // A changed progress loads the picture of the kind shown now.
  PXMBrightnessView::showInView(view.get(), PXMBrightnessView::kVolume, 0.6);
  // The stored progress is 0.75 by now, so 0.6 counts as a change. 0.6 x 16 = 9.6 rounds to level
  // 10.
  EXPECT_TRUE(
      samePicture(overlay->imageLayer()->image(), bundleImage("sound", "player_pic_vol10@2x")));
}

// Both overlays over the same 667 x 375 view: how many copies, where, and how large.
TEST_F(PXMOverlaysTest, CopiesSitInTheMiddleAtTheLensCentresOrAtTheQuarters) {
  // The x values are the centres of the first and second copy, in points. With a single copy
  // secondX goes unchecked and just repeats the middle.
  struct Row {
    const char* device;
    int playModel;
    bool distortion;
    int copies;
    double firstX, secondX;
    double levelSide, pauseSide;
  };
  // On a 667-point width the middle is 333.5 and the quarters are 166.75 and 500.25. The lens
  // centres lie 0.063 / 0.104 x 667 = 404 points apart, so 202 to either side of the middle: about
  // 131.5 and 535.5. Model 4 keeps one copy even with distortion on. The larger sides are 141, 44,
  // 30 and 22 times 1.1.
  const Row rows[] = {
      {"iPhone7,2", 4, false, 1, 333.5, 333.5, 141, 44},
      {"iPhone7,2", 4, true, 1, 333.5, 333.5, 141, 44},
      {"iPhone7,2", 0, false, 2, 166.75, 500.25, 30, 22},
      // 0.104 m wide, lenses 0.063 m apart.
      {"iPhone7,2", 1, true, 2, 131.5, 535.5, 30, 22},
      // A scale-3 screen takes pictures 1.1 times as large.
      {"iPhone7,1", 4, false, 1, 333.5, 333.5, 155.1, 48.4},
      {"iPhone7,1", 3, false, 2, 166.75, 500.25, 33, 24.2},
      // A phone of unknown screen size has no lens centres: the quarters then.
      {"iPhone10,3", 0, true, 2, 166.75, 500.25, 33, 24.2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.device) + " model " + std::to_string(row.playModel) +
                 (row.distortion ? " distortion" : ""));
    ASSERT_TRUE(kit::Device::current().setModelIdentifier(row.device));
    auto view = playerView();
    // The level view takes distortion as a bit within the kind, while the pause view below takes
    // it as an argument of its own.
    PXMBrightnessView::showInView(view.get(), PXMBrightnessView::kVolume | (row.distortion ? 4 : 0),
                                  row.playModel, 0.5);
    PXMPlayerPauseView::showInView(view.get(), row.distortion, row.playModel);
    auto level = overlayIn<PXMBrightnessView>(*view);
    auto pause = overlayIn<PXMPlayerPauseView>(*view);
    ASSERT_TRUE(level && pause);

    // The image layer is placed once, as the first copy, and the second copy is that centre moved
    // by the instance transform. The overlay covers the view from its origin, so both share
    // coordinates. The finite check matters for the phone of unknown size, where a lens distance
    // worked out from a missing width could turn into infinity or NaN.
    auto check = [&](const kit::ReplicatorLayer& overlay, const kit::Layer& image, double side) {
      EXPECT_EQ(overlay.frame, view->bounds());
      EXPECT_EQ(overlay.instanceCount, row.copies);
      kit::Point centre = image.frame.center();
      EXPECT_NEAR(centre.x, row.firstX, 0.1);
      EXPECT_NEAR(centre.y, 187.5, 1e-9);
      if (row.copies == 2) {
        EXPECT_NEAR(overlay.transformOfInstance(1).apply(centre).x, row.secondX, 0.1);
      }
      EXPECT_NEAR(image.frame.width(), side, 1e-9);
      EXPECT_NEAR(image.frame.height(), side, 1e-9);
      EXPECT_EQ(image.contentsScale, kit::Screen::main().scale());
      EXPECT_TRUE(std::isfinite(overlay.instanceTransform.tx));
    };
    check(*level, *level->imageLayer(), row.levelSide);
    check(*pause, *pause->imageLayer(), row.pauseSide);
  }
}

// The level stays at 1 for 0.75 s and then falls evenly to 0 at 1.0 s. At 0.9 s that leaves (1.0 -
// 0.9) / 0.25 = 0.4.
TEST_F(PXMOverlaysTest, TheLevelHoldsThreeQuartersOfASecondAndEachShowRestartsTheFade) {
  auto view = playerView();
  const double start = clock_->now();
  PXMBrightnessView::showInView(view.get(), PXMBrightnessView::kBrightness, 0.2);
  auto overlay = overlayIn<PXMBrightnessView>(*view);
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->opacity, 0);  // what stays once the fade is over
  EXPECT_DOUBLE_EQ(opacityOf(*overlay), 1);
  advanceTo(start + 0.7);
  EXPECT_DOUBLE_EQ(opacityOf(*overlay), 1);
  advanceTo(start + 0.9);
  EXPECT_NEAR(opacityOf(*overlay), 0.4, 1e-6);

  // Another change while fading: fully visible again for the next three quarters of a second.
  PXMBrightnessView::showInView(view.get(), PXMBrightnessView::kBrightness, 0.3);
  EXPECT_EQ(overlayIn<PXMBrightnessView>(*view), overlay);
  EXPECT_DOUBLE_EQ(opacityOf(*overlay), 1);
  // One key means that the second show replaced the running fade instead of adding another beside
  // it.
  EXPECT_EQ(overlay->animationKeys(), std::vector<std::string>{"opacityKey"});
  // This is 1.6 s after the first show, when the first fade would long be over. Full opacity here
  // proves that the time counts from the second show.
  advanceTo(start + 0.9 + 0.7);
  EXPECT_DOUBLE_EQ(opacityOf(*overlay), 1);
  advanceTo(start + 0.9 + 1.0);
  EXPECT_NEAR(opacityOf(*overlay), 0, 1e-6);
  advanceTo(start + 3);
  EXPECT_NEAR(opacityOf(*overlay), 0, 1e-6);
  // Invisible but kept for the next show.
  EXPECT_EQ(overlayIn<PXMBrightnessView>(*view), overlay);
}

// There is one level overlay at a time: showing it elsewhere takes the old one out of its view and
// makes a new one. The old layer can still be read afterwards because the test holds a pointer to
// it.
TEST_F(PXMOverlaysTest, AShowInAnotherViewMovesTheLevelThere) {
  auto first = playerView(), second = playerView();
  PXMBrightnessView::showInView(first.get(), PXMBrightnessView::kVolume, 0.5);
  auto old = overlayIn<PXMBrightnessView>(*first);
  ASSERT_TRUE(old);
  PXMBrightnessView::showInView(second.get(), PXMBrightnessView::kVolume, 0.5);
  auto moved = overlayIn<PXMBrightnessView>(*second);
  ASSERT_TRUE(moved);
  EXPECT_NE(moved, old);
  EXPECT_EQ(overlayIn<PXMBrightnessView>(*first), nullptr);
  EXPECT_EQ(old->opacity, 0);
  // The new overlay starts from no progress: the same value loads its picture.
  EXPECT_TRUE(moved->imageLayer()->image());
}

// The fade runs evenly over 0.2 s, so half is left after 0.1 s. Here the lasting opacity is 1 and
// the attached animation is what keeps the layer invisible, so the next show has to remove it.
TEST_F(PXMOverlaysTest, PauseFadesInAFifthOfASecondAndStaysFadedUntilShownAgain) {
  auto view = playerView();
  PXMPlayerPauseView::showInView(view.get());
  auto pause = overlayIn<PXMPlayerPauseView>(*view);
  ASSERT_TRUE(pause);
  EXPECT_TRUE(
      samePicture(pause->imageLayer()->image(), bundleImage("PlayerPause", "player_wire_play@2x")));
  EXPECT_DOUBLE_EQ(opacityOf(*pause), 1);

  const double start = clock_->now();
  PXMPlayerPauseView::hidden();
  auto fade = pause->animationForKey("opacityAnimation");
  ASSERT_TRUE(fade);
  advanceTo(start + 0.1);
  EXPECT_NEAR(opacityOf(*pause), 0.5, 1e-6);
  advanceTo(start + 0.2);
  EXPECT_NEAR(opacityOf(*pause), 0, 1e-6);
  advanceTo(start + 2);
  EXPECT_NEAR(opacityOf(*pause), 0, 1e-6);
  // The finished fade stays attached, so hiding again starts nothing.
  PXMPlayerPauseView::hidden();
  EXPECT_EQ(pause->animationForKey("opacityAnimation"), fade);
  EXPECT_NEAR(opacityOf(*pause), 0, 1e-6);

  PXMPlayerPauseView::showInView(view.get());
  EXPECT_EQ(overlayIn<PXMPlayerPauseView>(*view), pause);
  EXPECT_TRUE(pause->animations().empty());
  EXPECT_DOUBLE_EQ(opacityOf(*pause), 1);
}

TEST_F(PXMOverlaysTest, HiddenDelayMakesAFadingPauseWholeForASecond) {
  auto view = playerView();
  PXMPlayerPauseView::showInView(view.get());
  auto pause = overlayIn<PXMPlayerPauseView>(*view);
  ASSERT_TRUE(pause);
  PXMPlayerPauseView::hidden();
  advance(0.1);
  EXPECT_NEAR(opacityOf(*pause), 0.5, 1e-6);

  const double start = clock_->now();
  PXMPlayerPauseView::hiddenDelay();
  EXPECT_DOUBLE_EQ(opacityOf(*pause), 1);
  advanceTo(start + 0.5);
  // A second call puts the fade off again: the first one's never comes.
  PXMPlayerPauseView::hiddenDelay();
  // The first call's fade would have run from 1.0 s to 1.2 s and reached 0 by now. The second
  // call, made at 0.5 s, moves its start to 1.5 s.
  advanceTo(start + 1.2);
  EXPECT_DOUBLE_EQ(opacityOf(*pause), 1);
  advanceTo(start + 1.5 + 0.1);
  // Opacity falls by 5 per second, so the margin of 0.1 lets the fade start up to 0.02 s off its
  // due time.
  EXPECT_NEAR(opacityOf(*pause), 0.5, 0.1);
  advanceTo(start + 3);
  EXPECT_NEAR(opacityOf(*pause), 0, 1e-6);
}

// Unlike the level, a pause overlay is left behind in its old view when another view gets one.
// From then on the static calls reach the newer overlay.
TEST_F(PXMOverlaysTest, ASecondPlayerViewGetsItsOwnPauseAndTheOldOneStays) {
  auto first = playerView(), second = playerView();
  PXMPlayerPauseView::showInView(first.get());
  auto old = overlayIn<PXMPlayerPauseView>(*first);
  PXMPlayerPauseView::showInView(second.get(), true, 0);
  auto current = overlayIn<PXMPlayerPauseView>(*second);
  ASSERT_TRUE(old && current);
  EXPECT_NE(old, current);
  EXPECT_EQ(overlayIn<PXMPlayerPauseView>(*first), old);
  EXPECT_EQ(current->instanceCount, 2);
  // Only the current one is driven.
  PXMPlayerPauseView::hidden();
  EXPECT_TRUE(current->animationForKey("opacityAnimation"));
  EXPECT_FALSE(old->animationForKey("opacityAnimation"));
}

// The overlays drawn over a still frame, 667 x 375 at scale 2: where the pictures' ink lies.
TEST_F(PXMOverlaysTest, OverlaysAreDrawnOverThePlayer) {
  auto inkOf = [](kit::View& view) {
    auto picture = kit::testing::renderSnapshot(view, 2);
    // Anything lighter than the black frame.
    return kit::testing::inkBounds(*picture,
                                   [](const kit::Color& c) { return c.r + c.g + c.b > 0.15; });
  };
  // The box may be overstepped by one point for soft edges. The ink must also span more than half
  // the box's width, so that a stray speck does not pass for the picture.
  auto expectWithin = [](const kit::Rect& ink, const kit::Rect& box) {
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_TRUE(box.insetBy(-1, -1).contains(ink))
        << kit::toString(ink) << " outside " << kit::toString(box);
    EXPECT_GT(ink.width(), box.width() * 0.5) << kit::toString(ink);
  };

  auto volume = playerView();
  PXMBrightnessView::showInView(volume.get(), PXMBrightnessView::kVolume, 0.5);
  kit::testing::writeSnapshot(*volume, "player_volume_level8");
  expectWithin(inkOf(*volume), {333.5 - 70.5, 187.5 - 70.5, 141, 141});
  // A new level is drawn anew, not the kept picture of the last one.
  auto level8 = kit::testing::renderSnapshot(*volume, 2);
  PXMBrightnessView::showInView(volume.get(), PXMBrightnessView::kVolume, 1.0);
  EXPECT_NE(kit::testing::renderSnapshot(*volume, 2)->pngData(), level8->pngData());

  // Two small copies at the lens centres, nothing between them.
  auto brightness = playerView();
  PXMBrightnessView::showInView(
      brightness.get(), PXMBrightnessView::kBrightness | PXMBrightnessView::kDistortion, 0, 0.8);
  kit::testing::writeSnapshot(*brightness, "player_brightness_distortion");
  kit::Rect both = inkOf(*brightness);
  // The ink bounds enclose both copies at once, so the box runs from the left edge of the first,
  // 116.5, to the right edge of the second, 550.5.
  expectWithin(both, {131.5 - 15, 187.5 - 15, 535.5 - 131.5 + 30, 30});
  EXPECT_LT(both.height(), 31);
  auto picture = kit::testing::renderSnapshot(*brightness, 2);
  // A bounding box cannot show a gap, so the midpoint is probed by itself. The copies end at 146.5
  // and begin again at 520.5, which leaves black frame here.
  EXPECT_LT(kit::testing::pixelAt(*picture, {333.5, 187.5}).r, 0.05);

  auto pause = playerView();
  PXMPlayerPauseView::showInView(pause.get());
  kit::testing::writeSnapshot(*pause, "player_pause");
  expectWithin(inkOf(*pause), {333.5 - 22, 187.5 - 22, 44, 44});
}

}  // namespace
