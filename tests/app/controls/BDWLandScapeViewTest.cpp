/*
 * Tests a horizontal strip of tabs from the inside out: the item model, the cell that shows one
 * item, then the strip that lays cells out in a collection view and moves an indicator to the
 * selected one. Strip tests usually go through makeStrip, which configures a strip, puts it in the
 * window and runs its layout, while a recording block collects the clicks. Selection can come from
 * a tap, from code or from a flagged item in a new list, and the tests follow it through the
 * index, the indicator, the item flags and the reported clicks. Layout has to be pumped before
 * frames or cells are read.
 */
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/BDWLandScapeView.h"
#include "app/controls/BDWLandScapeViewCell.h"
#include "app/controls/BDWLandScapeViewItemModel.h"
#include "app/controls/UIButton+BDWCategory.h"
#include "kit/render/Color.h"
#include "kit/render/Font.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

namespace {

using Item = BDWLandScapeView::Item;
using List = BDWLandScapeView::SourceList;
using kit::Color;
using kit::Rect;
using kit::Size;

// Four titles share the 320-point strip, so each item is 80 wide. Expected frames such as x = 160
// for the third item and 240 for the fourth rest on this count.
const std::vector<std::string> kTitles = {"精选", "电影", "游戏", "动漫"};

// Each call makes new item objects, even for the same titles. That matters because the items carry
// the selected flag and because the strip compares a new list with the one it holds.
List makeItems(const std::vector<std::string>& titles) {
  List list;
  for (const auto& t : titles) list.push_back(BDWLandScapeViewItemModel::itemModelWithImageName(std::nullopt, t));
  return list;
}

// The width a title takes in a button fitted to it.
double fittedTitleWidth(const std::string& title, const kit::Font& font) {
  // The font is set before sizeToFit, since the fitted width depends on it, and the title label's
  // frame is read after a layout pass has placed it.
  auto button = std::make_shared<kit::Button>();
  button->setTitle(title);
  button->titleLabel()->setFont(font);
  button->sizeToFit();
  button->layoutIfNeeded();
  return button->titleLabel()->frame().width();
}

bool near(double a, double b) { return std::abs(a - b) < 1e-6; }

// --- Items and cells ---

TEST(BDWLandScapeViewItemModelTest, FactoryDefaultsAndImages) {
  // The image name changes nothing but the image: a missing name and a name that cannot be found
  // both give an item without one, with the same defaults otherwise.
  struct Case {
    const char* what;
    std::optional<std::string> imageName;
    bool hasImage;
  } cases[] = {
      {"no image name", std::nullopt, false},
      {"a name the bundle lacks", "no_such_tab_image", false},
      {"a bundle image", "back", true},
  };
  for (const Case& c : cases) {
    auto item = BDWLandScapeViewItemModel::itemModelWithImageName(c.imageName, "精选");
    EXPECT_EQ(item->image() != nullptr, c.hasImage) << c.what;
    EXPECT_EQ(item->title(), "精选") << c.what;
    EXPECT_EQ(item->titleNormalColor(), Color::lightGray()) << c.what;
    EXPECT_EQ(item->titleSelColor(), Color::orange()) << c.what;
    EXPECT_EQ(item->titleFont(), kit::Font::systemFont(12)) << c.what;
    EXPECT_TRUE(item->isShowSperaterLine()) << c.what;
    EXPECT_FALSE(item->isSelected()) << c.what;
    EXPECT_FALSE(item->customData().has_value()) << c.what;
  }
  // An item constructed directly has none of the factory's colours, font or separator, so the
  // defaults checked above come from the factory and not from the class.
  BDWLandScapeViewItemModel plain;
  EXPECT_FALSE(plain.titleNormalColor() || plain.titleSelColor() || plain.titleFont() || plain.image());
  EXPECT_FALSE(plain.isShowSperaterLine());
}

class BDWLandScapeViewCellTest : public kit::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    cell_ = std::make_shared<BDWLandScapeViewCell>(Rect{0, 0, 80, 44});
  }
  // Lays the cell out right after the model is set, so frames and colours read by the caller
  // belong to this item and not to the one shown before.
  void show(const BDWLandScapeViewItemModel& item) {
    cell_->setModel(item);
    cell_->layoutIfNeeded();
  }
  std::shared_ptr<BDWLandScapeViewCell> cell_;
};

