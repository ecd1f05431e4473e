/*
 * Drives a segmented control with simulated taps and direct calls, then checks its selection,
 * geometry and drawing. The fixture appends the selected index to picks_ whenever ValueChanged
 * fires, so a test can tell a user's choice, which is reported, from one made in code, which is
 * not. Taps are aimed through segmentRect, so they follow the current layout. Colour checks render
 * the control to an image and read pixels in the control's own coordinates.
 */
#include "kit/ui/SegmentedControl.h"

#include <gtest/gtest.h>

#include "ViewRenderSupport.h"
#include "kit/testing/UiTest.h"

namespace kit {
namespace {

using testing::UiTest;

class SegmentedControlTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    seg_ = make<SegmentedControl>(std::vector<std::string>{"视频", "游戏", "专题"});
    seg_->setFrame({40, 100, 300, 29});
    window_->addSubview(seg_);
    // The index is read inside the handler, so picks_ also shows that the selection is already
    // updated when the action is sent.
    seg_->addTarget(
        nullptr, [this](Control*) { picks_.push_back(seg_->selectedSegmentIndex()); },
        ControlEvent::ValueChanged);
  }
  // In the initial layout segment 1 has its centre at (150, 14.5) in the control; the nullptr
  // target turns that into window coordinates, (190, 114.5), for tapAt.
  Point centreOf(int segment) const {
    return seg_->convertPointTo(seg_->segmentRect(segment).center(), nullptr);
  }
  void tapSegment(int segment) {
    tapAt(centreOf(segment));
    advance(0.5);  // no double taps
  }

  std::shared_ptr<SegmentedControl> seg_;
  std::vector<int> picks_;
};

TEST_F(SegmentedControlTest, BuiltFromTitlesWithNothingSelected) {
  auto fresh = make<SegmentedControl>(std::vector<std::string>{"A", "Longer title"});
  EXPECT_EQ(fresh->numberOfSegments(), 2);
  EXPECT_EQ(fresh->selectedSegmentIndex(), SegmentedControl::kNoSegment);
  EXPECT_EQ(fresh->frame().height(), 29);
  // Equal widths, wide enough for the longest title.
  EXPECT_GE(fresh->frame().width(), 2 * measureText("Longer title", Font::systemFont(13)).width);
  EXPECT_EQ(fresh->segmentRect(0).width(), fresh->segmentRect(1).width());
}

TEST_F(SegmentedControlTest, TapSelectsAndReportsOnlyChanges) {
  tapSegment(1);
  tapSegment(1);  // already selected: nothing
  tapSegment(2);
  EXPECT_EQ(picks_, (std::vector<int>{1, 2}));
  EXPECT_EQ(seg_->selectedSegmentIndex(), 2);

  // Code selects without an action; -1 clears.
  seg_->setSelectedSegmentIndex(0);
  seg_->setSelectedSegmentIndex(SegmentedControl::kNoSegment);
  EXPECT_EQ(seg_->selectedSegmentIndex(), -1);
  EXPECT_EQ(picks_.size(), 2u);
}

TEST_F(SegmentedControlTest, DisabledSegmentsAndControlsIgnoreTaps) {
  seg_->setEnabled(false, 1);
  tapSegment(1);
  EXPECT_TRUE(picks_.empty());
  EXPECT_FALSE(seg_->isEnabledForSegment(1));
  seg_->setEnabled(false);
  tapSegment(0);
  EXPECT_TRUE(picks_.empty());
  // Segment 0 was blocked only by the control-wide flag, so its tap counts again; segment 1 still
  // has its own flag off.
  seg_->setEnabled(true);
  tapSegment(0);
  EXPECT_EQ(picks_, (std::vector<int>{0}));
}

TEST_F(SegmentedControlTest, MomentaryReportsEveryTapAndShowsNoSelection) {
  seg_->setTintColor(Color::red());
  seg_->setMomentary(true);
  tapSegment(0);
  tapSegment(0);
  EXPECT_EQ(picks_, (std::vector<int>{0, 0}));
  const Point inside{10, 8};  // inside segment 0, clear of its title
  EXPECT_LT(test::pixelAt(*test::renderView(*seg_), inside).a, 0.05);
  // The red fill appears without another tap, so the last tapped segment was still selected, only
  // not drawn.
  seg_->setMomentary(false);
  EXPECT_TRUE(test::near(test::pixelAt(*test::renderView(*seg_), inside), Color::red()));
}

