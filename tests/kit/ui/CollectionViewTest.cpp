/*
 * Runs a CollectionView with a flow layout through placement, cell reuse, selection, paging, batch
 * updates, self-sizing and pinned headers. The fixture's builder wires a data source and delegate,
 * a layout and a view together; a test then adjusts the layout, runs a layout pass and compares
 * the layout's frames with the cells on screen. Item names encode section and index, so a cell
 * showing the wrong item is noticed. Delegate calls go into a log in the order they arrive, which
 * lets tests check both what was reported and what was not.
 */
#include "kit/ui/CollectionView.h"

#include <gtest/gtest.h>

#include <set>

#include "LayoutTestSupport.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

namespace kit {

// GoogleTest finds PrintTo through the namespace of the argument's type, so this has to stand in
// kit and not in the unnamed namespace below. Failures then print a path as [0, 4].
inline void PrintTo(const IndexPath& p, std::ostream* os) { *os << toString(p); }

namespace {

using testing::UiTest;

// A cell that shows its item's name.
struct NameCell : CollectionViewCell {
  NameCell() {
    label = make<Label>();
    contentView()->addSubview(label);
  }
  std::shared_ptr<Label> label;
};

// Keeps its title as a plain string and draws nothing; tests read it to see which section the data
// source filled the view for.
struct Header : CollectionReusableView {
  std::string title;
};

// Items named "section-item", optional per-item sizes, and a log of what the view reported.
struct Items : Object, CollectionViewDataSource, CollectionViewDelegateFlowLayout {
  // Tests edit this directly. The view learns of a change only through a reload or an insert,
  // delete or reload of items, and the counts have to match what it is told.
  std::vector<std::vector<std::string>> items;
  std::function<Size(IndexPath)> size;  // null: the layout's item size
  std::vector<std::string> log;

  // One entry per section: {3, 2} gives "0-0", "0-1", "0-2" and then "1-0", "1-1".
  explicit Items(std::vector<int> counts) {
    for (size_t s = 0; s < counts.size(); ++s) {
      items.emplace_back();
      for (int i = 0; i < counts[s]; ++i) items.back().push_back(std::to_string(s) + "-" + std::to_string(i));
    }
  }
  int numberOfSections(CollectionView*) override { return int(items.size()); }
  int numberOfItems(CollectionView*, int s) override { return int(items[size_t(s)].size()); }
  // The text is set on every call, because a reused cell still carries the name of its last item.
  // The cast is unchecked, so whatever is registered as "item" has to be a NameCell or derive from
  // it.
  std::shared_ptr<CollectionViewCell> cellForItem(CollectionView* cv, IndexPath ip) override {
    auto cell = std::static_pointer_cast<NameCell>(cv->dequeueReusableCell("item", ip));
    cell->label->setText(items[size_t(ip.section)][size_t(ip.item())]);
    return cell;
  }
  std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView* cv, const std::string& kind,
                                                                     IndexPath ip) override {
    // Footers get no view, even where the layout reserves room for them.
    if (kind != kCollectionElementKindSectionHeader) return nullptr;
    auto view = std::static_pointer_cast<Header>(cv->dequeueReusableSupplementaryView(kind, "header", ip));
    view->title = "header " + std::to_string(ip.section);
    return view;
  }
  Size sizeForItem(CollectionView* cv, CollectionViewLayout* layout, IndexPath ip) override {
    // Without a size function the inherited answer is used, which keeps the layout's item size in
    // force.
    return size ? size(ip) : CollectionViewDelegateFlowLayout::sizeForItem(cv, layout, ip);
  }
  void didSelectItem(CollectionView*, IndexPath ip) override { log.push_back("select " + toString(ip)); }
  void didDeselectItem(CollectionView*, IndexPath ip) override { log.push_back("deselect " + toString(ip)); }
  void scrollViewDidEndDecelerating(ScrollView*) override { log.emplace_back("didEndDecelerating"); }
  void scrollViewDidEndScrollingAnimation(ScrollView*) override { log.emplace_back("didEndScrollingAnimation"); }
};

class CollectionViewTest : public UiTest {
 protected:
  // May be called again within a test: the old view leaves the window, and items, layout, view and
  // creation count start afresh. Nothing is laid out yet, so a test can still set up the layout
  // before its first layoutIfNeeded.
  void build(std::vector<int> counts, Rect frame = {0, 0, 375, 667}) {
    if (cv_) cv_->removeFromSuperview();
    items_ = std::make_unique<Items>(std::move(counts));
    layout_ = std::make_shared<CollectionViewFlowLayout>();
    cv_ = make<CollectionView>(frame, layout_);
    created_ = 0;
    cv_->registerClass([this](const std::string&) {
      // Counts cells that are built, not cells that are handed out; the difference is what was
      // reused.
      ++created_;
      return make<NameCell>();
    }, "item");
    cv_->registerSupplementaryClass([](const std::string&) { return make<Header>(); },
                                    kCollectionElementKindSectionHeader, "header");
    cv_->setDataSource(items_.get());
    cv_->setDelegate(items_.get());
    window_->addSubview(cv_);
  }
  // The frame the layout gives the item, in content coordinates, whether or not a cell exists for
  // it. The item has to exist, as the result is dereferenced unchecked.
  Rect frameOf(IndexPath ip) { return cv_->layoutAttributesForItem(ip)->frame; }
  // The centre of the item in window coordinates, with the scroll position taken into account,
  // ready to be used as a touch point.
  Point onScreen(IndexPath ip) { return cv_->convertRectTo(frameOf(ip), nullptr).center(); }
  std::string nameAt(IndexPath ip) {
    auto cell = std::static_pointer_cast<NameCell>(cv_->cellForItem(ip));
    // An item that is off screen has no cell, and the placeholder makes that readable in a
    // failure.
    return cell ? cell->label->text() : "<none>";
  }