// The same cell goes through all the steps, as it would when the collection view reuses it. Each
// step changes the separator, the selection or both, so a setter that turned something on and did
// not turn it off again would show in the next step.
TEST_F(BDWLandScapeViewCellTest, ReusedCellShowsEachItemsSeparatorAndColour) {
  struct Step {
    bool separator;
    bool selected;
    Color expected;
  } steps[] = {
      {false, true, Color::rgb(0, 128, 255)},  // selected: titleSelColor
      {true, false, Color::rgb(102, 102, 102)},  // the same cell, an unselected item
      {false, false, Color::rgb(102, 102, 102)},
      {true, true, Color::rgb(0, 128, 255)},
  };
  for (const Step& s : steps) {
    auto item = BDWLandScapeViewItemModel::itemModelWithImageName(std::nullopt, "电影");
    item->setShowSperaterLine(s.separator);
    item->setSelected(s.selected);
    item->setTitleSelColor(Color::rgb(0, 128, 255));
    item->setTitleNormalColor(Color::rgb(102, 102, 102));
    item->setTitleFont(kit::Font::systemFont(15));
    show(*item);
    auto button = cell_->contentBtn();
    EXPECT_EQ(cell_->speraterLine()->isHidden(), !s.separator);
    EXPECT_EQ(button->titleLabel()->textColor(), s.expected);
    EXPECT_EQ(button->titleLabel()->font(), kit::Font::systemFont(15));
  }
  // The separator: 0.5 points at the button's right edge, 5 points in from top and bottom.
  EXPECT_EQ(cell_->speraterLine()->superview(), cell_->contentBtn().get());
  // The cell is 80 by 44 and the button fills it: 80 - 0.5 = 79.5 for x, and 44 - 5 - 5 = 34 for
  // the height.
  EXPECT_EQ(cell_->speraterLine()->frame(), (Rect{79.5, 5, 0.5, 34}));
  // A touch on the title has to select the cell through the collection view, so the button must
  // not take it for itself.
  EXPECT_FALSE(cell_->contentBtn()->isUserInteractionEnabled());
}

TEST_F(BDWLandScapeViewCellTest, ImageComesBeforeTheTitleInBothStates) {
  auto item = BDWLandScapeViewItemModel::itemModelWithImageName("back", "游戏");
  ASSERT_NE(item->image(), nullptr);
  for (bool selected : {false, true}) {
    // The same item is shown again with its flag changed, so the image and the title have to be
    // present for the selected state as well as for the normal one.
    item->setSelected(selected);
    show(*item);
    auto button = cell_->contentBtn();
    EXPECT_EQ(button->currentImage(), item->image()) << "selected " << selected;
    EXPECT_EQ(button->currentTitle(), "游戏") << "selected " << selected;
    EXPECT_LE(button->imageView()->frame().maxX(), button->titleLabel()->frame().minX() + 1e-9)
        << "selected " << selected;
  }
}

// The insets are given as top, left, bottom, right. With {4, 6, 2, 8} the button is at x = 6 and y
// = 4, and is 80 - 6 - 8 = 66 wide and 44 - 4 - 2 = 38 high.
TEST_F(BDWLandScapeViewCellTest, EdgeInsetsMoveTheButtonInFromEachEdge) {
  struct Case {
    kit::EdgeInsets insets;
    Rect expected;
  } cases[] = {
      {{4, 6, 2, 8}, {6, 4, 66, 38}},
      {{0, 0, 0, 0}, {0, 0, 80, 44}},  // zero gives the whole cell back
  };
  for (const Case& c : cases) {
    cell_->setEdgeInset(c.insets);
    cell_->layoutIfNeeded();
    EXPECT_EQ(cell_->contentBtn()->frame(), c.expected) << kit::toString(c.insets);
  }
}

// --- The strip ---

class BDWLandScapeViewTest : public kit::testing::UiTest {
 protected:
  struct Click {
    Item item;
    int64_t index;
  };

