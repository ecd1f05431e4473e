/*
 * Drives the bottom bar of a video player in a landscape window and checks what it shows and
 * reports. Each test gets its own bar from the fixture, feeds it times in seconds or touches it
 * through the driver, then reads back labels, frames, images and the values handed to the callback
 * blocks. The total is set before the other times, since the elapsed time is limited by it and the
 * slider holds elapsed over total. Frames are meaningful only after a layout pass, so the tests
 * ask the window for one before measuring.
 */
#include "player/BDWVideoPalyBootomView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "BarTestSupport.h"
#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Window.h"
#include "player/BDWVideoSlider.h"

namespace {

using kit::Point;
using kit::Rect;

// NaN equals nothing, not even itself, so the tests compare against the 0 that the bar stores in
// its place.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A null image gives "(none)", so a missing picture shows up as a readable mismatch instead of a
// null dereference.
std::string nameOf(const std::shared_ptr<const kit::Image>& image) {
  return image ? image->name() : "(none)";
}

// What a label of the time font needs for `text`, measured on its own.
double fittedWidth(const std::string& text) {
  // The expected widths come from the same font the bar uses, so a change of font size does not
  // break the layout checks.
  kit::Label label;
  label.setFont(PXMFont::shareFont().videoPlayerTimeLabelFont());
  label.setText(text);
  label.sizeToFit();
  return label.frame().width();
}

// A bar along the bottom of a landscape phone screen.
class BDWVideoPalyBootomViewTest : public bars_test::LandscapeTest {
 protected:
  void SetUp() override {
    LandscapeTest::SetUp();
    bar_ = BDWVideoPalyBootomView::videoPlayBootomView();
    // 315 + 60 = 375, which puts the bar on the bottom edge of a 667 by 375 screen.
    bar_->setFrame({0, 315, 667, 60});
    window_->addSubview(bar_);
    // Laying out here lets a test read frames from its first line on.
    window_->layoutIfNeeded();
  }
  BDWVideoSlider& slider() { return *bar_->progressSlider(); }
  // The thumb's centre in window coordinates.
  Point thumbCenter() {
    // The rectangle is worked out from the slider's current value, so a point taken before a drag
    // or a time change is stale afterwards and must be asked for again.
    Rect b = slider().bounds();
    Rect thumb = slider().thumbRectForBounds(b, slider().trackRectForBounds(b), slider().value());
    return slider().convertPointTo(thumb.center(), nullptr);
  }
  double bufferWidth() {
    // A new buffer value reaches the frame through layout, so layout has to run before the width
    // is read.
    window_->layoutIfNeeded();
    return slider().bufferView()->frame().width();
  }