  std::unique_ptr<Items> items_;
  std::shared_ptr<CollectionViewFlowLayout> layout_;
  std::shared_ptr<CollectionView> cv_;
  int created_ = 0;
};

TEST_F(CollectionViewTest, FlowLayoutFillsAndSpreadsLines) {
  struct Case {
    const char* name;
    CollectionViewScrollDirection direction;
    Size viewSize;
    Size itemSize;
    // The interitem spacing is a minimum: what is left in a line is shared among its gaps. Three
    // items of 100 in 375 points leave 75, so each gap is 37.5 and item 1 starts at 137.5; a
    // fourth would need 430. A last line with two items is spread to both ends as well, and only a
    // lone item stays at the start. The line spacing is used as given: 3 * 100 + 2 * 10 = 320.
    double interitem, line;
    EdgeInsets inset;
    int count;
    // Pairs of an item's index and its frame; a case lists only the items that tell something.
    std::vector<std::pair<int, Rect>> expected;
    Size contentSize;
  } cases[] = {
      {"three to a row, lone last item at the start", CollectionViewScrollDirection::Vertical, {375, 667}, {100, 100}, 10, 10,
       {}, 7,
       {{0, {0, 0, 100, 100}}, {1, {137.5, 0, 100, 100}}, {2, {275, 0, 100, 100}}, {3, {0, 110, 100, 100}},
        {6, {0, 220, 100, 100}}},
       {375, 320}},
      {"insets and spacing", CollectionViewScrollDirection::Vertical, {375, 667}, {80, 50}, 5, 8, {10, 15, 20, 15}, 6,
       {{0, {15, 10, 80, 50}}, {3, {280, 10, 80, 50}}, {4, {15, 68, 80, 50}}, {5, {280, 68, 80, 50}}},
       {375, 10 + 50 + 8 + 50 + 20}},
      {"an exact fit keeps the minimum spacing", CollectionViewScrollDirection::Vertical, {375, 667}, {115, 40}, 15, 0,
       {}, 3,
       {{0, {0, 0, 115, 40}}, {1, {130, 0, 115, 40}}, {2, {260, 0, 115, 40}}},
       {375, 40}},
      {"an item wider than the room has a line of its own", CollectionViewScrollDirection::Vertical, {375, 667},
       {400, 30}, 10, 10, {}, 2,
       {{0, {0, 0, 400, 30}}, {1, {0, 40, 400, 30}}},
       {375, 70}},
      {"horizontal: columns from top to bottom", CollectionViewScrollDirection::Horizontal, {375, 200}, {100, 50}, 10,
       20, {}, 5,
       {{0, {0, 0, 100, 50}}, {1, {0, 75, 100, 50}}, {2, {0, 150, 100, 50}}, {3, {120, 0, 100, 50}},
        {4, {120, 150, 100, 50}}},
       {220, 200}},
      {"tab strip: one row of equal items", CollectionViewScrollDirection::Horizontal, {375, 44}, {75, 44}, 0, 0, {}, 6,
       {{0, {0, 0, 75, 44}}, {4, {300, 0, 75, 44}}, {5, {375, 0, 75, 44}}},
       {450, 44}},
  };
  for (const Case& c : cases) {
    build({c.count}, Rect{{0, 0}, c.viewSize});
    layout_->setScrollDirection(c.direction);
    layout_->setItemSize(c.itemSize);
    layout_->setMinimumInteritemSpacing(c.interitem);
    layout_->setMinimumLineSpacing(c.line);
    layout_->setSectionInset(c.inset);
    cv_->layoutIfNeeded();
    for (auto& [item, frame] : c.expected) {
      Rect f = frameOf({0, item});
      // Positions are compared with a tolerance because a shared gap can be a fraction with no
      // exact value: with insets it is (345 - 4 * 80) / 3 = 8.33..., and item 3 should still land
      // on 280.
      EXPECT_TRUE(std::abs(f.x() - frame.x()) < 1e-9 && std::abs(f.y() - frame.y()) < 1e-9 && f.size == frame.size)
          << c.name << ", item " << item << ": " << toString(f);
    }
    EXPECT_EQ(cv_->contentSize(), c.contentSize) << c.name;
  }
}

TEST_F(CollectionViewTest, DelegateSizesCentreItemsInTheirLineAndHeadersStackSections) {
  build({3, 2});
  // The middle item makes the line of section 0 60 points high, so its neighbours of 40 start (60
  // - 40) / 2 = 10 points lower.
  items_->size = [](IndexPath ip) { return Size{100, ip.item() == 1 ? 60.0 : 40.0}; };
  // The width of 0 does not matter when scrolling vertically: headers and footers span the view's
  // 375 points.
  layout_->setHeaderReferenceSize({0, 30});
  layout_->setFooterReferenceSize({0, 20});
  layout_->setSectionInset({5, 0, 5, 0});
  cv_->layoutIfNeeded();
  EXPECT_EQ(frameOf({0, 0}), (Rect{0, 30 + 5 + 10, 100, 40}));  // centred in the 60-point line
  EXPECT_EQ(frameOf({0, 1}), (Rect{137.5, 35, 100, 60}));
  auto header1 = cv_->layoutAttributesForSupplementaryElement(kCollectionElementKindSectionHeader, {1, 0});
  ASSERT_TRUE(header1);
  // Section 0 takes up header, inset, line, inset and footer, 120 points in all, and the next
  // header follows at once.
  EXPECT_EQ(header1->frame, (Rect{0, 30 + 5 + 60 + 5 + 20, 375, 30}));
  auto footer0 = cv_->layoutAttributesForSupplementaryElement(kCollectionElementKindSectionFooter, {0, 0});
  EXPECT_EQ(footer0->frame, (Rect{0, 100, 375, 20}));

  // Headers on screen come from the data source and are reused like cells.
  auto view = std::dynamic_pointer_cast<Header>(cv_->supplementaryView(kCollectionElementKindSectionHeader, {1, 0}));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->title, "header 1");
  EXPECT_EQ(view->frame(), header1->frame);
  EXPECT_EQ(cv_->supplementaryView(kCollectionElementKindSectionFooter, {0, 0}), nullptr);  // nobody made one
}