  // A strip in the window, its block recording clicks, laid out.
  std::shared_ptr<BDWLandScapeView> makeStrip(const List& list, Rect frame = {0, 100, 320, 44},
                                              const std::function<void(BDWLandScapeView&)>& configure = nullptr) {
    strip_ = std::make_shared<BDWLandScapeView>(frame);
    // The block is set before the strip gets a list, because layout itself may report an index
    // when an item comes flagged. It holds the fixture's address, and the fixture owns the strip.
    strip_->setClickCallBackBlock([this](Item item, int64_t index) { clicks_.push_back({item, index}); });
    // Style, sizes and colours are applied before the list and before the strip enters the window,
    // so the first layout already uses them.
    if (configure) configure(*strip_);
    strip_->setSourceList(list);
    window_->addSubview(strip_);
    driver().pump();
    return strip_;
  }
  // Lays the strip out again (the strip's own setNeedsLayout also reloads its items).
  void relayout() {
    strip_->setNeedsLayout();
    driver().pump();
  }
  // Gives null when the item has no cell at the moment, for instance because it is scrolled out of
  // view. Callers that dereference the result rely on the item being visible.
  BDWLandScapeViewCell* cellAt(int index) {
    return dynamic_cast<BDWLandScapeViewCell*>(
        strip_->collectionView()->cellForItem(kit::IndexPath::forItem(index, 0)).get());
  }
  // The frame is in the coordinates of the collection view's content, which are also those of the
  // indicator, so the two can be compared directly. The index must exist in the current list, as
  // the result is dereferenced.
  Rect cellFrame(int index) {
    return strip_->collectionView()->layoutAttributesForItem(kit::IndexPath::forItem(index, 0))->frame;
  }
  std::vector<int64_t> clickedIndexes() const {
    std::vector<int64_t> out;
    for (auto& c : clicks_) out.push_back(c.index);
    return out;
  }
  std::vector<kit::IndexPath> selectedInCollection() const {
    return strip_->collectionView()->indexPathsForSelectedItems();
  }

  // The helpers above work on this strip, so a test that builds one by hand has to store it here
  // before using them.
  std::shared_ptr<BDWLandScapeView> strip_;
  std::vector<Click> clicks_;
};

TEST_F(BDWLandScapeViewTest, BuildsWithItsDefaults) {
  auto strip = std::make_shared<BDWLandScapeView>();
  EXPECT_TRUE(strip->isAnimation());
  EXPECT_EQ(strip->lineColor(), Color::orange());
  EXPECT_EQ(strip->lineWidth(), 2);
  EXPECT_EQ(strip->cornerRadius(), 5);
  EXPECT_TRUE(strip->itemSize().isZero());
  EXPECT_TRUE(strip->bootomLineWidthEqualTitle());
  EXPECT_FALSE(strip->scrollEnable());
  EXPECT_FALSE(strip->collectionView()->isScrollEnabled());
  EXPECT_EQ(strip->flowLayout()->scrollDirection(), kit::CollectionViewScrollDirection::Horizontal);
  EXPECT_EQ(strip->collectionView()->superview(), strip.get());
  EXPECT_EQ(strip->showStyle(), 0);
  EXPECT_EQ(strip->bootomLine(), nullptr);
  EXPECT_EQ(strip->roundCircleLine(), nullptr);

  // The left margin moves the collection view in; its right edge stays at the strip's.
  auto framed = std::make_shared<BDWLandScapeView>(Rect{0, 0, 320, 44});
  framed->setLeftMargin(15);
  // Calls the kit's version by name, because the strip's own layoutIfNeeded also reloads the items
  // and only the frames are wanted here.
  framed->kit::View::layoutIfNeeded();
  EXPECT_EQ(framed->collectionView()->frame(), (Rect{15, 0, 305, 44}));
}

// The strip's setNeedsLayout and layoutIfNeeded reload its items however they are reached:
// through a plain view reference as the kit and other screens hold it, too.
TEST_F(BDWLandScapeViewTest, ItsLayoutOverridesAreReachedThroughAView) {
  makeStrip(makeItems(kTitles));
  kit::View* items = strip_->collectionView().get();
  // Calls through this reference reach the strip's versions only if they are virtual in the kit's
  // view. If they were merely hidden by the strip, the items would not be marked for layout below.
  kit::View& asView = *strip_;
  // The items must start out clean, otherwise the flag seen after the call would prove nothing.
  // The second assertion of this kind serves the layoutIfNeeded half.
  ASSERT_FALSE(items->needsLayout());
  asView.setNeedsLayout();
  EXPECT_TRUE(items->needsLayout()) << "reloaded";
  driver().pump();
  ASSERT_FALSE(items->needsLayout());
  // The strip lays out first and reloads last, so the items need a layout again when the call
  // returns. The pump that follows carries it out and brings the cells back.
  asView.layoutIfNeeded();
  EXPECT_TRUE(items->needsLayout()) << "laid out, then reloaded";
  driver().pump();
  EXPECT_NE(cellAt(0), nullptr);
}

