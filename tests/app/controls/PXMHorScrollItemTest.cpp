/*
 * Tests a horizontal strip of titles from its layout numbers down to its rendered pixels. A test
 * picks the screen size with useScreen, builds the strip with strip(n), which puts it in the
 * window and pumps the driver so that there are cells to look at, then selects, taps or drags and
 * reads the cells back. useScreen has to come before strip, since the item width is taken from the
 * main screen and useScreen also swaps the window the strip goes into. The last test reads the
 * picture instead of the cells, with inkInColumn finding and classifying the title's pixels in a
 * column.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/PXMHorCollectionViewCell.h"
#include "app/controls/PXMHorScrollItem.h"
#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace {

using kit::IndexPath;
using kit::Rect;

// Entry i is the text expected at item i: expectSeparators looks titles up here by item index, so
// the order matters.
const std::vector<std::string> kTitles = {"推荐", "热门", "最新", "全景", "3D", "游戏", "直播"};
const kit::Color kOrange = kit::Color::rgb(254, 126, 0);
const kit::Color kGrey = kit::Color::rgb(127, 127, 127);

// `n` may be 0, which gives an empty list, up to the 7 entries of kTitles; a larger value would
// step past its end.
std::vector<std::string> titles(size_t n) {
  return {kTitles.begin(), kTitles.begin() + n};
}

// A phone of the given width: the main screen and the test's window.
class PXMHorScrollItemTest : public kit::testing::UiTest {
 protected:
  // The driver is dropped before the window is replaced, so that later driver() calls do not go on
  // working with the previous window.
  void useScreen(double width, double height) {
    kit::Screen::main().configure({width, height}, 2);
    driver_.reset();
    window_ = std::make_shared<kit::Window>(Rect{0, 0, width, height});
  }
  // The main screen is shared by the whole process, so a 320-point width left behind would change
  // the item widths of tests that run later.
  void TearDown() override {
    kit::Screen::main().configure({375, 667}, 2);
    UiTest::TearDown();
  }

  // A strip across the window's top with `n` titles, laid out.
  std::shared_ptr<PXMHorScrollItem> strip(size_t n) {
    auto s = std::make_shared<PXMHorScrollItem>(Rect{0, 20, window_->bounds().width(), 40});
    s->setItemNames(titles(n));
    window_->addSubview(s);
    driver().pump();
    return s;
  }

  // The pointer does not own the cell and is null when the cast fails. Callers dereference it at
  // once, so ask only for an item that is on screen.
  PXMHorCollectionViewCell* cell(PXMHorScrollItem& s, int item) {
    return dynamic_cast<PXMHorCollectionViewCell*>(
        s.collectionView()->cellForItem(IndexPath::forItem(item, 0)).get());
  }

  // Every cell on screen shows its separator unless it is the first title's.
  void expectSeparators(PXMHorScrollItem& s, const char* when) {
    auto cells = s.collectionView()->visibleCells();
    // An ASSERT here ends this helper, not the calling test, which carries on with its next step.
    ASSERT_FALSE(cells.empty()) << when;
    for (const auto& c : cells) {
      auto* hor = dynamic_cast<PXMHorCollectionViewCell*>(c.get());
      ASSERT_NE(hor, nullptr);
      auto ip = s.collectionView()->indexPathForCell(hor);
      ASSERT_TRUE(ip) << when;
      // Checked both ways: hidden on item 0, shown elsewhere. A cell object that served another
      // title before has to have its line and text set anew to pass.
      EXPECT_EQ(hor->lineView()->isHidden(), ip->item() == 0) << when << " item " << ip->item();
      EXPECT_EQ(hor->title()->text(), kTitles[size_t(ip->item())]) << when;
    }
  }
};

TEST_F(PXMHorScrollItemTest, ItemsShareTheScreenWidthUpToFive) {
  // The width is the screen width divided by the number of titles, but by no more than 5: 375 / 2
  // = 187.5, while 7 titles on 320 still get 320 / 5 = 64 and the content grows to 7 * 64 = 448,
  // wider than the screen.
  struct Case {
    double screenWidth;
    size_t titles;
    double itemWidth;
    double contentWidth;
  } cases[] = {
      {375, 2, 187.5, 375},
      {320, 7, 64, 448},
      {320, 5, 64, 320},
      {375, 0, 0, 0},  // no titles: no items, no width
  };
  for (const Case& c : cases) {
    useScreen(c.screenWidth, 568);
    auto s = strip(c.titles);
    EXPECT_EQ(s->itemHeight(), 40);
    EXPECT_EQ(s->flowLayout()->itemSize(), (kit::Size{c.itemWidth, 40})) << c.titles;
    EXPECT_EQ(s->collectionView()->numberOfItems(0), int(c.titles));
    EXPECT_DOUBLE_EQ(s->collectionView()->contentSize().width, c.contentWidth) << c.titles;
    // With no titles there is no item 0 whose attributes could be asked for.
    if (c.titles > 0) {
      auto first = s->collectionView()->layoutAttributesForItem(IndexPath::forItem(0, 0));
      ASSERT_TRUE(first);
      EXPECT_EQ(first->frame, (Rect{0, 0, c.itemWidth, 40}));
    }
    s->removeFromSuperview();
  }
}

// The width comes from the screen, not from the strip's own frame; setting the titles again
// sets the height back to 40.
TEST_F(PXMHorScrollItemTest, TitlesResetTheItemHeight) {
  useScreen(375, 667);
  PXMHorScrollItem s(Rect{0, 0, 200, 50});
  s.setItemNames(titles(3));
  // The new height reaches the layout's item size without the titles being set again, and the
  // width stays 375 / 3 = 125 although the strip is 200 wide.
  s.setItemHeight(50);
  EXPECT_EQ(s.flowLayout()->itemSize(), (kit::Size{125, 50}));
  s.setItemNames(titles(4));
  EXPECT_EQ(s.itemHeight(), 40);
  // 375 / 4 = 93.75: the width is not rounded to whole points.
  EXPECT_EQ(s.flowLayout()->itemSize(), (kit::Size{93.75, 40}));
}

TEST_F(PXMHorScrollItemTest, CellIsBuiltWithItsViewsAndAwoken) {
  auto cell = PXMHorCollectionViewCell::loadFromNib();
  ASSERT_NE(cell->title(), nullptr);
  ASSERT_NE(cell->lineView(), nullptr);
  ASSERT_NE(cell->promptImg(), nullptr);
  ASSERT_NE(cell->lineConstraint(), nullptr);
  ASSERT_NE(cell->bottomLineConstraint(), nullptr);
  EXPECT_EQ(cell->title()->font(), PXMFont::shareFont().playAndVideoFont());
  EXPECT_FALSE(cell->lineView()->isHidden());
  EXPECT_TRUE(cell->promptImg()->isHidden());
  EXPECT_EQ(cell->lineConstraint()->constant(), 0.5);
  EXPECT_EQ(cell->bottomLineConstraint()->constant(), 0.5);
  cell->setShowPromptImg(true);
  EXPECT_FALSE(cell->promptImg()->isHidden());
  cell->setShowPromptImg(false);
  EXPECT_TRUE(cell->promptImg()->isHidden());

  cell->setFrame({0, 0, 75, 40});
  cell->layoutIfNeeded();
  // The separator is 0.5 wide by its own constraint and ends 0.5 above the bottom by the other
  // one: 40 - 0.5 = 39.5.
  EXPECT_EQ(cell->lineView()->frame(), (Rect{0, 0, 0.5, 39.5}));
  EXPECT_NEAR(cell->title()->frame().midX(), 37.5, 0.5);
  EXPECT_NEAR(cell->title()->frame().midY(), 20, 0.5);
  // The prompt image sits in the top right corner of the 75 × 40 cell.
  EXPECT_GT(cell->promptImg()->frame().x(), 60);
  EXPECT_LT(cell->promptImg()->frame().y(), 10);
}

TEST_F(PXMHorScrollItemTest, SeparatorsStayRightAfterScrollingBackAndForth) {
  useScreen(320, 568);
  auto s = strip(7);
  expectSeparators(*s, "at first");
  for (int round = 0; round < 2; ++round) {
    // The strip covers y 20 to 60, so y = 40 is its middle. The finger travels 280 points, more
    // than the 128 the content can scroll, so each drag reaches the end.
    driver().drag({300, 40}, {20, 40});
    driver().advance(2);
    // The furthest offset is the content width less the visible width: 448 - 320 = 128. The two
    // seconds before this let the scrolling settle.
    EXPECT_DOUBLE_EQ(s->collectionView()->contentOffset().x, 128) << round;
    EXPECT_TRUE(driver().find("直播")) << round;
    expectSeparators(*s, "at the end");
    driver().drag({20, 40}, {300, 40});
    driver().advance(2);
    EXPECT_DOUBLE_EQ(s->collectionView()->contentOffset().x, 0) << round;
    expectSeparators(*s, "back at the start");
  }
}

TEST_F(PXMHorScrollItemTest, TapOnATitleCallsTheBlockOnce) {
  useScreen(375, 667);
  auto s = strip(2);
  std::vector<IndexPath> got;
  s->setDidSelectItemBlock([&](IndexPath ip) { got.push_back(ip); });
  ASSERT_TRUE(driver().tapText("推荐"));
  // Comparing the whole vector checks the index path and the single call together.
  EXPECT_EQ(got, std::vector<IndexPath>{IndexPath::forItem(0, 0)});
  EXPECT_EQ(cell(*s, 0)->title()->textColor(), kOrange);
}

TEST_F(PXMHorScrollItemTest, SetIndexSelectsWithoutTheBlock) {
  useScreen(320, 568);
  auto s = strip(7);
  int calls = 0;
  s->setDidSelectItemBlock([&](IndexPath) { ++calls; });
  s->setIndex(0);
  EXPECT_EQ(cell(*s, 0)->title()->textColor(), kOrange);
  s->setIndex(1);
  // The second selection is pumped before both colours are read, because item 0 has to turn grey
  // again as item 1 turns orange.
  driver().pump();
  EXPECT_EQ(s->index(), 1);
  EXPECT_EQ(cell(*s, 1)->title()->textColor(), kOrange);
  EXPECT_EQ(cell(*s, 0)->title()->textColor(), kGrey);
  // Item 1 spans 64 to 128 and is already in full view.
  EXPECT_EQ(s->collectionView()->contentOffset().x, 0);  // no scrolling
  EXPECT_EQ(calls, 0);
  // An index with no title selects nothing.
  s->setIndex(9);
  // The earlier selection of item 1 is dropped too: index 9 is past the last item, 6, and leaves
  // the list empty, not unchanged.
  EXPECT_TRUE(s->collectionView()->indexPathsForSelectedItems().empty());
}

// What one column of the strip's picture holds, right of its separator: the bounds of the
// title's ink (points) and whether that ink is the selection's orange or the plain grey.
struct ColumnInk {
  // Stays the default, empty rectangle when the column holds no ink.
  Rect bounds;
  // Both flags may end up true, as they collect over the pixels of the column; the picture test
  // therefore checks each one.
  bool orange = false;
  bool grey = false;
};

ColumnInk inkInColumn(const kit::Image& image, double left, double right) {
  const double s = image.scale();
  // The start values are beyond any pixel, so the first inked pixel sets all four; x1 still at -1
  // afterwards means nothing was found.
  int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
  ColumnInk ink;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    // One point is left out on either side to keep separators out of the ink. For the column 64 to
    // 128 at scale 2, x runs from 130 to 253.
    for (int x = int(std::ceil((left + 1) * s)); x < int(std::floor((right - 1) * s)); ++x) {
      const kit::Color c = image.pixel(x, y);
      if (std::min({c.r, c.g, c.b}) > 0.9) continue;  // the white background
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      // The limits leave room for smoothed edges: kOrange at 70% cover over white is about (1.0,
      // 0.65, 0.3) and still counts.
      ink.orange |= c.r > 0.85 && c.g < 0.75 && c.b < 0.35;
      // Grey means nearly equal channels and not too light. kGrey at 70% cover over white is about
      // 0.65, under the 0.7 limit.
      ink.grey |= std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 0.06 && c.r < 0.7;
    }
  }
  // The maxima are inclusive, hence the + 1: pixels 10 to 13 at scale 2 give x = 5 and a width of
  // 4 / 2 = 2 points.
  if (x1 >= 0) ink.bounds = {x0 / s, y0 / s, (x1 - x0 + 1) / s, (y1 - y0 + 1) / s};
  return ink;
}

// The picture of a strip with the second title selected: every column on screen shows its title
// centred, orange when selected and grey otherwise, and every column but the first a light
// separator along its left edge that stops half a point above the bottom.
TEST_F(PXMHorScrollItemTest, PictureShowsTitlesSelectionAndSeparators) {
  const kit::Color kLine = kit::Color::rgb(221, 221, 221);
  struct Case {
    double screenWidth;
    size_t titles;
    size_t columnsOnScreen;
    const char* name;
  } cases[] = {{375, 2, 2, "pxm-hor-scroll-item-2-titles"},
               {320, 7, 5, "pxm-hor-scroll-item-7-titles"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useScreen(c.screenWidth, 568);
    auto s = strip(c.titles);
    s->setIndex(1);
    driver().pump();
    auto image = kit::testing::renderSnapshot(*s);
    ASSERT_NE(image, nullptr);
    // Divided by the columns on screen, not the titles: 7 titles on 320 points show 5 columns of
    // 64.
    const double w = c.screenWidth / double(c.columnsOnScreen);
    for (size_t i = 0; i < c.columnsOnScreen; ++i) {
      SCOPED_TRACE(kTitles[i]);
      const double left = double(i) * w;
      ColumnInk ink = inkInColumn(*image, left, left + w);
      ASSERT_FALSE(ink.bounds.isEmpty());
      EXPECT_NEAR(ink.bounds.midX(), left + w / 2, 1.5);
      EXPECT_NEAR(ink.bounds.midY(), 20, 2);
      EXPECT_LT(ink.bounds.width(), w - 4);
      EXPECT_EQ(ink.orange, i == 1);
      EXPECT_EQ(ink.grey, i != 1);
      // A quarter point in is the middle of the half-point line, and y = 2 is above the title's
      // ink.
      const kit::Color top = kit::testing::pixelAt(*image, {left + 0.25, 2});
      // The line ends at 39.5, so 39.75 falls in the gap below it.
      const kit::Color bottom = kit::testing::pixelAt(*image, {left + 0.25, 39.75});
      if (i == 0) {
        EXPECT_GT(top.g, 0.95) << "no separator before the first title";
      } else {
        EXPECT_NEAR(top.r, kLine.r, 0.03) << "separator";
        EXPECT_NEAR(kit::testing::pixelAt(*image, {left + 0.75, 20}).g, 1, 0.05)
            << "half a point wide";
      }
      EXPECT_GT(bottom.g, 0.95) << "the gap under the separator";
    }
    kit::testing::writeSnapshot(*s, c.name);
    s->removeFromSuperview();
  }
}

}  // namespace