TEST_F(CollectionViewTest, OnlyVisibleItemsHaveCellsAndScrollingReusesThem) {
  build({300});
  layout_->setItemSize({115, 115});
  cv_->layoutIfNeeded();
  // Rows of 3 every 125 points: 6 rows reach into 667 points.
  EXPECT_EQ(cv_->indexPathsForVisibleItems().size(), 18u);
  EXPECT_EQ(created_, 18);
  // Steps of 90 points are shorter than a row, so rows come and go a few at a time and cells keep
  // changing items.
  for (double y = 0; y < cv_->maximumContentOffset().y; y += 90) {
    cv_->setContentOffset({0, y});
    for (auto& ip : cv_->indexPathsForVisibleItems()) {
      ASSERT_TRUE(frameOf(ip).intersects(cv_->bounds()));
      // Catches a reused cell that still shows its former item.
      ASSERT_EQ(nameAt(ip), items_->items[0][size_t(ip.item())]);
    }
  }
  // At some offsets 667 points touch 7 rows, which takes 21 cells. The limit leaves one row to
  // spare, for a list of 100 rows.
  EXPECT_LE(created_, 24);
  EXPECT_EQ(cv_->cellForItem({0, 0}), nullptr);
  // Item 150 is far off screen by now, so this lookup has to come from the layout and not from the
  // cells.
  EXPECT_EQ(cv_->indexPathForItem(frameOf({0, 150}).center()), (IndexPath{0, 150}));
  EXPECT_FALSE(cv_->indexPathForItem(Point{120, frameOf({0, 0}).maxY() + 5}));  // between lines
}