TEST_F(SegmentedControlTest, WidthsFixedSharedOrByContent) {
  EXPECT_EQ(seg_->segmentRect(1), (Rect{100, 0, 100, 29}));
  // The other two share what the fixed width leaves: (300 - 60) / 2 = 120 each.
  seg_->setWidth(60, 0);
  EXPECT_EQ(seg_->segmentRect(0), (Rect{0, 0, 60, 29}));
  EXPECT_EQ(seg_->segmentRect(1), (Rect{60, 0, 120, 29}));
  EXPECT_EQ(seg_->segmentRect(2), (Rect{180, 0, 120, 29}));
  EXPECT_EQ(seg_->segmentAt({190, 10}), 2);
  // x = 190 lies in segment 2, but y = 40 is below the 29-point height.
  EXPECT_EQ(seg_->segmentAt({190, 40}), SegmentedControl::kNoSegment);

  seg_->setWidth(0, 0);
  seg_->setTitle("A much longer title", 2);
  seg_->setApportionsSegmentWidthsByContent(true);
  EXPECT_GT(seg_->segmentRect(2).width(), 2 * seg_->segmentRect(0).width());
  EXPECT_DOUBLE_EQ(seg_->segmentRect(2).maxX(), 300);
}

TEST_F(SegmentedControlTest, InsertingAndRemovingKeepsTheSelection) {
  seg_->setSelectedSegmentIndex(1);
  // Inserting ahead of the selection moves its index from 1 to 2, so it still means the same
  // segment.
  seg_->insertSegment("新", 0);
  EXPECT_EQ(seg_->selectedSegmentIndex(), 2);
  EXPECT_EQ(seg_->titleForSegment(2), "游戏");
  // An index past the end appends: the image becomes segment 4 of five.
  seg_->insertSegment(test::solid({10, 10}, Color::red()), 99);
  EXPECT_EQ(seg_->numberOfSegments(), 5);
  EXPECT_NE(seg_->imageForSegment(4), nullptr);
  seg_->removeSegment(0);
  EXPECT_EQ(seg_->selectedSegmentIndex(), 1);
  // This removes the selected segment itself, so the selection is cleared and not passed to a
  // neighbour.
  seg_->removeSegment(1);
  EXPECT_EQ(seg_->selectedSegmentIndex(), SegmentedControl::kNoSegment);
  seg_->setImage(test::solid({10, 10}, Color::red()), 0);
  EXPECT_EQ(seg_->titleForSegment(0), "");  // an image replaces the title
}

TEST_F(SegmentedControlTest, TitleAttributesPerState) {
  seg_->setTintColor(Color::blue());
  EXPECT_EQ(seg_->titleTextAttributes(ControlState::Normal), TextAttributes{});
  TextAttributes normal;
  normal.font = Font::systemFont(15);
  normal.foregroundColor = Color::red();
  seg_->setTitleTextAttributes(normal, ControlState::Normal);
  TextAttributes selected;
  selected.foregroundColor = Color::green();
  seg_->setTitleTextAttributes(selected, ControlState::Selected);
  EXPECT_EQ(seg_->titleTextAttributes(ControlState::Selected), selected);

  // The selected title is drawn green on the blue fill, the others red.
  seg_->setFrame({0, 0, 300, 40});
  seg_->setSelectedSegmentIndex(0);
  auto image = test::renderView(*seg_);
  // Tells whether a title has pixels of a colour. The inset of 6 keeps the control's border and
  // the dividers out of the search, and half-point steps are fine enough to hit thin glyph
  // strokes; one close match is enough.
  auto inkIn = [&](int segment, const Color& colour) {
    Rect r = seg_->segmentRect(segment).insetBy(6, 6);
    for (double y = r.minY(); y < r.maxY(); y += 0.5)
      for (double x = r.minX(); x < r.maxX(); x += 0.5)
        if (test::near(test::pixelAt(*image, {x, y}), colour, 0.05)) return true;
    return false;
  };
  EXPECT_TRUE(inkIn(0, Color::green()));
  EXPECT_FALSE(inkIn(0, Color::red()));
  EXPECT_TRUE(inkIn(1, Color::red()));
  EXPECT_FALSE(inkIn(1, Color::green()));
}

}  // namespace
}  // namespace kit