TEST_F(BDWLandScapeViewTest, BottomLineStartsAtTheFirstItemThenFitsTheSelectedCell) {
  const double titleWidth = fittedTitleWidth("精选", kit::Font::systemFont(12));
  struct Case {
    const char* what;
    bool equalTitle;
    double fixedWidth;
    double x, width;  // under the 80-point first item
  } cases[] = {
      {"as wide as the title, centred", true, 0, 40 - titleWidth / 2, titleWidth},
      {"fixed width below 1 spans the item", false, 0.5, 0, 80},
      {"fixed width 20 in the middle", false, 20, 30, 20},
  };
  for (const Case& c : cases) {
    clicks_.clear();
    auto strip = std::make_shared<BDWLandScapeView>(Rect{0, 100, 320, 44});
    strip_ = strip;
    strip->setShowStyle(1);
    strip->setBootomLineWidthEqualTitle(c.equalTitle);
    strip->setBootomLineWidth(c.fixedWidth);
    strip->setSourceList(makeItems(kTitles));
    window_->addSubview(strip);
    // The strip's own pass puts the line under the whole first item...
    strip->kit::View::setNeedsLayout();
    // Runs the strip's pass alone, before any cell is shown, to catch the line in its first place.
    // Pumping here instead would let the selected cell move it before it could be checked. Its y
    // is 44 - 2 = 42, from the strip's height and the line's.
    strip->layoutSubviews();
    EXPECT_EQ(strip->flowLayout()->itemSize(), (Size{80, 44})) << c.what;
    EXPECT_EQ(strip->bootomLine()->frame(), (Rect{0, 42, 80, 2})) << c.what;
    EXPECT_EQ(strip->bootomLine()->backgroundColor(), Color::orange()) << c.what;
    // ...and showing the selected cell places it at once.
    driver().pump();
    EXPECT_EQ(cellFrame(3), (Rect{240, 0, 80, 44})) << c.what;
    Rect line = strip->bootomLine()->frame();
    EXPECT_TRUE(near(line.x(), c.x) && near(line.width(), c.width) && line.y() == 42 && line.height() == 2)
        << c.what << ": " << kit::toString(line);
    // Animation is on by default, yet the first placement must be immediate; otherwise the line
    // would be seen sliding in when the strip appears.
    EXPECT_FALSE(strip->bootomLine()->isAnimating()) << c.what;
    EXPECT_TRUE(clicks_.empty()) << c.what;  // index 0 is not reported by layout
    strip->removeFromSuperview();
  }
}

TEST_F(BDWLandScapeViewTest, ScrollingItemSizes) {
  struct Case {
    const char* what;
    Size itemSize;
    // A width of 0 marks the measured case and is replaced in the loop by the width of the
    // reference button, as it depends on the font.
    Size expected;
  } cases[] = {
      {"measured: every item as wide as the first title's fitted button", {0, 0}, {0, 44}},
      {"too tall: cut to the strip's height", {60, 100}, {60, 44}},
      {"fitting: kept", {60, 30}, {60, 30}},
  };
  // The second title is much longer than the first. It would get a wider item if each were
  // measured for itself, so equal widths show that the first title decides.
  const std::vector<std::string> titles = {"电影", "一个很长很长的分类标题", "动漫"};
  auto first = std::make_shared<kit::Button>();
  first->setTitle("电影");
  first->titleLabel()->setFont(kit::Font::systemFont(12));
  first->sizeToFit();
  for (const Case& c : cases) {
    Size expected = c.expected;
    if (expected.width == 0) expected.width = first->frame().width();
    makeStrip(makeItems(titles), {0, 100, 320, 44}, [&](BDWLandScapeView& s) {
      s.setScrollEnable(true);
      s.setItemSize(c.itemSize);
    });
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cellFrame(i).size, expected) << c.what << ", item " << i;
    // The strip stores the size it arrived at. After layout itemSize no longer holds the zero or
    // the too large height that was set.
    EXPECT_EQ(strip_->itemSize(), expected) << c.what;
    EXPECT_TRUE(strip_->collectionView()->isScrollEnabled()) << c.what;
    strip_->removeFromSuperview();
  }
}