TEST_F(CollectionViewTest, ReloadGivesEachItemOnScreenItsOwnCellBack) {
  // Cells may carry something the data source does not set again (a badge): a reload that
  // shows the same items must not hand it to another item.
  build({6}, {0, 0, 375, 44});
  layout_->setScrollDirection(CollectionViewScrollDirection::Horizontal);
  layout_->setItemSize({75, 44});
  layout_->setMinimumInteritemSpacing(0);
  layout_->setMinimumLineSpacing(0);
  cv_->layoutIfNeeded();
  std::vector<CollectionViewCell*> before;
  // Five items of 75 points fill the 375 exactly, so item 5 has no cell yet. The pointers serve
  // only for comparing identity.
  for (int i = 0; i < 5; ++i) before.push_back(cv_->cellForItem({0, i}).get());
  // At offset 40 item 0 is still partly visible, as it ends at 75, so item 5 needs a sixth cell.
  // Scrolling back leaves that cell spare, and a reload that took any free cell could then hand
  // items the wrong ones.
  cv_->setContentOffset({40, 0});  // item 5 comes on screen: the pool is not empty afterwards
  cv_->setContentOffset({0, 0});
  cv_->reloadData();
  cv_->layoutIfNeeded();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cv_->cellForItem({0, i}).get(), before[size_t(i)]) << "item " << i;
}