  std::shared_ptr<BDWVideoPalyBootomView> bar_;
};

TEST_F(BDWVideoPalyBootomViewTest, StartsPausedFlatAtZeroAndIsLaidOutAlongTheBar) {
  EXPECT_FALSE(bar_->isReady());
  // Selected means paused on this button: setReady(true) clears it in the drag test below.
  EXPECT_TRUE(bar_->playButton()->isSelected());
  EXPECT_TRUE(bar_->isSwitchNormal());
  EXPECT_TRUE(bar_->isSwitchEnable());
  EXPECT_EQ(bar_->currentTimeLabel()->text(), "00:00");
  EXPECT_EQ(bar_->residueTimeLabel()->text(), "00:00");
  // Even with this flag off, the drag test receives several values during one drag, so the change
  // block does not wait for the finger to lift.
  EXPECT_FALSE(slider().isContinuous());
  EXPECT_EQ(bar_->playModelBtn()->currentTitle(), "原片");

  // Left to right: button, elapsed time, slider, remaining time, switch, play-model button.
  const Rect play = bar_->playButton()->frame(), current = bar_->currentTimeLabel()->frame(),
             track = slider().frame(), residue = bar_->residueTimeLabel()->frame(),
             toggle = bar_->normalSwitchBtn()->frame(), model = bar_->playModelBtn()->frame();
  EXPECT_EQ(play, (Rect{10, 0, 60, 60}));
  EXPECT_DOUBLE_EQ(current.minX(), 70);
  EXPECT_DOUBLE_EQ(track.minX(), current.maxX() + 9);
  EXPECT_DOUBLE_EQ(track.maxX(), residue.minX() - 9);
  EXPECT_DOUBLE_EQ(track.height(), 10);
  EXPECT_DOUBLE_EQ(residue.maxX(), toggle.minX() - 10);
  // Counted from the right edge: a margin of 20, the 50 wide play-model button, a gap of 10, then
  // the switch itself, so x is 537. The y of 15 centres a height of 30 in the bar's 60.
  EXPECT_EQ(toggle, (Rect{667 - 20 - 50 - 10 - 50, 15, 50, 30}));
  EXPECT_EQ(model, (Rect{667 - 20 - 50, 15, 50, 30}));
  EXPECT_EQ(bar_->topLineView()->frame(), (Rect{0, 0, 667, 0.5}));
  for (const Rect& r : {current, track, residue}) EXPECT_DOUBLE_EQ(r.midY(), 30);
}

TEST_F(BDWVideoPalyBootomViewTest, TotalChoosesTheFormatAndTheWidthOfBothTimeLabels) {
  struct Case {
    double total;
    const char* atEnd;
    const char* widest;
  };
  // The cases share one bar and their order matters: 3600 brings in the hours and widens the
  // labels, and 59.9 must then narrow them again. The fraction is dropped, so 59.9 reads 00:59 and
  // not 01:00.
  const Case cases[] = {
      {3599, "59:59", "44:44"}, {3600, "01:00:00", "44:44:44"}, {59.9, "00:59", "44:44"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    bar_->setTotalSeconds(c.total);
    bar_->setCurrentSeconds(c.total);
    bar_->setReusideSeconds(c.total);
    window_->layoutIfNeeded();
    EXPECT_EQ(bar_->currentTimeLabel()->text(), c.atEnd);
    EXPECT_EQ(bar_->residueTimeLabel()->text(), c.atEnd);
    // The width follows a template of fours for the chosen format, plus 2 points, and not the text
    // on show: at 3599 the label reads 59:59 but is as wide as 44:44 needs. The slider therefore
    // keeps its place while the digits change.
    const double width = fittedWidth(c.widest) + 2;
    EXPECT_DOUBLE_EQ(bar_->currentTimeLabel()->frame().width(), width);
    EXPECT_DOUBLE_EQ(bar_->residueTimeLabel()->frame().width(), width);
    // The slider gives up the room the labels take.
    EXPECT_DOUBLE_EQ(slider().frame().minX(), bar_->currentTimeLabel()->frame().maxX() + 9);
    EXPECT_DOUBLE_EQ(slider().frame().maxX(), bar_->residueTimeLabel()->frame().minX() - 9);
  }
  // If both templates were equally wide, the width checks above could not tell the formats apart.
  EXPECT_GT(fittedWidth("44:44:44"), fittedWidth("44:44"));
  // Times of a day or more wrap like a clock does.
  bar_->setTotalSeconds(90000);
  // 90061 is 86400 + 3600 + 60 + 1: the whole day drops out and one hour, one minute and one
  // second remain.
  EXPECT_EQ(bar_->timeStringWithSeconds(90061), "01:01:01");
}

TEST_F(BDWVideoPalyBootomViewTest, TimesAreKeptWithinTheTotalAndNaNIsZero) {
  struct Case {
    double total, current, reuside;
    double storedTotal, storedCurrent, storedReuside;
    const char* currentText;
    const char* residueText;
    double sliderValue;
  };
  // The elapsed time is clamped to 0..total before it is stored, whereas the residue is stored as
  // given and only its text is clamped. With a total of 100 and 150 for both, 100 and 150 are
  // stored, yet both labels read 01:40.
  const Case cases[] = {
      {100, 40, 60, 100, 40, 60, "00:40", "01:00", 0.4},
      {100, 150, 150, 100, 100, 150, "01:40", "01:40", 1},  // above the total
      {100, -5, -7, 100, 0, -7, "00:00", "00:00", 0},       // negative: the residue keeps its sign
      {100, kNaN, 30, 100, 0, 30, "00:00", "00:30", 0},
      {kNaN, 40, 40, 0, 0, 40, "00:00", "00:00", 0},  // no total: nothing fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    // The total goes first because the limits applied by the next two setters depend on it.
    bar_->setTotalSeconds(c.total);
    bar_->setCurrentSeconds(c.current);
    bar_->setReusideSeconds(c.reuside);
    EXPECT_EQ(bar_->totalSeconds(), c.storedTotal);
    EXPECT_EQ(bar_->currentSeconds(), c.storedCurrent);
    EXPECT_EQ(bar_->reusideSeconds(), c.storedReuside);
    EXPECT_EQ(bar_->currentTimeLabel()->text(), c.currentText);
    EXPECT_EQ(bar_->residueTimeLabel()->text(), c.residueText);
    // With a total of 0 the slider must rest at 0 and not at the result of a division by zero.
    EXPECT_DOUBLE_EQ(slider().value(), c.sliderValue);
  }
  bar_->setLoadedSeconds(kNaN);
  EXPECT_EQ(bar_->loadedSeconds(), 0);
}

TEST_F(BDWVideoPalyBootomViewTest, LoadedTimeDrawsTheBufferBarFromTheThumb) {
  bar_->setTotalSeconds(200);
  bar_->setCurrentSeconds(50);
  window_->layoutIfNeeded();
  const double w = slider().bounds().width();
  // On a collapsed track all the expected widths below would be close to 0 and prove nothing.
  ASSERT_GT(w, 100);

  struct Case {
    double loaded;
    double bufferValue;
    double width;
  };
  // The thumb stands at 50 / 200 = 0.25 and the bar covers only what is loaded beyond it: 120 /
  // 200 = 0.6 leaves 0.35 of the width. 20 / 200 = 0.1 lies behind the thumb, so the buffer value
  // is raised to 0.25 and the width is 0.
  const Case cases[] = {
      {120, 0.6, (0.6 - 0.25) * w},
      {20, 0.25, 0},  // behind the elapsed time: no bar
      {200, 1, 0.75 * w},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loaded);
    bar_->setLoadedSeconds(c.loaded);
    EXPECT_DOUBLE_EQ(slider().bufferValue(), c.bufferValue);
    EXPECT_NEAR(bufferWidth(), c.width, 1e-9);
  }
  // The bar lies in the unplayed track, which begins at the thumb.
  EXPECT_EQ(slider().bufferSuperView(), slider().maximumTrackContainer());
  // The frame is relative to the container, so 0 holds wherever the thumb is.
  EXPECT_EQ(slider().bufferView()->frame().minX(), 0);

  // While the slider is being changed, time updates leave the thumb and the bar alone.
  bar_->setSliderChange(true);
  // Without the flag these two calls would give 0.5 and 0.75. The slider keeps 0.25 and the 1 left
  // by the last case, while the label moves on to the new time.
  bar_->setCurrentSeconds(100);
  bar_->setLoadedSeconds(150);
  EXPECT_EQ(bar_->currentTimeLabel()->text(), "01:40");
  EXPECT_DOUBLE_EQ(slider().value(), 0.25);
  EXPECT_DOUBLE_EQ(slider().bufferValue(), 1);
}

TEST_F(BDWVideoPalyBootomViewTest, DraggingTheThumbReportsWillChangesDidAndEnd) {
  bar_->setTotalSeconds(600);
  bar_->setCurrentSeconds(150);
  bar_->setReady(true);
  EXPECT_FALSE(bar_->playButton()->isSelected());

  std::vector<std::string> calls;
  std::vector<double> values;
  // Both start as the opposite of what is expected, so the checks fail if the block never runs.
  bool readyAtWill = true, selectedAtWill = false;
  bar_->setSliderWillChangeValueCallBackBlock([&](BDWVideoSlider* s) {
    EXPECT_EQ(s, &slider());
    // Sampled inside the block, to show that the bar has already paused itself by the time it
    // calls out.
    readyAtWill = bar_->isReady();
    selectedAtWill = bar_->playButton()->isSelected();
    calls.push_back("will");
  });
  bar_->setSliderChangeValueCallBackBlock([&](double value) {
    // Runs of changes collapse into one entry, which keeps the expected order independent of their
    // number. back() relies on "will" having been recorded before.
    if (calls.back() != "change") calls.push_back("change");
    values.push_back(value);
  });
  bar_->setSliderDidChangeValueCallBackBlock([&](BDWVideoSlider*) { calls.push_back("did"); });
  bar_->setSliderEndChangeValueCallBackBlock([&](BDWVideoSlider*) { calls.push_back("end"); });

  const Point start = thumbCenter();
  driver().drag(start, {start.x + 120, start.y + 5}, 0.3, 6);

  EXPECT_EQ(calls, (std::vector<std::string>{"will", "change", "did", "end"}));
  EXPECT_FALSE(readyAtWill);
  EXPECT_TRUE(selectedAtWill);
  ASSERT_EQ(values.size(), 6u);
  // The drag began at 150 / 600 = 0.25 and went right, so the last value must be larger.
  EXPECT_GT(values.back(), 0.25);
  // The elapsed time followed the thumb.
  EXPECT_DOUBLE_EQ(bar_->currentSeconds(), 600 * slider().value());
  EXPECT_DOUBLE_EQ(slider().value(), values.back());
}

TEST_F(BDWVideoPalyBootomViewTest, ADragLiftedOffTheBarStillEndsAndWithoutBlocksChangesTheTime) {
  bar_->setTotalSeconds(100);
  int ends = 0;
  bar_->setSliderEndChangeValueCallBackBlock([&](BDWVideoSlider*) { ++ends; });
  Point start = thumbCenter();
  // The touch starts inside the bar and ends 250 points higher, far above its top edge, and the
  // slider must still get the end of it.
  driver().drag(start, {start.x + 200, start.y - 250}, 0.3, 6);  // up into the picture
  EXPECT_EQ(ends, 1);

  bar_->setSliderEndChangeValueCallBackBlock(nullptr);
  // The first drag moved the thumb, so its position is taken afresh.
  start = thumbCenter();
  driver().drag(start, {start.x + 5000, start.y}, 0.3, 6);
  // The finger goes far beyond the track, the slider stops at 1, and 1 * 100 gives the whole
  // total.
  EXPECT_EQ(bar_->currentSeconds(), 100);
  EXPECT_EQ(bar_->currentTimeLabel()->text(), "01:40");
}

TEST_F(BDWVideoPalyBootomViewTest, TheButtonsToggleAndReport) {
  std::vector<bool> plays;
  bar_->setPlayButtonClickCallBackBlock([&](bool play) { plays.push_back(play); });
  driver().tap(bar_->playButton());  // paused: the user asks to play
  driver().tap(bar_->playButton());
  EXPECT_EQ(plays, (std::vector<bool>{true, false}));
  EXPECT_TRUE(bar_->playButton()->isSelected());

  std::vector<kit::Button*> pressed;
  // A different colour is set first, so the check inside the block proves that the bar changes the
  // border before it calls the block.
  bar_->playModelBtn()->layer().borderColor = kit::Color::rgb(72, 219, 255);
  bar_->setChangeModelButtonClickCallBackBlock([&](kit::Button* b) {
    EXPECT_EQ(b->layer().borderColor, kit::Color::rgb(44, 44, 44));
    pressed.push_back(b);
  });
  driver().tap(bar_->playModelBtn());
  EXPECT_EQ(pressed, (std::vector<kit::Button*>{bar_->playModelBtn()}));
  EXPECT_TRUE(bar_->playModelBtn()->isSelected());
  EXPECT_EQ(bar_->playModelBtn()->currentTitleColor(), kit::Color::rgb(72, 219, 255));

  // Without a block the button still changes.
  bar_->setPlayButtonClickCallBackBlock(nullptr);
  // The button was left selected, so this tap clears it, and plays keeps its two entries because
  // no block is set.
  driver().tap(bar_->playButton());
  EXPECT_FALSE(bar_->playButton()->isSelected());
  EXPECT_EQ(plays.size(), 2u);
}

TEST_F(BDWVideoPalyBootomViewTest, SwitchShowsItsLookByStateAndOnlyAnEnabledOneToggles) {
  struct Case {
    bool enable;
    bool selected;
    const char* normal;
    const char* highlighted;
    const char* disabled;  // what a disabled switch shows
  };
  // An enabled switch has no disabled image of its own, so asking for one falls back to the normal
  // image.
  const Case cases[] = {
      {true, false, "player_original_nor", "player_original_sel", "player_original_nor"},
      {true, true, "player_3d_nor", "player_3d_sel", "player_3d_nor"},
      {false, false, "player_original_nor", "player_original_sel", "player_original_unable"},
      {false, true, "player_3d_nor", "player_3d_sel", "player_3d_unable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.enable ? "enabled " : "disabled ") + (c.selected ? "3D" : "flat"));
    // A fresh bar each time: the disabled image, once given, stays with the button.
    auto bar = BDWVideoPalyBootomView::videoPlayBootomView();
    bar->setFrame({0, 200, 667, 60});
    window_->addSubview(bar);
    window_->layoutIfNeeded();
    std::vector<bool> reports;
    bar->setNormalSwitchCallBackBlock([&](bool normal) { reports.push_back(normal); });
    if (c.enable)
      bar->setEnableNormalSwitchBtnWithSelected(c.selected);
    else
      bar->setDisableNormalSwitchBtnWithSelected(c.selected);
    kit::Button* toggle = bar->normalSwitchBtn();
    EXPECT_EQ(bar->isSwitchEnable(), c.enable);
    EXPECT_EQ(bar->isSwitchNormal(), !c.selected);
    EXPECT_EQ(bar->isSwitchSeleted(), c.selected);
    EXPECT_EQ(nameOf(toggle->imageForState(kit::ControlState::Normal)), c.normal);
    EXPECT_EQ(nameOf(toggle->imageForState(kit::ControlState::Highlighted)), c.highlighted);
    EXPECT_EQ(nameOf(toggle->imageForState(kit::ControlState::Disabled)), c.disabled);
    EXPECT_EQ(nameOf(toggle->currentImage()), c.enable ? c.normal : c.disabled);

    driver().tap(toggle);
    if (c.enable) {
      // The report carries the state after the tap: a flat switch reports false because it now
      // shows 3D, and a 3D one reports true.
      EXPECT_EQ(reports, std::vector<bool>{c.selected});  // the new look: flat after 3D
      EXPECT_EQ(bar->isSwitchNormal(), c.selected);
    } else {
      EXPECT_TRUE(reports.empty());
      EXPECT_EQ(bar->isSwitchNormal(), !c.selected);
    }
    // The next case puts its bar in the same place, so this one must not stay in the window to
    // take its taps.
    bar->removeFromSuperview();
  }
}

TEST_F(BDWVideoPalyBootomViewTest, TwoBarsEachKeepTheirOwnBufferBar) {
  // As when one player screen closes and the next opens over the same window.
  auto second = BDWVideoPalyBootomView::videoPlayBootomView();
  second->setFrame({0, 100, 667, 60});
  window_->addSubview(second);
  window_->layoutIfNeeded();
  // The two loaded times differ, so a buffer bar shared between the sliders would show in the
  // widths. Both elapsed times are 0, which makes the widths plainly 0.8 and 0.3 of each slider.
  bar_->setTotalSeconds(100);
  bar_->setLoadedSeconds(80);
  second->setTotalSeconds(100);
  second->setLoadedSeconds(30);
  window_->layoutIfNeeded();

  BDWVideoSlider& a = *bar_->progressSlider();
  BDWVideoSlider& b = *second->progressSlider();
  ASSERT_NE(a.bufferSuperView(), nullptr);
  ASSERT_NE(b.bufferSuperView(), nullptr);
  EXPECT_NE(a.bufferView(), b.bufferView());
  EXPECT_EQ(a.bufferView()->superview(), a.maximumTrackContainer());
  EXPECT_EQ(b.bufferView()->superview(), b.maximumTrackContainer());
  EXPECT_NEAR(a.bufferView()->frame().width(), 0.8 * a.bounds().width(), 1e-9);
  EXPECT_NEAR(b.bufferView()->frame().width(), 0.3 * b.bounds().width(), 1e-9);
  EXPECT_EQ(nameOf(a.bufferView()->image()), "track_right");
}

}  // namespace