TEST_F(BDWLandScapeViewTest, RoundedIndicatorsPaintAndSize) {
  struct Case {
    const char* what;
    int style;
    Size backRoundSize;
    std::optional<Color> fill;
    double borderWidth;
    Rect frame;  // around the first, selected item
    // When one side of the given size is missing or too small, layout fills it from the cell and
    // keeps the result. {0, 27} becomes {80, 27}, centred at y = (44 - 27) / 2 = 8.5, and {50, 1}
    // becomes {50, 44} at x = (80 - 50) / 2 = 15. With {0, 0} the indicator takes the whole cell
    // and the stored size stays zero.
    Size storedBackRoundSize;
  } cases[] = {
      {"style 2: border of lineWidth in lineColor", 2, {0, 0}, std::nullopt, 3, {0, 0, 80, 44}, {0, 0}},
      {"style 3: the fill stays orange", 3, {0, 0}, Color::orange(), 0.0001, {0, 0, 80, 44}, {0, 0}},
      {"style 3, height given: the cell's width is taken and kept", 3, {0, 27}, Color::orange(), 0.0001,
       {0, 8.5, 80, 27}, {80, 27}},
      {"style 2, width given: the cell's height is taken", 2, {50, 1}, std::nullopt, 3, {15, 0, 50, 44},
       {50, 44}},
  };
  for (const Case& c : cases) {
    makeStrip(makeItems(kTitles), {0, 100, 320, 44}, [&](BDWLandScapeView& s) {
      s.setShowStyle(c.style);
      // Green differs from the default orange, which separates the two colours: the border follows
      // lineColor in both styles, while the fill of style 3 does not.
      s.setLineColor(Color::rgb(0, 160, 0));
      s.setLineWidth(3);
      s.setCornerRadius(14);
      s.setBackRoundSize(c.backRoundSize);
    });
    auto round = strip_->roundCircleLine();
    ASSERT_NE(round, nullptr) << c.what;
    EXPECT_EQ(strip_->bootomLine(), nullptr) << c.what;
    EXPECT_EQ(round->backgroundColor(), c.fill) << c.what;
    EXPECT_EQ(round->layer().borderColor, Color::rgb(0, 160, 0)) << c.what;
    EXPECT_EQ(round->layer().borderWidth, c.borderWidth) << c.what;
    EXPECT_EQ(round->layer().cornerRadius, 14) << c.what;
    EXPECT_FALSE(round->isUserInteractionEnabled()) << c.what;
    EXPECT_EQ(round->superview(), strip_->collectionView().get()) << c.what;
    // The first subview is drawn first, so the filled shape lies under the cells and does not
    // cover the titles.
    EXPECT_EQ(strip_->collectionView()->subviews().front(), round) << c.what << ": behind the cells";
    EXPECT_EQ(round->frame(), c.frame) << c.what;
    EXPECT_EQ(strip_->backRoundSize(), c.storedBackRoundSize) << c.what;
    // A later move keeps what was stored.
    driver().tapText("游戏");
    EXPECT_EQ(strip_->backRoundSize(), c.storedBackRoundSize) << c.what;
    strip_->removeFromSuperview();
  }
}

TEST_F(BDWLandScapeViewTest, TapMovesTheIndicatorReportsOnceAndClearsThePreviousBadge) {
  struct Case {
    bool animation;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    clicks_.clear();
    List items = makeItems(kTitles);
    for (auto& item : items) item->setTitleSelColor(Color::rgb(0, 128, 255));
    // The owner's data has to come back with the click, which the test reads from the item handed
    // to the block.
    items[2]->setCustomData(std::string("games"));
    makeStrip(items, {0, 100, 320, 44}, [&](BDWLandScapeView& s) {
      s.setShowStyle(1);
      s.setBootomLineWidthEqualTitle(false);
      s.setAnimation(c.animation);
    });
    // Badges are set after makeStrip has pumped, because the cells must exist to receive them. One
    // sits on the item about to be left and one on an item the tap does not touch.
    strip_->showRedPointAtIndex(0, "");  // on the selected item
    strip_->showRedPointAtIndex(3, "5");
    auto line = strip_->bootomLine();
    const Rect from = line->frame(), to{160, 42, 80, 2};
    ASSERT_EQ(from, (Rect{0, 42, 80, 2}));

    ASSERT_TRUE(driver().tapText("游戏"));
    // No time has passed since the tap, so the report does not wait for the animation, and the
    // line's frame is already the final one. What still travels is its presentation position.
    ASSERT_EQ(clicks_.size(), 1u) << "animation " << c.animation;
    EXPECT_EQ(clicks_[0].index, 2);
    EXPECT_EQ(clicks_[0].item, items[2]);
    EXPECT_EQ(std::any_cast<std::string>(clicks_[0].item->customData()), "games");
    EXPECT_EQ(strip_->selectedIndex(), 2);
    EXPECT_EQ(line->frame(), to);
    if (c.animation) {
      EXPECT_EQ(line->presentationCenter(), from.center());
      // Halfway through, the drawn centre must lie strictly between 40 and 200, the centres of the
      // first and third items. The exact value is left open, since it depends on the animation
      // curve. The second advance goes slightly past the end, so rounding cannot leave the
      // animation running.
      advance(BDWLandScapeView::kIndicatorDuration / 2);
      double x = line->presentationCenter().x;
      EXPECT_TRUE(x > from.center().x && x < to.center().x) << x;
      advance(BDWLandScapeView::kIndicatorDuration / 2 + 0.02);
    }
    EXPECT_FALSE(line->isAnimating()) << "animation " << c.animation;
    EXPECT_EQ(line->presentationCenter(), to.center());

    // Only the tapped item is flagged and shows its selected colour.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(items[size_t(i)]->isSelected(), i == 2) << i;
      EXPECT_EQ(cellAt(i)->contentBtn()->titleLabel()->textColor(),
                i == 2 ? Color::rgb(0, 128, 255) : Color::lightGray())
          << i;
    }
    // The item the selection left loses its badge; the other badge stays on its item.
    EXPECT_EQ(UIButton_BDWCategory::badgeValue(*cellAt(0)->contentBtn()), std::nullopt);
    // Clearing a badge takes its label out of the view tree, but the label object can still be
    // asked for, so the check looks at its superview.
    EXPECT_EQ(UIButton_BDWCategory::badgeLabel(*cellAt(0)->contentBtn())->superview(), nullptr);
    EXPECT_EQ(UIButton_BDWCategory::badgeValue(*cellAt(3)->contentBtn()), "5");
    EXPECT_EQ(UIButton_BDWCategory::badgeLabel(*cellAt(3)->contentBtn())->superview(),
              cellAt(3)->contentBtn()->titleLabel());
    // Nothing more reaches the owner as time and layout go by.
    advance(1);
    // The relayout reloads the items and selects the current one again. That must neither report
    // the click a second time nor move the line.
    relayout();
    EXPECT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(line->frame(), to);
    strip_->removeFromSuperview();
  }
}