TEST_F(CollectionViewTest, TapSelectsAndDeselectsThePreviousItemButADragDoesNot) {
  build({30});
  cv_->layoutIfNeeded();
  tapAt(onScreen({0, 4}));
  EXPECT_EQ(items_->log, (std::vector<std::string>{"select [0, 4]"}));
  EXPECT_TRUE(cv_->cellForItem({0, 4})->isSelected());
  tapAt(onScreen({0, 7}));
  // The old item is reported as deselected before the new one is reported as selected.
  EXPECT_EQ(items_->log, (std::vector<std::string>{"select [0, 4]", "deselect [0, 4]", "select [0, 7]"}));
  EXPECT_EQ(cv_->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 7}}));
  cv_->reloadData();  // the selection stays with its index path
  EXPECT_TRUE(cv_->cellForItem({0, 7})->isSelected());

  items_->log.clear();
  cv_->setAlwaysBounceVertical(true);  // little content: it still follows the finger
  // The drag starts on an item, but 120 points of movement make it a scroll, so the log must hold
  // no selection.
  dragFrom(onScreen({0, 1}), onScreen({0, 1}) + Point{0, 120});
  advance(2);
  EXPECT_EQ(items_->log, (std::vector<std::string>{"didEndDecelerating"}));

  // Programmatic selection tells nobody; multiple selection toggles.
  items_->log.clear();
  // Selecting item 2 also deselects item 7, and neither change is logged.
  cv_->selectItem(IndexPath{0, 2}, false, CollectionViewScrollPosition::None);
  EXPECT_TRUE(items_->log.empty());
  EXPECT_FALSE(cv_->cellForItem({0, 7})->isSelected());
  // Item 2 is still selected here. Tapping another item no longer deselects it, so the log holds
  // item 3 alone.
  cv_->setAllowsMultipleSelection(true);
  tapAt(onScreen({0, 3}));
  tapAt(onScreen({0, 3}));
  EXPECT_EQ(items_->log, (std::vector<std::string>{"select [0, 3]", "deselect [0, 3]"}));
}

TEST_F(CollectionViewTest, HorizontalBannerPagesOneItemAtATime) {
  build({4}, Rect{0, 100, 375, 200});
  layout_->setScrollDirection(CollectionViewScrollDirection::Horizontal);
  // Items as large as the view with no space between them make the pages line up with the items:
  // item n starts at n * 375, and four of them make 1500.
  layout_->setItemSize({375, 200});
  layout_->setMinimumLineSpacing(0);
  cv_->setPagingEnabled(true);
  cv_->layoutIfNeeded();
  EXPECT_EQ(cv_->contentSize(), (Size{1500, 200}));
  // 80 points are less than half of a 375-point page, so the distance alone would not carry the
  // view to the next one.
  dragFrom({300, 200}, {220, 200});  // a short flick
  advance(2);
  EXPECT_EQ(cv_->contentOffset(), (Point{375, 0}));
  EXPECT_EQ(items_->log, (std::vector<std::string>{"didEndDecelerating"}));
  // Items 0 and 2 touch the view's edges at 375 and 750 without reaching into it, and they do not
  // count as visible.
  EXPECT_EQ(cv_->indexPathsForVisibleItems(), (std::vector<IndexPath>{{0, 1}}));
  EXPECT_EQ(nameAt({0, 1}), "0-1");
  // A tap on the page selects its item.
  tapAt({100, 200});
  EXPECT_EQ(items_->log.back(), "select [0, 1]");
  // A vertical drag does nothing to a horizontal banner.
  dragFrom({200, 150}, {200, 280});
  advance(2);
  EXPECT_EQ(cv_->contentOffset(), (Point{375, 0}));
}

TEST_F(CollectionViewTest, TabStripSizesThroughTheDelegateAndScrollsTheSelectionToTheCentre) {
  build({12}, Rect{0, 0, 375, 44});
  layout_->setScrollDirection(CollectionViewScrollDirection::Horizontal);
  layout_->setMinimumLineSpacing(0);
  layout_->setMinimumInteritemSpacing(0);
  // The strip's pattern: the first size asked sets the layout's item size and reloads.
  items_->size = [this](IndexPath) {
    // The condition ends the cycle: the reload makes the layout ask for sizes again, and by then
    // the item size is already set.
    if (layout_->itemSize() != Size{80, 44}) {
      layout_->setItemSize({80, 44});
      cv_->reloadData();
    }
    return Size{80, 44};
  };
  cv_->layoutIfNeeded();
  // The first pass is interrupted by the reload asked for in the size function; the second one
  // settles the layout.
  cv_->layoutIfNeeded();
  EXPECT_EQ(cv_->contentSize(), (Size{960, 44}));
  cv_->selectItem(IndexPath{0, 6}, true, CollectionViewScrollPosition::CenteredHorizontally);
  advance(0.5);
  // The centre of item 6 is at 520, and half the view's width is 187.5, which gives 332.5.
  EXPECT_EQ(cv_->contentOffset().x, 6 * 80 + 40 - 187.5);
  // The end of the animated scroll is reported, but the selection made from code is not.
  EXPECT_EQ(items_->log, (std::vector<std::string>{"didEndScrollingAnimation"}));
  EXPECT_TRUE(cv_->cellForItem({0, 6})->isSelected());
  // Item 11 would be centred at 920 - 187.5 = 732.5, but the offset stops at 960 - 375 = 585. Item
  // 5 spans 400 to 480: Left puts its start at the view's left edge, and Right puts its end at the
  // right edge, offset 105.
  struct Case {
    int item;
    unsigned position;
    double expected;
  } cases[] = {
      {0, CollectionViewScrollPosition::CenteredHorizontally, 0},  // limited at the start
      {11, CollectionViewScrollPosition::CenteredHorizontally, 960 - 375},
      {5, CollectionViewScrollPosition::Left, 400},
      {5, CollectionViewScrollPosition::Right, 480 - 375},
  };
  for (const Case& c : cases) {
    cv_->scrollToItem({0, c.item}, c.position, false);
    EXPECT_EQ(cv_->contentOffset().x, c.expected) << c.item;
  }
}

TEST_F(CollectionViewTest, BatchUpdatesMoveCellsAndCompleteAfterTheAnimation) {
  build({20});
  cv_->layoutIfNeeded();
  auto cell5 = cv_->cellForItem({0, 5});
  cv_->selectItem(IndexPath{0, 6}, false, CollectionViewScrollPosition::None);
  std::vector<bool> done;
  auto& items = items_->items[0];
  // The data and the view are changed together inside the block, so the counts agree when it ends.
  // The deletion names an index from before the batch, the insertions name indexes from after it.
  cv_->performBatchUpdates([&] {
    items.erase(items.begin() + 1);
    cv_->deleteItems({{0, 1}});
    items.insert(items.begin(), {"a", "b", "c"});
    cv_->insertItems({{0, 0}, {0, 1}, {0, 2}});
  }, [&](bool finished) { done.push_back(finished); });
  EXPECT_EQ(cv_->cellForItem({0, 7}), cell5);  // 5 - 1 + 3
  // The selection moves with its item: 6 - 1 + 3 = 8.
  EXPECT_EQ(cv_->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 8}}));
  EXPECT_EQ(nameAt({0, 0}), "a");
  // The cells already answer to their new index paths here, but the completion waits until the
  // animation has run.
  EXPECT_TRUE(done.empty());
  advance(0.5);
  EXPECT_EQ(done, (std::vector<bool>{true}));
  for (auto& ip : cv_->indexPathsForVisibleItems()) EXPECT_EQ(cv_->cellForItem(ip)->frame(), frameOf(ip));

  // Reloading an item asks the data source for it again.
  items[0] = "changed";
  cv_->reloadItems({{0, 0}});
  EXPECT_EQ(nameAt({0, 0}), "changed");
  // Counts that do not add up fall back to a reload.
  cv_->insertItems({{0, 0}});
  // The data did not grow, so the view must end up with the data source's count and not with one
  // more.
  EXPECT_EQ(cv_->numberOfItems(0), int(items.size()));
}