TEST_F(BDWLandScapeViewTest, LayoutReportsAnIndexOnlyWhenTheHandlerHasNotRunForIt) {
  struct Case {
    const char* what;
    // Each act uses the strip that makeStrip has just stored, since the functions look it up when
    // they run and not when the table is built.
    std::function<void()> act;
    // The order matters as well as the values. The strip must report 2 again after 1 has come in
    // between, but not repeat an index merely because it was laid out again. Index 0 is left out
    // when the strip first appears, yet it is reported when selected in code.
    std::vector<int64_t> clicks;  // after the act and two more layout passes
    int64_t selectedIndex;
  } cases[] = {
      {"a new list's flagged item",
       [this] {
         List next = makeItems(kTitles);
         next[2]->setSelected(true);
         strip_->setSourceList(next);
       },
       {2}, 2},
      {"an index set in code", [this] { strip_->setSelectedIndex(3); }, {3}, 3},
      {"a tap", [this] { driver().tapText("电影"); }, {1}, 1},
      {"programmatic selection", [this] { strip_->selectedItemAtIndex(2); },
       {2}, 2},
      {"programmatic selection of the first item", [this] {
         strip_->selectedItemAtIndex(2);
         strip_->selectedItemAtIndex(0);
       },
       {2, 0}, 0},
      {"back to an index after another one",
       [this] {
         strip_->selectedItemAtIndex(2);
         strip_->selectedItemAtIndex(1);
         strip_->setSelectedIndex(2);
       },
       {2, 1, 2}, 2},
      {"an index set in code past the end", [this] { strip_->setSelectedIndex(9); },
       {}, 9},
      {"programmatic selection past the end", [this] {
         strip_->selectedItemAtIndex(4);
       },
       {}, 4},
  };
  for (const Case& c : cases) {
    clicks_.clear();
    List items = makeItems(kTitles);
    makeStrip(items, {0, 100, 320, 44}, [](BDWLandScapeView& s) { s.setShowStyle(1); });
    ASSERT_TRUE(clicks_.empty()) << c.what;
    c.act();
    driver().pump();
    // Two more passes are made, since a repeated report might appear only once the first pass has
    // updated the strip's state.
    relayout();
    relayout();
    EXPECT_EQ(clickedIndexes(), c.clicks) << c.what;
    EXPECT_EQ(strip_->selectedIndex(), c.selectedIndex) << c.what;
    // For an index past the end the strip keeps the number it was given but reports nothing. There
    // is then no cell to compare with, so the checks below are skipped.
    if (!c.clicks.empty()) {
      int last = int(c.clicks.back());
      EXPECT_EQ(selectedInCollection(), (std::vector<kit::IndexPath>{kit::IndexPath::forItem(last, 0)})) << c.what;
      EXPECT_EQ(clicks_.back().item, strip_->sourceList()[size_t(last)]) << c.what;
      Rect cell = cellFrame(last);
      // Compares centres, not frames: the line is as wide as the title by default and so narrower
      // than its cell.
      EXPECT_EQ(strip_->bootomLine()->frame().center().x, cell.center().x) << c.what << ": indicator placed";
    }
    strip_->removeFromSuperview();
  }
}