TEST_F(CollectionViewTest, EstimatedSizesTakeWhatTheCellsPrefer) {
  struct Wide : NameCell {
    // Makes the width depend on the text, 20 points a letter, so each item has a size that can be
    // foretold: "dddd" prefers 80.
    Size sizeThatFits(Size) const override { return {double(label->text().size()) * 20, 40}; }
  };
  build({6});
  // Takes the place of the cell registered under the same identifier. This comes before the first
  // layout pass, so no cell of the former class has been made.
  cv_->registerClass([](const std::string&) { return make<Wide>(); }, "item");
  items_->items[0] = {"a", "bb", "ccc", "dddd", "e", "ff"};
  // No text here leads to a width of 50, so an item left at its estimate would be noticed.
  layout_->setEstimatedItemSize({50, 40});
  cv_->reloadData();
  cv_->layoutIfNeeded();
  cv_->layoutIfNeeded();
  EXPECT_EQ(frameOf({0, 0}).size, (Size{20, 40}));
  EXPECT_EQ(frameOf({0, 3}).size, (Size{80, 40}));
  EXPECT_EQ(cv_->cellForItem({0, 2})->frame(), frameOf({0, 2}));
}

TEST_F(CollectionViewTest, PinnedHeadersStayAtTheTopOfTheirSection) {
  build({30, 30});
  layout_->setItemSize({115, 50});
  layout_->setHeaderReferenceSize({0, 40});
  layout_->setSectionHeadersPinToVisibleBounds(true);
  cv_->layoutIfNeeded();
  // 10 rows of 3 items of 50 every 60 points: section 0 spans 40 + 590.
  cv_->setContentOffset({0, 300});
  auto h0 = cv_->supplementaryView(kCollectionElementKindSectionHeader, {0, 0});
  ASSERT_NE(h0, nullptr);
  // The header's own place is at 0; pinning moves it to the top of the visible part.
  EXPECT_EQ(h0->frame().y(), 300);
  // Above every item.
  auto& subs = cv_->subviews();
  auto at = std::find(subs.begin(), subs.end(), h0);
  // Later subviews are drawn over earlier ones, so no cell may follow the header in the list.
  for (auto it = at + 1; it != subs.end(); ++it) EXPECT_EQ(dynamic_cast<CollectionViewCell*>(it->get()), nullptr);
  cv_->setContentOffset({0, 600});
  // At offset 600 a header of 40 points would reach to 640, but section 0 ends at 40 + 590 = 630,
  // so the header is moved up to start at 590.
  EXPECT_EQ(h0->frame().maxY(), 630);  // pushed up by the end of its section
}

// A 60 x 60 thumbnail with at least 10 points around it, placed by constraints.
struct ThumbnailItem : CollectionViewCell {
  // The trailing and bottom constraints only set a minimum, so the smallest size that satisfies
  // them all is 10 + 60 + 10 = 80 each way. That is the size the self-sizing test expects.
  ThumbnailItem() {
    View* content = contentView();
    thumb = test::constrained(*content, make<ImageView>());
    LayoutConstraint::activateConstraints(
        {thumb->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor(), 10),
         thumb->topAnchor().constraintEqualToAnchor(content->topAnchor(), 10),
         thumb->widthAnchor().constraintEqualToConstant(60),
         thumb->heightAnchor().constraintEqualToConstant(60),
         content->trailingAnchor().constraintGreaterThanOrEqualToAnchor(thumb->trailingAnchor(),
                                                                        10),
         content->bottomAnchor().constraintGreaterThanOrEqualToAnchor(thumb->bottomAnchor(), 10)});
  }
  std::shared_ptr<ImageView> thumb;
  // Filled in by the data source at each dequeue, so that a failure can name the item; -1 until
  // then.
  int item = -1;
};