TEST_F(BDWLandScapeViewTest, NewSourceListDecidesTheSelection) {
  struct Case {
    const char* what;
    // Two values stand for special inputs: no titles at all means that the very same items are set
    // again, and the single title "<empty>" means that an empty list is set.
    std::vector<std::string> titles;  // empty: the same list again
    int flagged;                       // -1: none
    int64_t selectedIndex;
    std::vector<int64_t> clicksAtLayout;
  } cases[] = {
      {"a shorter list without a flag: the first item", {"精选", "电影"}, -1, 0, {}},
      {"a list with a flagged item: that item", {"A", "B", "C", "D", "E"}, 1, 1, {1}},
      {"a new item flagged at the old index: reported for the new item", {"A", "B", "C", "D"}, 3, 3, {3}},
      {"the same list: ignored", {}, -1, 3, {}},
      {"an empty list: ignored", {"<empty>"}, -1, 3, {}},
  };
  for (const Case& c : cases) {
    List items = makeItems(kTitles);
    makeStrip(items, {0, 100, 320, 44}, [](BDWLandScapeView& s) { s.setShowStyle(3); });
    // Every case starts with the last item selected and reported. Its click is cleared, so what is
    // recorded later comes from the new list. In the third case the same index 3 is flagged on a
    // new item, and it must be reported again although the number has not changed.
    strip_->selectedItemAtIndex(3);
    driver().pump();
    clicks_.clear();
    List next;
    if (c.titles.empty()) next = items;
    else if (c.titles[0] != "<empty>") next = makeItems(c.titles);
    if (c.flagged >= 0) next[size_t(c.flagged)]->setSelected(true);
    strip_->setSourceList(next);
    driver().pump();
    const List& shown = strip_->sourceList();
    // Real replacement lists have more than one title, so the count tells whether the new list or
    // the old one should be showing. The lists are compared by their item pointers, not by title.
    EXPECT_EQ(shown, c.titles.size() > 1 ? next : items) << c.what;
    EXPECT_EQ(strip_->selectedIndex(), c.selectedIndex) << c.what;
    EXPECT_EQ(selectedInCollection(),
              (std::vector<kit::IndexPath>{kit::IndexPath::forItem(int(c.selectedIndex), 0)}))
        << c.what;
    EXPECT_TRUE(shown[size_t(c.selectedIndex)]->isSelected()) << c.what;
    EXPECT_EQ(clickedIndexes(), c.clicksAtLayout) << c.what;
    // Style 3 without a given size covers the whole cell, so the indicator's frame can be compared
    // with the cell's directly.
    EXPECT_EQ(strip_->roundCircleLine()->frame(), cellFrame(int(c.selectedIndex))) << c.what;
    // A tap afterwards deselects what the collection view holds, and nothing past the list.
    clicks_.clear();
    // In the first case the first item is already selected when it is tapped, and the click is
    // still expected, because layout had not reported it. In the others the tap moves the
    // selection back from another item.
    driver().tapText(shown[0]->title());
    EXPECT_EQ(clickedIndexes(), (std::vector<int64_t>{0})) << c.what;
    strip_->removeFromSuperview();
  }
}

TEST_F(BDWLandScapeViewTest, ProgrammaticSelectionScrollsTheItemToTheCentre) {
  List items = makeItems({"0", "1", "2", "3", "4", "5", "6", "7"});
  auto strip = BDWLandScapeView::landScapeViewWithSourcesList(
      items, [this](Item item, int64_t index) { clicks_.push_back({item, index}); });
  strip->setFrame({0, 100, 320, 44});
  strip->setScrollEnable(true);
  strip->setItemSize({80, 44});
  window_->addSubview(strip);
  driver().pump();
  strip->selectedItemAtIndex(5);
  // The scroll is animated, so the offset is read after enough time for it to end.
  advance(1);
  // Item 5 spans 400 to 480: centred, the content is 280 points in.
  EXPECT_EQ(strip->collectionView()->contentOffset().x, 280);
  ASSERT_EQ(clicks_.size(), 1u);
  EXPECT_EQ(clicks_[0].item, items[5]);
}