struct Thumbnails : Object, CollectionViewDataSource {
  int numberOfItems(CollectionView*, int) override { return 100; }
  std::shared_ptr<CollectionViewCell> cellForItem(CollectionView* cv, IndexPath ip) override {
    auto cell = cv->dequeueReusableCell<ThumbnailItem>("thumb", ip);
    cell->item = ip.item();
    return cell;
  }
  std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView* cv,
                                                                      const std::string& kind,
                                                                      IndexPath ip) override {
    // The kind is not checked: the layout used with this source is given a header size and no
    // footer size.
    auto header = cv->dequeueReusableSupplementaryView<Header>(kind, "header", ip);
    header->title = "header " + std::to_string(ip.section);
    return header;
  }
};

TEST_F(CollectionViewTest, SelfSizingItemsAreMeasuredBeforeTheyArePlaced) {
  std::vector<std::string> logged;
  // Collects the log lines so the test can demand that there were none. The sink refers to a local
  // vector, so it has to be taken out again before the test returns.
  setLogSink([&](LogLevel, const std::string& line) { logged.push_back(line); });
  Thumbnails source;
  auto layout = std::make_shared<CollectionViewFlowLayout>();
  layout->setEstimatedItemSize({50, 40});
  layout->setHeaderReferenceSize({0, 30});
  // Four items a line, 10 apart.
  auto cv = make<CollectionView>(Rect{0, 0, 350, 667}, layout);
  cv->registerClass<ThumbnailItem>("thumb");
  cv->registerSupplementaryClass<Header>(kCollectionElementKindSectionHeader, "header");
  cv->setDataSource(&source);
  window_->addSubview(cv);
  cv->layoutIfNeeded();

  std::set<CollectionViewCell*> cells;
  // The limit makes the last step land on the maximum offset, where the loop ends after checking
  // the cells there. The maximum is read anew each time, because the content height may change as
  // items are measured.
  for (double y = 0;; y = std::min(y + 300, cv->maximumContentOffset().y)) {
    cv->setContentOffset({0, y});
    cv->layoutIfNeeded();
    for (auto& cell : cv->visibleCells()) {
      auto* thumbnail = static_cast<ThumbnailItem*>(cell.get());
      cells.insert(thumbnail);
      SCOPED_TRACE(thumbnail->item);
      // The estimate of 50 x 40 must not show in a cell that is on screen after the layout pass,
      // nor may the thumbnail be squeezed to fit it.
      EXPECT_EQ(thumbnail->frame().size, (Size{80, 80}));
      EXPECT_EQ(thumbnail->thumb->frame(), (Rect{10, 10, 60, 60}));
    }
    if (y >= cv->maximumContentOffset().y) break;
  }
  setLogSink(nullptr);
  EXPECT_LT(cells.size(), 50u);  // the rest were reused
  cv->setContentOffset({0, 0});
  auto header = std::dynamic_pointer_cast<Header>(
      cv->supplementaryView(kCollectionElementKindSectionHeader, {0, 0}));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->title, "header 0");
  EXPECT_EQ(logged, std::vector<std::string>{});
}

TEST_F(CollectionViewTest, TypedDequeueOfAnotherClassIsAnError) {
  build({3});
  std::vector<std::string> logged;
  setLogSink([&](LogLevel, const std::string& line) { logged.push_back(line); });
  // The caller still gets a cell, with the identifier it asked for, and the mismatch is reported
  // in the log.
  auto cell = cv_->dequeueReusableCell<ThumbnailItem>("item", {0, 0});  // registered as NameCell
  // This one is asked for by its registered class and adds no log line, so the single line
  // expected below belongs to the cell.
  auto header = cv_->dequeueReusableSupplementaryView<Header>(kCollectionElementKindSectionHeader,
                                                              "header", {0, 0});
  setLogSink(nullptr);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->reuseIdentifier(), "item");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->reuseIdentifier(), "header");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("'item' is not the class asked for"), std::string::npos) << logged[0];
}

}  // namespace
}  // namespace kit