TEST_F(BDWLandScapeViewTest, BadgeNeedsACellOnScreen) {
  List items = makeItems({"0", "1", "2", "3", "4", "5", "6", "7"});
  makeStrip(items, {0, 100, 320, 44}, [](BDWLandScapeView& s) {
    s.setScrollEnable(true);
    s.setItemSize({80, 44});
  });
  // Four items of 80 fill the strip, so item 6 has no cell yet. The test depends on this, hence
  // the assertion before the badge is asked for.
  ASSERT_EQ(cellAt(6), nullptr);
  strip_->showRedPointAtIndex(6, "");
  strip_->showRedPointAtIndex(-1, "");
  // Scrolling by 320 brings items 4 to 7 into view. None of them may show a badge: a request for
  // an item without a cell, or for index -1, is dropped and not kept for later.
  strip_->collectionView()->setContentOffset({320, 0});
  driver().pump();
  for (int i = 4; i < 8; ++i) {
    ASSERT_NE(cellAt(i), nullptr) << i;
    EXPECT_EQ(UIButton_BDWCategory::badgeValue(*cellAt(i)->contentBtn()), std::nullopt) << i;
  }
}

TEST_F(BDWLandScapeViewTest, OffsetWithScaleAndEmptyStripChangeNothing) {
  makeStrip(makeItems(kTitles), {0, 100, 320, 44}, [](BDWLandScapeView& s) { s.setShowStyle(1); });
  driver().tapText("动漫");
  advance(1);
  const Rect line = strip_->bootomLine()->frame();
  // The strip has a selection, a placed line and a zero scroll offset, so a change to any of them
  // would be noticed. The one click counted below is the earlier tap.
  strip_->offsetWithScale(0.5);
  driver().pump();
  EXPECT_EQ(strip_->selectedIndex(), 3);
  EXPECT_EQ(strip_->bootomLine()->frame(), line);
  EXPECT_EQ(strip_->collectionView()->contentOffset(), (kit::Point{0, 0}));
  EXPECT_EQ(clicks_.size(), 1u);

  // No items: nothing to share the width with and nothing to read, whatever the index.
  auto empty = std::make_shared<BDWLandScapeView>(Rect{0, 200, 320, 44});
  empty->setShowStyle(1);
  // The index points at an item that does not exist, so layout must check the list before reading
  // from it or dividing the width by its count.
  empty->setSelectedIndex(2);
  window_->addSubview(empty);
  driver().pump();
  EXPECT_EQ(empty->flowLayout()->itemSize(), (Size{0, 44}));
  EXPECT_EQ(empty->collectionView()->numberOfItems(0), 0);
}

TEST_F(BDWLandScapeViewTest, Snapshots) {
  struct Case {
    const char* name;
    std::function<void(BDWLandScapeView&)> configure;
  } cases[] = {
      {"landscape_strip_style1_bottom_line",
       [](BDWLandScapeView& s) {
         s.setShowStyle(1);
         s.setLineWidth(2);
       }},
      {"landscape_strip_style2_border",
       [](BDWLandScapeView& s) {
         s.setShowStyle(2);
         s.setLineWidth(1);
         s.setCornerRadius(13.5);
         // The border is smaller than the 80 by 44 cell, so the picture shows it centred with 8
         // points free on each side and 8.5 above and below.
         s.setBackRoundSize({64, 27});
       }},
      {"landscape_strip_style3_filled",
       [](BDWLandScapeView& s) {
         s.setShowStyle(3);
         s.setLineColor(Color::rgb(255, 150, 72));
         s.setCornerRadius(14);
         // The width comes to just under 80, about the whole cell, while the height stays at 27.
         s.setBackRoundSize({320 * 0.33333 * 0.75, 27});
         s.setAnimation(false);
       }},
  };
  for (const Case& c : cases) {
    List items = makeItems(kTitles);
    for (auto& item : items) {
      item->setTitleFont(kit::Font::systemFont(15));
      item->setTitleNormalColor(Color::rgb(55, 55, 55));
      // White titles would vanish on the strip's white background, so they are used with style 3
      // alone, where the selected title lies on the filled shape.
      item->setTitleSelColor(c.configure && std::string(c.name).find("style3") != std::string::npos
                                 ? Color::whiteColor()
                                 : Color::rgb(254, 126, 0));
    }
    // The flag is set before the strip receives the list, so the picture shows the second item
    // selected without any tap.
    items[1]->setSelected(true);
    makeStrip(items, {0, 100, 320, 44}, c.configure);
    strip_->setBackgroundColor(Color::whiteColor());
    strip_->showRedPointAtIndex(3, "");
    auto path = kit::testing::writeSnapshot(*strip_, c.name);
    // An empty value differs from none: it is a badge without text, and it must still be on the
    // cell after the snapshot has been drawn.
    EXPECT_EQ(UIButton_BDWCategory::badgeValue(*cellAt(3)->contentBtn()), "") << c.name;
    EXPECT_EQ(strip_->selectedIndex(), 1) << c.name;
    strip_->removeFromSuperview();
  }
}

}  // namespace
