/*
 * Drives a real table view inside a test window with touches, a stepped clock and rendered pixels,
 * then checks which cells it keeps, where it places them and what it reports. The fixture builds a
 * table whose data source and delegate are one recording object; tests flip its switches or edit
 * its items, let the table ask again, and compare the log it collects. Because whole logs are
 * compared, an extra callback fails a test just as a missing one does. The later tests bring their
 * own cells, headers and data sources, sized by constraints, and some also capture the library's
 * log to prove that nothing was complained about.
 */
#include "kit/ui/TableView.h"

#include <gtest/gtest.h>

#include <set>

#include "LayoutTestSupport.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableViewHeaderFooterView.h"

namespace kit {

// Lets a failed comparison print a path such as [0, 2] instead of raw bytes. Googletest finds it
// by argument-dependent lookup, so it has to stay in the namespace of IndexPath and outside the
// unnamed one below.
inline void PrintTo(const IndexPath& p, std::ostream* os) { *os << toString(p); }

namespace {

using testing::UiTest;

// Rows named "section-row" after their original place, a log of what the table reported,
// and switches for the behaviours under test.
struct Rows : Object, TableViewDataSource, TableViewDelegate {
  // Indexed by section, then row. Tests edit it directly, so the table has to be told of a change,
  // by a row update or a reload, before its own counts agree again.
  std::vector<std::vector<std::string>> items;
  // When off, the tests expect a plain table to reserve no header height, so row 0 of the first
  // section starts at y 0.
  bool titles = true;
  bool editable = false;
  bool refuseSelection = false;
  bool wrapText = false;
  TableViewCellAccessoryType accessory = TableViewCellAccessoryType::None;
  // Counts the calls to heightForRow, to show that estimated heights spare the table from asking
  // about every row up front.
  int heightCalls = 0;
  // Left empty, heightForRow falls back to the table's own row height, which may be the automatic
  // dimension.
  std::function<double(IndexPath)> height;
  // Entries stand in the order the callbacks came, so comparing the vector also checks that, say,
  // a deselection is reported before the selection that caused it.
  std::vector<std::string> log;

  // The texts are fixed here and travel with their rows. After row 2 of section 0 is deleted, the
  // row now at index 2 still reads "0-3", which tells a moved row from one that was only
  // renumbered.
  explicit Rows(std::vector<int> counts) {
    for (size_t s = 0; s < counts.size(); ++s) {
      items.emplace_back();
      for (int r = 0; r < counts[s]; ++r) items.back().push_back(std::to_string(s) + "-" + std::to_string(r));
    }
  }
  int numberOfSections(TableView*) override { return int(items.size()); }
  int numberOfRows(TableView*, int s) override { return int(items[size_t(s)].size()); }
  // Sets the text, line count and accessory on each call, whatever their values: a cell from the
  // pool still carries what its previous row gave it.
  std::shared_ptr<TableViewCell> cellForRow(TableView* t, IndexPath ip) override {
    auto cell = t->dequeueReusableCell("row", ip);
    cell->textLabel()->setText(items[size_t(ip.section)][size_t(ip.row)]);
    // A line count of 0 means no limit, so the label may wrap and make the row taller when heights
    // are automatic.
    cell->textLabel()->setNumberOfLines(wrapText ? 0 : 1);
    cell->setAccessoryType(accessory);
    return cell;
  }
  std::string titleForHeader(TableView*, int s) override { return titles ? "Section " + std::to_string(s) : ""; }
  // Returning the table's rowHeight passes the automatic dimension through as well, so a table set
  // to it still measures its cells although this delegate answers for heights.
  double heightForRow(TableView* t, IndexPath ip) override {
    ++heightCalls;
    return height ? height(ip) : t->rowHeight();
  }
  // An empty result refuses the selection; returning the path unchanged lets it go ahead.
  std::optional<IndexPath> willSelectRow(TableView*, IndexPath ip) override {
    if (refuseSelection) return std::nullopt;
    return ip;
  }
  void didSelectRow(TableView*, IndexPath ip) override { log.push_back("select " + toString(ip)); }
  void didDeselectRow(TableView*, IndexPath ip) override { log.push_back("deselect " + toString(ip)); }
  void accessoryButtonTapped(TableView*, IndexPath ip) override { log.push_back("accessory " + toString(ip)); }
  void scrollViewDidEndDecelerating(ScrollView*) override { log.push_back("didEndDecelerating"); }
  void scrollViewDidEndScrollingAnimation(ScrollView*) override { log.push_back("didEndScrollingAnimation"); }
  bool canEditRow(TableView*, IndexPath) override { return editable; }
  // The call is logged before the style is looked at. For a deletion the item goes first and the
  // table is told second, so that when deleteRows compares counts the data source already reports
  // the new one, 69 instead of 70.
  void commitEditingStyle(TableView* t, TableViewCellEditingStyle style, IndexPath ip) override {
    log.push_back("commit " + toString(ip));
    if (style != TableViewCellEditingStyle::Delete) return;
    auto& section = items[size_t(ip.section)];
    section.erase(section.begin() + ip.row);
    t->deleteRows({ip}, TableViewRowAnimation::Fade);
  }
};

class TableViewTest : public UiTest {
 protected:
  // The base class goes first because make adds the table to the window it sets up. The default
  // table has 200 rows in three sections, far more than fit on a screen.
  void SetUp() override {
    UiTest::SetUp();
    make(TableViewStyle::Plain, {70, 70, 60});
  }
  // Also called from within tests to swap in another table; the old one leaves the window first so
  // that it neither receives touches nor gets drawn. The Rows object is new too, with its switches
  // back at their defaults, so a test has to set them after this call. The closing layout puts the
  // first cells on screen before the test starts.
  void make(TableViewStyle style, std::vector<int> counts) {
    if (table_) table_->removeFromSuperview();
    rows_ = std::make_unique<Rows>(std::move(counts));
    table_ = kit::make<TableView>(Rect{0, 0, 375, 667}, style);
    created_ = 0;
    // The table calls this only when the pool has no cell to offer, so created_ counts cells made,
    // not cells shown.
    table_->registerClass([this](const std::string& id) {
      ++created_;
      return kit::make<TableViewCell>(TableViewCellStyle::Default, id);
    }, "row");
    table_->setDataSource(rows_.get());
    table_->setDelegate(rows_.get());
    window_->addSubview(table_);
    table_->layoutIfNeeded();
  }
  // Centre of the row in window coordinates, which is what touch and tapAt take. It is computed
  // from the row's rectangle and needs no cell, so for a row scrolled away the point lies off
  // screen.
  Point onScreen(IndexPath ip) { return table_->convertRectTo(table_->rectForRow(ip), nullptr).center(); }
  std::string textOf(IndexPath ip) {
    auto cell = table_->cellForRow(ip);
    return cell ? cell->textLabel()->text() : "<none>";
  }
  // Moves the finger in ten even steps over 0.2 seconds, then holds it still for 0.3 before
  // lifting, so the gesture ends without the speed of a flick. From x 287.5 to 127.5 each step is
  // 16 points to the left.
  void slowDrag(Point from, Point to) {
    touch(1, TouchPhase::Began, from);
    for (int i = 1; i <= 10; ++i) {
      clock_->advance(0.02);
      touch(1, TouchPhase::Moved, {from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10});
    }
    clock_->advance(0.3);
    touch(1, TouchPhase::Ended, to);
    RunLoop::main().drain();
  }

  std::unique_ptr<Rows> rows_;
  std::shared_ptr<TableView> table_;
  int created_ = 0;
};

TEST_F(TableViewTest, OnlyVisibleRowsHaveCellsAndScrollingReusesThem) {
  // A 28-point header and 44-point rows: rows 0 to 14 of the first section fill 667 points.
  auto visible = table_->indexPathsForVisibleRows();
  // Row 14 starts at 28 + 14 × 44 = 644 and is cut off by the bottom edge at 667; row 15 would
  // start at 688.
  ASSERT_EQ(visible.size(), 15u);
  EXPECT_EQ(visible.front(), (IndexPath{0, 0}));
  EXPECT_EQ(visible.back(), (IndexPath{0, 14}));
  EXPECT_EQ(created_, 15);
  EXPECT_EQ(table_->contentSize().height, 3 * 28 + 200 * 44);

  // The content is 8884 points high, so the largest offset is 8884 - 667 = 8217. Steps of 37 are
  // shorter than a row and don't divide into it, so rows enter and leave at many different partial
  // positions.
  double max = table_->maximumContentOffset().y;
  for (double y = 0; y <= max; y += 37) {
    table_->setContentOffset({0, y});
    auto expected = table_->indexPathsForRows(table_->bounds());
    ASSERT_EQ(table_->indexPathsForVisibleRows(), expected) << y;
    for (auto& ip : expected) ASSERT_EQ(textOf(ip), rows_->items[size_t(ip.section)][size_t(ip.row)]) << y;
  }
  EXPECT_LE(created_, 17);  // one screenful and a row or two in the pool
  // A row that is scrolled out has no cell to return, even though its data and rectangle still
  // exist.
  EXPECT_EQ(table_->cellForRow({0, 0}), nullptr);

  // Real flicks back up end their deceleration and leave the cells in step with the offset.
  rows_->log.clear();
  // Five seconds let each deceleration finish before the next drag, so each of the four flicks
  // reports its own end.
  for (int i = 0; i < 4; ++i) {
    dragFrom({200, 200}, {200, 600});
    advance(5);
  }
  EXPECT_EQ(std::count(rows_->log.begin(), rows_->log.end(), "didEndDecelerating"), 4);
  EXPECT_EQ(table_->indexPathsForVisibleRows(), table_->indexPathsForRows(table_->bounds()));
  EXPECT_LE(created_, 17);
  EXPECT_EQ(rows_->log.size(), 4u);  // no row was selected by the drags
}

TEST_F(TableViewTest, PlainSectionHeadersFloatAtTheTopOfTheirSection) {
  Rect s1 = table_->rectForSection(1);
  // Section 1 starts at 28 + 70 × 44 = 3108, so this offset puts the top edge at 3408, well inside
  // its rows. Header frames are in content coordinates, which is why a pinned header's y equals
  // the offset.
  table_->setContentOffset({0, s1.y() + 300});
  auto* h1 = dynamic_cast<TableViewHeaderFooterView*>(table_->headerViewForSection(1));
  ASSERT_NE(h1, nullptr);
  EXPECT_EQ(h1->textLabel()->text(), "Section 1");
  EXPECT_EQ(h1->frame(), (Rect{0, s1.y() + 300, 375, 28}));  // pinned at the top edge
  EXPECT_EQ(table_->headerViewForSection(0), nullptr);
  // Above every row on screen.
  auto& subs = table_->subviews();
  // Later subviews are drawn over earlier ones, so a cell found after the header in this list
  // would cover it.
  size_t headerIndex = size_t(std::find_if(subs.begin(), subs.end(), [&](auto& v) { return v.get() == h1; }) - subs.begin());
  for (size_t i = headerIndex + 1; i < subs.size(); ++i) EXPECT_EQ(dynamic_cast<TableViewCell*>(subs[i].get()), nullptr);

  // The next section's header pushes the previous one out.
  table_->setContentOffset({0, s1.y() - 10});
  View* h0 = table_->headerViewForSection(0);
  ASSERT_NE(h0, nullptr);
  // With the top edge at 3098 only 10 points of section 0 remain. Its header is 28 high and may
  // not leave its section, so it sits at 3080 with 18 points cut off above the edge.
  EXPECT_EQ(h0->frame().maxY(), s1.y());
  EXPECT_EQ(table_->headerViewForSection(1)->frame().y(), s1.y());

  // Under a navigation bar the headers stop below the inset.
  table_->setContentInset({64, 0, 0, 0});
  table_->setContentOffset({0, s1.y() + 300});
  EXPECT_EQ(table_->headerViewForSection(1)->frame().y(), s1.y() + 364);
}

TEST_F(TableViewTest, TapHighlightsOnTouchAndSelectsOnLiftButADragDoesNot) {
  Point p = onScreen({0, 2});
  touch(1, TouchPhase::Began, p);
  EXPECT_TRUE(table_->cellForRow({0, 2})->isHighlighted());
  EXPECT_TRUE(rows_->log.empty());
  // Began and Ended at the same point make a tap. The log was still empty after Began, so the
  // selection is reported by the lift.
  touch(1, TouchPhase::Ended, p);
  EXPECT_EQ(rows_->log, (std::vector<std::string>{"select [0, 2]"}));
  auto cell = table_->cellForRow({0, 2});
  EXPECT_TRUE(cell->isSelected());
  EXPECT_FALSE(cell->isHighlighted());
  EXPECT_EQ(cell->selectedBackgroundView()->backgroundColor(), TableViewCell::defaultSelectedBackgroundColor());
  EXPECT_EQ(table_->indexPathForSelectedRow(), (IndexPath{0, 2}));

  tapAt(onScreen({0, 4}));
  EXPECT_EQ(rows_->log, (std::vector<std::string>{"select [0, 2]", "deselect [0, 2]", "select [0, 4]"}));
  EXPECT_FALSE(table_->cellForRow({0, 2})->isSelected());

  rows_->log.clear();
  // The touch starts on a row, which could highlight it, but turns into a scroll; the checks below
  // want that highlight gone and no selection logged.
  dragFrom(onScreen({0, 6}), {200, 100});
  advance(5);
  EXPECT_EQ(rows_->log, (std::vector<std::string>{"didEndDecelerating"}));
  for (auto& c : table_->visibleCells()) EXPECT_FALSE(c->isHighlighted());

  // A tap that stops a deceleration only stops it.
  table_->setContentOffset({0, 0});
  rows_->log.clear();
  dragFrom({200, 500}, {200, 300});
  // A tenth of a second after the lift the table must still be moving, otherwise the next tap
  // would be an ordinary one and select a row.
  advance(0.1);
  ASSERT_TRUE(table_->isDecelerating());
  tapAt({200, 300});
  EXPECT_FALSE(table_->isDecelerating());
  EXPECT_EQ(rows_->log, (std::vector<std::string>{}));

  // The delegate may refuse.
  rows_->refuseSelection = true;
  // The table is at rest now, so this tap does reach a row, and only the delegate's refusal
  // explains an empty log.
  tapAt({200, 300});
  EXPECT_TRUE(rows_->log.empty());
}

// With multiple selection a second tap on a selected row deselects it, and tapping another row
// leaves the first one selected.
TEST_F(TableViewTest, MultipleSelectionTogglesRows) {
  table_->setAllowsMultipleSelection(true);
  tapAt(onScreen({0, 1}));
  tapAt(onScreen({0, 3}));
  tapAt(onScreen({0, 1}));
  EXPECT_EQ(rows_->log, (std::vector<std::string>{"select [0, 1]", "select [0, 3]", "deselect [0, 1]"}));
  EXPECT_EQ(table_->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 3}}));
  // Programmatic selection tells nobody and survives scrolling the row away and back.
  table_->selectRow(IndexPath{0, 5}, false, TableViewScrollPosition::None);
  // At offset 2000 the first visible row is around 44, so row 5 has lost its cell. The selection
  // has to be kept by the table and applied again when a cell is given to the row.
  table_->setContentOffset({0, 2000});
  table_->setContentOffset({0, 0});
  EXPECT_TRUE(table_->cellForRow({0, 5})->isSelected());
  EXPECT_EQ(rows_->log.size(), 3u);
  // Turning selection off also drops what was selected, again without telling the delegate: the
  // log stays at three entries.
  table_->setAllowsSelection(false);
  EXPECT_TRUE(table_->indexPathsForSelectedRows().empty());
  tapAt(onScreen({0, 2}));
  EXPECT_EQ(rows_->log.size(), 3u);
}

TEST_F(TableViewTest, DetailButtonTapsReportTheAccessoryNotASelection) {
  rows_->accessory = TableViewCellAccessoryType::DetailButton;
  // The accessory is given to a cell in cellForRow, so cells already on screen show the new type
  // only after a reload and a layout.
  table_->reloadData();
  table_->layoutIfNeeded();
  auto cell = table_->cellForRow({0, 3});
  // The round button sits 15 points from the right edge, centred on the row.
  Point button = cell->convertPointTo(Point{375 - 15 - 11, 22}, nullptr);
  tapAt(button);
  EXPECT_EQ(rows_->log, (std::vector<std::string>{"accessory [0, 3]"}));
  // The content view must give up at least the button's 22 points and its 15-point margin, leaving
  // less than 338 for the row's content.
  EXPECT_LT(cell->contentView()->frame().width(), 375 - 22 - 15);
  // At x 87.5 the tap is far from the button at 349, so it counts as a tap on the row itself.
  tapAt(onScreen({0, 3}) - Point{100, 0});
  EXPECT_EQ(rows_->log.back(), "select [0, 3]");
}

TEST_F(TableViewTest, EditingShowsDeleteControlsOrSelectionCircles) {
  rows_->editable = true;
  table_->setEditing(true, false);
  auto cell = table_->cellForRow({0, 1});
  EXPECT_TRUE(cell->isEditing());
  EXPECT_EQ(cell->contentView()->frame().x(), 38);  // room for the red button
  tapAt(onScreen({0, 1}));
  EXPECT_TRUE(rows_->log.empty());  // rows do not select while editing by default
  // The red button brings out the delete button; its tap commits.
  tapAt(cell->convertPointTo(Point{19, 22}, nullptr));
  // Half a second lets the delete button finish sliding in, because the next tap is aimed at where
  // its bounds are then.
  advance(0.5);
  ASSERT_TRUE(cell->showingDeleteConfirmation());
  tapAt(cell->deleteButton()->convertRectTo(cell->deleteButton()->bounds(), nullptr).center());
  EXPECT_EQ(rows_->log, (std::vector<std::string>{"commit [0, 1]"}));
  advance(0.5);

  // Tables that select several rows while editing show circles and toggle rows.
  table_->setEditing(false, false);
  table_->setAllowsMultipleSelectionDuringEditing(true);
  table_->setEditing(true, false);
  rows_->log.clear();
  tapAt(onScreen({0, 2}));
  tapAt(onScreen({0, 4}));
  tapAt(cell->convertPointTo(Point{19, 22}, nullptr));  // the circle of row 1 lets the tap through
  // The rows come back in index order, not in the order of the taps, which was 2, 4, 1.
  EXPECT_EQ(table_->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 1}, {0, 2}, {0, 4}}));
  // Leaving editing mode clears the rows selected in it.
  table_->setEditing(false, false);
  EXPECT_TRUE(table_->indexPathsForSelectedRows().empty());
}

TEST_F(TableViewTest, ScrollToRowPlacesTheRowAsAsked) {
  // Section 1 starts at 28 + 70 × 44 = 3108; its row 10 at 3108 + 28 + 440 = 3576.
  double max = table_->maximumContentOffset().y;
  // One scroll request: the offset before it and the offset it must lead to. For row {1, 10}, Top
  // gives 3548, Middle 3598 - 333.5 = 3264.5 and Bottom 3620 - 667 = 2953. From 3560 the row lies
  // only 16 points below the top edge, under the 28-point header, so even None has to move. The
  // last two cases would land at -595 and 8812 and are held to 0 and 8217.
  struct Case {
    IndexPath row;
    TableViewScrollPosition position;
    double from;
    double expected;
  } cases[] = {
      {{1, 10}, TableViewScrollPosition::Top, 0, 3576 - 28},  // just below the floating header
      {{1, 10}, TableViewScrollPosition::Middle, 0, 3576 + 22 - 333.5},
      {{1, 10}, TableViewScrollPosition::Bottom, 0, 3576 + 44 - 667},
      {{1, 10}, TableViewScrollPosition::None, 0, 3576 + 44 - 667},  // below: the least move
      {{1, 10}, TableViewScrollPosition::None, 3560, 3576 - 28},     // under the header: to the top
      {{1, 10}, TableViewScrollPosition::None, 3300, 3300},          // already in view
      {{0, 0}, TableViewScrollPosition::Bottom, 500, 0},             // limited to the content
      {{2, 59}, TableViewScrollPosition::Top, 0, max},
  };
  // Each case sets its starting offset itself, so none depends on where the one before it ended.
  for (const Case& c : cases) {
    table_->setContentOffset({0, c.from});
    table_->scrollToRow(c.row, c.position, false);
    EXPECT_EQ(table_->contentOffset().y, c.expected) << toString(c.row) << " " << int(c.position) << " from " << c.from;
  }
  table_->setContentOffset({0, 0});
  rows_->log.clear();
  table_->scrollToRow({1, 10}, TableViewScrollPosition::Top, true);
  advance(0.5);
  EXPECT_EQ(table_->contentOffset().y, 3576 - 28);
  // The animated scroll reports one end of animation and no end of deceleration, which belongs to
  // flicks.
  EXPECT_EQ(rows_->log, (std::vector<std::string>{"didEndScrollingAnimation"}));
  EXPECT_NE(table_->cellForRow({1, 10}), nullptr);
}

TEST_F(TableViewTest, EstimatedHeightsAreMeasuredAsRowsComeOnScreen) {
  // Heights repeat as 30, 50, 70 by row, averaging the estimate of 50 but differing from it on two
  // rows out of three.
  rows_->height = [](IndexPath ip) { return 30.0 + (ip.row % 3) * 20; };
  rows_->titles = false;
  // The fixture's own layout has already asked for heights; only the calls made with an estimate
  // in place should count.
  rows_->heightCalls = 0;
  table_->setEstimatedRowHeight(50);
  table_->layoutIfNeeded();
  EXPECT_LT(rows_->heightCalls, 30);  // not every one of the 200 rows
  EXPECT_EQ(table_->rectForRow({0, 1}), (Rect{0, 30, 375, 50}));  // measured
  // Measured, this row would be 30 high, so 50 proves that it has not been asked about yet.
  EXPECT_EQ(table_->rectForRow({1, 0}).height(), 50);                 // still the estimate
  // The true total: 70 rows give 23 × 150 + 30 = 3480 and 60 rows give 3000, so 9960 in all,
  // against 10000 if each row were taken at the estimate.
  double exact = 0;
  for (int s = 0; s < 3; ++s)
    for (int r = 0; r < int(rows_->items[size_t(s)].size()); ++r) exact += 30 + (r % 3) * 20;
  EXPECT_NE(table_->contentSize().height, exact);
  // Scrolling through measures the rest; the content ends up exact.
  for (int guard = 0; guard < 200 && table_->contentOffset().y < table_->maximumContentOffset().y; ++guard)
    table_->setContentOffset({0, std::min(table_->contentOffset().y + 300, table_->maximumContentOffset().y)});
  // The 300-point steps are shorter than the screen, so no row is passed over unmeasured. The
  // largest offset is read afresh on each pass because it shifts as heights become known, and the
  // guard ends the loop if the bottom is never reached.
  EXPECT_EQ(table_->contentSize().height, exact);
  EXPECT_EQ(table_->indexPathsForVisibleRows().back(), (IndexPath{2, 59}));

  // Automatic heights measure the cell: wrapped text makes a taller row.
  make(TableViewStyle::Plain, {20});
  rows_->wrapText = true;
  // Three unbroken 40-letter words leave spaces as the natural places to wrap, so the label needs
  // several lines.
  rows_->items[0][1] = std::string(40, 'x') + " " + std::string(40, 'y') + " " + std::string(40, 'z');
  table_->setRowHeight(kTableViewAutomaticDimension);
  table_->setEstimatedRowHeight(44);
  table_->layoutIfNeeded();
  EXPECT_EQ(table_->rectForRow({0, 0}).height(), 44);
  EXPECT_GT(table_->rectForRow({0, 1}).height(), 60);
  // The cell after a measured row has to start where that row now ends, not where the estimate
  // would have put it.
  EXPECT_EQ(table_->cellForRow({0, 2})->frame().y(), table_->rectForRow({0, 1}).maxY());
}

TEST_F(TableViewTest, SwipeLeftShowsTheDeleteButtonAndItsTapCommits) {
  rows_->editable = true;
  // The finger travels 160 points to the left along the row's centre line, so the gesture can't be
  // taken for a vertical scroll.
  slowDrag(onScreen({0, 2}) + Point{100, 0}, onScreen({0, 2}) + Point{-60, 0});
  auto cell = table_->cellForRow({0, 2});
  ASSERT_TRUE(cell->showingDeleteConfirmation());
  Button* del = cell->deleteButton();
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(del->currentTitle(), "删除");
  advance(0.5);
  // The content slides left by exactly the width of the button it uncovers.
  EXPECT_EQ(cell->contentView()->frame().x(), -del->frame().width());
  EXPECT_TRUE(rows_->log.empty());  // the swipe selected nothing

  // A tap elsewhere puts the button away and selects nothing either.
  tapAt(onScreen({0, 6}));
  advance(0.5);
  EXPECT_FALSE(cell->showingDeleteConfirmation());
  EXPECT_TRUE(rows_->log.empty());

  slowDrag(onScreen({0, 2}) + Point{100, 0}, onScreen({0, 2}) + Point{-60, 0});
  advance(0.5);
  tapAt(del->convertRectTo(del->bounds(), nullptr).center());
  EXPECT_EQ(rows_->log, (std::vector<std::string>{"commit [0, 2]"}));
  advance(0.5);
  EXPECT_EQ(table_->numberOfRows(0), 69);
  // The original row 3 has moved up into the gap, at 28 + 2 × 44 = 116.
  EXPECT_EQ(textOf({0, 2}), "0-3");
  EXPECT_EQ(table_->cellForRow({0, 2})->frame().y(), 28 + 2 * 44);

  // Rows that may not be edited do not swipe.
  rows_->editable = false;
  // The same gesture as before, so only the delegate's answer in canEditRow can keep the button
  // away.
  slowDrag(onScreen({0, 4}) + Point{100, 0}, onScreen({0, 4}) + Point{-60, 0});
  EXPECT_FALSE(table_->cellForRow({0, 4})->showingDeleteConfirmation());
}

TEST_F(TableViewTest, BatchUpdatesKeepCellsSelectionAndOrder) {
  table_->selectRow(IndexPath{0, 5}, false, TableViewScrollPosition::None);
  auto cell4 = table_->cellForRow({0, 4});
  // A reference into the data source's own storage, so each edit below is at once what the table
  // will be told when it asks.
  auto& items = rows_->items[0];
  // Until endUpdates the calls are collected as one change: deletions use the numbering from
  // before the batch, insertions the one after it. The data source has to match by the end, here
  // 70 - 1 + 2 = 71 rows.
  table_->beginUpdates();
  items.erase(items.begin() + 3);
  table_->deleteRows({{0, 3}}, TableViewRowAnimation::Fade);
  items.insert(items.begin(), {"new-a", "new-b"});
  table_->insertRows({{0, 0}, {0, 1}}, TableViewRowAnimation::Fade);
  table_->endUpdates();
  // Old row 4: one deleted above it, two inserted above it.
  EXPECT_EQ(table_->cellForRow({0, 5}), cell4);
  // The selected row follows the same arithmetic: 5 becomes 4 after the deletion and 6 after the
  // two insertions.
  EXPECT_EQ(table_->indexPathForSelectedRow(), (IndexPath{0, 6}));
  EXPECT_EQ(textOf({0, 0}), "new-a");
  advance(0.5);
  // Once the fades and moves are over, each cell must rest exactly on its row's rectangle.
  for (auto& ip : table_->indexPathsForVisibleRows())
    EXPECT_EQ(table_->cellForRow(ip)->frame(), table_->rectForRow(ip)) << toString(ip);
  EXPECT_EQ(table_->cellForRow({0, 5})->alpha(), 1);

  // Counts that do not add up fall back to a full reload.
  table_->insertRows({{0, 0}}, TableViewRowAnimation::None);
  // The insertion was announced without adding an item, so the table would expect 72 rows where
  // the data source has 71; after the reload it holds the data source's count.
  EXPECT_EQ(table_->numberOfRows(0), int(items.size()));
  EXPECT_EQ(textOf({0, 0}), "new-a");

  // Reloading a row gives it a fresh cell from the data source.
  items[1] = "changed";
  // Editing the item alone changes nothing on screen; this makes the table ask cellForRow again
  // for that one row.
  table_->reloadRows({{0, 1}}, TableViewRowAnimation::None);
  EXPECT_EQ(textOf({0, 1}), "changed");
}

TEST_F(TableViewTest, GroupedStyleSpacingAndSeparatorsAsDrawn) {
  make(TableViewStyle::Grouped, {2, 3});
  rows_->titles = false;
  table_->reloadData();
  table_->layoutIfNeeded();
  EXPECT_EQ(table_->backgroundColor(), TableView::groupedBackgroundColor());
  EXPECT_EQ(table_->rectForHeaderInSection(0).height(), 35);
  EXPECT_EQ(table_->rectForFooterInSection(0).height(), 10);
  // First header 35, two rows 88, first footer 10, second header 35: the row starts at 168.
  EXPECT_EQ(table_->rectForRow({1, 0}).y(), 35 + 88 + 10 + 35);

  // Draws the window at two pixels per point, so pixel positions below are points times two: x 200
  // is 100 points in, and x 10 is 5 points in, inside the 15-point separator inset. The layout
  // comes first because a table that was just changed may not have placed its cells yet.
  auto render = [&] {
    auto ctx = GraphicsContext::bitmap({375, 667}, 2);
    window_->layoutIfNeeded();
    window_->drawHierarchy(*ctx);
    return ctx->makeImage();
  };
  Color separator = TableView::defaultSeparatorColor();
  // Compares color channels with a small tolerance for rounding in the bitmap; alpha is left out.
  auto near = [](Color a, Color b) {
    return std::abs(a.r - b.r) < 0.02 && std::abs(a.g - b.g) < 0.02 && std::abs(a.b - b.b) < 0.02;
  };
  auto image = render();
  // Between the two rows of the first section: inset by 15 points.
  int between = int((35 + 44) * 2) - 1;
  EXPECT_TRUE(near(image->pixel(200, between), separator));
  EXPECT_TRUE(near(image->pixel(10, between), Color::whiteColor()));
  // Above the first row and below the last one: the full width.
  EXPECT_TRUE(near(image->pixel(10, 35 * 2), separator));
  // This is the last pixel line of the second row. At x 10 an inset separator would leave the
  // background showing, so a match means that it runs to the edge.
  EXPECT_TRUE(near(image->pixel(10, (35 + 88) * 2 - 1), separator));

  // A plain table draws separators of empty rows below its content until it has a footer view.
  make(TableViewStyle::Plain, {3});
  rows_->titles = false;
  table_->reloadData();
  image = render();
  // The bottom pixel line of a fourth row slot, 351, while the three real rows end at pixel 264.
  int emptyRow = (4 * 44) * 2 - 1;
  EXPECT_TRUE(near(image->pixel(200, emptyRow), separator));
  // An empty view of no size is enough: having a footer view at all is what ends the empty rows.
  table_->setTableFooterView(kit::make<View>());
  image = render();
  EXPECT_TRUE(near(image->pixel(200, emptyRow), Color::whiteColor()));
}

TEST_F(TableViewTest, ReloadReturnsCellsToThePoolAndForgetsSelection) {
  struct Ends : Rows {
    using Rows::Rows;
    // Counts the cells reported as gone from the screen, while the rest of the data source and
    // delegate behaves as in Rows.
    int ended = 0;
    void didEndDisplayingCell(TableView*, TableViewCell*, IndexPath) override { ++ended; }
  };
  auto ends = std::make_unique<Ends>(std::vector<int>{30});
  table_->setDataSource(ends.get());
  table_->setDelegate(ends.get());
  table_->layoutIfNeeded();
  int shown = int(table_->visibleCells().size());
  table_->selectRow(IndexPath{0, 1}, false, TableViewScrollPosition::None);
  int before = created_;
  // Switching the data source and the first layout may already have retired cells, so the count
  // starts again just before the reload.
  ends->ended = 0;
  table_->reloadData();
  // Checked before the next layout: the reload itself has to report each visible cell as ended.
  EXPECT_EQ(ends->ended, shown);
  EXPECT_FALSE(table_->indexPathForSelectedRow());
  table_->layoutIfNeeded();
  EXPECT_EQ(created_, before);  // all from the pool
  // The cell may be the one that was selected before, so the selected state must not survive the
  // trip through the pool.
  EXPECT_FALSE(table_->cellForRow({0, 1})->isSelected());

  // An identifier nobody registered still yields a cell (and an error in the log).
  EXPECT_NE(table_->dequeueReusableCell("unknown", IndexPath{0, 0}), nullptr);
  // Without an index path the caller is expected to handle an empty pool, so null is the answer
  // here.
  EXPECT_EQ(table_->dequeueReusableCell("unknown"), nullptr);
}

// --- Self-sizing rows, headers and footers ---

// The lines logged while it lives.
struct LogLines {
  std::vector<std::string> lines;
  LogLines() {
    // Lines are kept whatever their level, so a test that expects an empty list fails on a mere
    // warning too.
    setLogSink([this](LogLevel, const std::string& line) { lines.push_back(line); });
  }
  // The sink holds a pointer to this object, so it has to be taken out before the lines are
  // destroyed.
  ~LogLines() { setLogSink(nullptr); }
};

void pin(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  LayoutConstraint::activateConstraints(constraints);
}

// A 60 x 60 thumbnail 10 from the top of the row, the row at least 10 below it, and a title
// beside it.
class ThumbnailCell : public TableViewCell {
 public:
  explicit ThumbnailCell(const std::string& id) : TableViewCell(TableViewCellStyle::Default, id) {
    View* content = contentView();
    thumb = test::constrained(*content, make<ImageView>());
    title = test::constrained(*content, make<Label>());
    // The vertical chain 10 + 60 + 10 gives a fitting height of 80. The bottom is an inequality so
    // that a taller content view doesn't conflict with the fixed thumbnail. Trailing constants are
    // negative because they point inwards, and the title has no bottom constraint, so it doesn't
    // affect the height.
    pin({thumb->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor(), 15),
         thumb->topAnchor().constraintEqualToAnchor(content->topAnchor(), 10),
         thumb->widthAnchor().constraintEqualToConstant(60),
         thumb->heightAnchor().constraintEqualToConstant(60),
         content->bottomAnchor().constraintGreaterThanOrEqualToAnchor(thumb->bottomAnchor(), 10),
         title->leadingAnchor().constraintEqualToAnchor(thumb->trailingAnchor(), 10),
         title->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor(), -15),
         title->topAnchor().constraintEqualToAnchor(thumb->topAnchor())});
  }
  std::shared_ptr<ImageView> thumb;
  std::shared_ptr<Label> title;
};

struct Thumbnails : Object, TableViewDataSource {
  int rows = 100;
  int numberOfRows(TableView*, int) override { return rows; }
  // The typed dequeue returns a ThumbnailCell, so the title is reachable without a cast; it is the
  // only thing that differs between rows.
  std::shared_ptr<TableViewCell> cellForRow(TableView* table, IndexPath ip) override {
    auto cell = table->dequeueReusableCell<ThumbnailCell>("thumb", ip);
    cell->title->setText("视频 " + std::to_string(ip.row));
    return cell;
  }
};

TEST_F(TableViewTest, SelfSizingRowsAreMeasuredWithTheirSeparatorAndKeepTheirConstraints) {
  table_->removeFromSuperview();
  // Installed before the table exists, so that anything logged from registration to the last
  // scroll step is caught.
  LogLines log;
  Thumbnails source;
  auto table = kit::make<TableView>(Rect{0, 0, 375, 667});
  table->registerClass<ThumbnailCell>("thumb");
  table->setRowHeight(kTableViewAutomaticDimension);
  table->setEstimatedRowHeight(44);
  table->setDataSource(&source);
  window_->addSubview(table);
  table->layoutIfNeeded();
  // The expected height below includes a separator line, which only holds if the style draws one.
  ASSERT_NE(table->separatorStyle(), TableViewCellSeparatorStyle::None);

  // Every row, from a new cell or a reused one: the content's 80 points and the separator.
  const double row = 80 + hairlineWidth();
  std::set<TableViewCell*> cells;
  // The largest offset is read again on each step, since rows estimated at 44 turn out to be over
  // 80 high and the content keeps growing. The loop ends only when the offset reaches the limit as
  // it stands by then.
  for (double y = 0;; y = std::min(y + 250, table->maximumContentOffset().y)) {
    table->setContentOffset({0, y});
    table->layoutIfNeeded();
    for (auto& cell : table->visibleCells()) {
      auto* thumbnail = static_cast<ThumbnailCell*>(cell.get());
      cells.insert(thumbnail);
      SCOPED_TRACE(thumbnail->title->text());
      EXPECT_EQ(thumbnail->frame().height(), row);
      EXPECT_EQ(thumbnail->contentView()->frame().height(), 80);
      EXPECT_EQ(thumbnail->thumb->frame(), (Rect{15, 10, 60, 60}));
    }
    if (y >= table->maximumContentOffset().y) break;
  }
  // The 250-point steps have brought each row on screen by now, so no height is still an estimate.
  for (int r = 0; r < source.rows; ++r) EXPECT_EQ(table->rectForRow({0, r}).height(), row) << r;
  EXPECT_EQ(table->contentSize().height, source.rows * row);
  EXPECT_LT(cells.size(), 20u);  // the rest were reused
  EXPECT_EQ(log.lines, std::vector<std::string>{});
}

TEST_F(TableViewTest, MeasuringACellLeavesItAlone) {
  // A cell by constraints: its content's fitting height, the cell as it was.
  auto thumbnail = kit::make<ThumbnailCell>("thumb");
  Rect before = thumbnail->frame();
  // The height of 0 in the request isn't a limit; the constraints decide at width 375. No
  // separator is added here, unlike the row heights in the test above.
  EXPECT_EQ(thumbnail->sizeThatFits({375, 0}), (Size{375, 80}));
  EXPECT_EQ(thumbnail->frame(), before);

  // A cell placed by hand, without constraints or its own sizeThatFits: its own height, not
  // a guess from where its subviews end.
  struct Placed : TableViewCell {
    // The subview ends at y 150, far below the cell's own 52 points, so a height guessed from
    // subviews would show up at once.
    Placed() {
      setFrame({0, 0, 320, 52});
      contentView()->addSubview(kit::make<View>(Rect{10, 100, 50, 50}));
    }
  };
  struct PlacedRows : Object, TableViewDataSource {
    int numberOfRows(TableView*, int) override { return 5; }
    std::shared_ptr<TableViewCell> cellForRow(TableView* t, IndexPath ip) override {
      return t->dequeueReusableCell<Placed>("placed", ip);
    }
  } placedRows;
  auto placed = kit::make<Placed>();
  EXPECT_EQ(placed->sizeThatFits({375, 0}), (Size{375, 52}));
  table_->registerClass<Placed>("placed");
  table_->setDataSource(&placedRows);
  // The fixture's Rows object is still the delegate; its heightForRow hands this automatic value
  // back, so the table goes on to measure the cells.
  table_->setRowHeight(kTableViewAutomaticDimension);
  table_->layoutIfNeeded();
  for (int r = 0; r < 5; ++r) EXPECT_EQ(table_->rectForRow({0, r}).height(), 52) << r;
}

// A section header or footer whose wrapping note is pinned to its content view.
class NoteView : public TableViewHeaderFooterView {
 public:
  // Shared by all instances, so a test that reads it has to reset it first.
  static inline int made = 0;
  explicit NoteView(const std::string& id) : TableViewHeaderFooterView(id) {
    ++made;
    View* content = contentView();
    note = test::constrained(*content, make<Label>());
    note->setNumberOfLines(0);
    // The note is tied to all four sides, so the view's height is the wrapped text's height plus
    // 16, and the text gets the width less 30, which is 345 in a 375-point table.
    pin({note->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor(), 15),
         note->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor(), -15),
         note->topAnchor().constraintEqualToAnchor(content->topAnchor(), 8),
         content->bottomAnchor().constraintEqualToAnchor(note->bottomAnchor(), 8)});
  }
  std::shared_ptr<Label> note;
};

struct NotedSections : Rows {
  using Rows::Rows;
  static std::string text(const char* what, int s) {
    std::string t = std::string(what) + " " + std::to_string(s);
    // Every third one runs over several lines.
    return s % 3 ? t
                 : t + "：" + std::string(30, 'w') + " 这一段说明文字比较长，需要换行显示在几行里";
  }
  // Headers and footers use one identifier, so a view may come back from the other role; its text
  // is therefore set on each call.
  std::shared_ptr<View> viewForHeader(TableView* t, int s) override {
    auto view = t->dequeueReusableHeaderFooterView<NoteView>("note");
    view->note->setText(text("Header", s));
    return view;
  }
  std::shared_ptr<View> viewForFooter(TableView* t, int s) override {
    auto view = t->dequeueReusableHeaderFooterView<NoteView>("note");
    view->note->setText(text("Footer", s));
    return view;
  }
};

TEST_F(TableViewTest, RegisteredHeaderAndFooterViewsAreReusedAndSizedByTheirConstraints) {
  auto sections = std::make_unique<NotedSections>(std::vector<int>(40, 4));
  sections->titles = false;
  table_->registerHeaderFooterClass<NoteView>("note");
  NoteView::made = 0;
  LogLines log;
  table_->setDataSource(sections.get());
  table_->setDelegate(sections.get());
  driver().pump();
  // Works out the height independently: a loose label measured at 345 points, plus the 8 points
  // above and below it.
  auto expected = [](const std::string& text) {
    auto label = kit::make<Label>();
    label->setNumberOfLines(0);
    label->setText(text);
    return label->sizeThatFits({345, 0}).height + 16;
  };
  // Makes sure that the long note really wraps to more height than the short one; if both were
  // equal, the checks below could pass on a single fixed height.
  EXPECT_GT(expected(NotedSections::text("Header", 0)), expected(NotedSections::text("Header", 1)));
  for (int s = 0; s < 40; ++s) {
    // All 40 sections are checked although few are on screen, so heights must be right for
    // sections whose views are not showing.
    EXPECT_EQ(table_->rectForHeaderInSection(s).height(),
              expected(NotedSections::text("Header", s)))
        << s;
    EXPECT_EQ(table_->rectForFooterInSection(s).height(),
              expected(NotedSections::text("Footer", s)))
        << s;
  }

  // Scrolled through, the sections on screen show their own notes at their size, on a few
  // views that go round.
  for (int s : {0, 7, 21, 39}) {
    // Sections 0, 21 and 39 have long notes and 7 a short one, so reused views have to both grow
    // and shrink.
    table_->scrollToRow({s, 0}, TableViewScrollPosition::Top, false);
    driver().pump();
    auto* header = dynamic_cast<NoteView*>(table_->headerViewForSection(s));
    ASSERT_NE(header, nullptr) << s;
    EXPECT_TRUE(driver().isVisible(header->note.get())) << s;
    EXPECT_EQ(header->note->text(), NotedSections::text("Header", s));
    EXPECT_EQ(header->frame().height(), expected(header->note->text()));
    EXPECT_EQ(header->note->frame(), (Rect{15, 8, 345, header->frame().height() - 16}));
  }
  // Forty headers and forty footers would need 80 views without reuse.
  EXPECT_LE(NoteView::made, 12);
  EXPECT_EQ(log.lines, std::vector<std::string>{});
}

TEST_F(TableViewTest, AConstraintSizedTableHeaderViewFitsTheWidthAndTheRowsFollowIt) {
  rows_->titles = false;
  table_->reloadData();
  auto header = kit::make<View>();
  auto note = test::constrained(*header, kit::make<Label>());
  note->setNumberOfLines(0);
  note->setText("本周精选：" + std::string(60, 'v') + " 深海、雪山和太空，三段全景视频带你出发");
  // As with the section notes, the text is tied to all four sides, so the header's height is the
  // text's height at the current width plus 24.
  pin({note->leadingAnchor().constraintEqualToAnchor(header->leadingAnchor(), 15),
       note->trailingAnchor().constraintEqualToAnchor(header->trailingAnchor(), -15),
       note->topAnchor().constraintEqualToAnchor(header->topAnchor(), 12),
       header->bottomAnchor().constraintEqualToAnchor(note->bottomAnchor(), 12)});
  table_->setTableHeaderView(header);
  driver().pump();

  // At the table's width, and again when it changes.
  for (double width : {375.0, 200.0, 375.0}) {
    SCOPED_TRACE(width);
    // Going to 200 makes the text wrap into more lines, and going back to 375 shows that the
    // header shrinks again instead of keeping its largest height.
    table_->setFrame({0, 0, width, 667});
    driver().pump();
    double text = note->sizeThatFits({width - 30, 0}).height;
    EXPECT_EQ(header->frame(), (Rect{0, 0, width, text + 24}));
    EXPECT_EQ(note->frame(), (Rect{15, 12, width - 30, text}));
    EXPECT_EQ(table_->rectForRow({0, 0}).y(), header->frame().maxY());
    auto shownNote = driver().visibleRect(note.get());
    auto firstRow = driver().visibleRect(table_->cellForRow({0, 0}).get());
    ASSERT_TRUE(shownNote && firstRow);
    // Compares what can be seen rather than the frames: the first row begins right after the
    // header's 12 points of bottom padding.
    EXPECT_EQ(firstRow->minY(), shownNote->maxY() + 12);
  }
}

TEST_F(TableViewTest, TypedRegistrationHandsOutTheRegisteredClass) {
  struct Bare : TableViewCell {};  // made without arguments, then given the identifier
  table_->registerClass<ThumbnailCell>("thumb");
  table_->registerClass<Bare>("bare");
  table_->registerHeaderFooterClass<NoteView>("note");

  auto thumb = table_->dequeueReusableCell<ThumbnailCell>("thumb", {0, 0});
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->reuseIdentifier(), "thumb");
  // The cell already knows its table when it is handed out, before it has been placed in a row.
  EXPECT_EQ(thumb->tableView(), table_.get());
  auto bare = table_->dequeueReusableCell<Bare>("bare", {0, 0});
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->reuseIdentifier(), "bare");
  auto note = table_->dequeueReusableHeaderFooterView<NoteView>("note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->reuseIdentifier(), "note");
  EXPECT_EQ(table_->dequeueReusableHeaderFooterView<NoteView>("unknown"), nullptr);

  // Asking for another class than the registered one is an error; the caller still gets a
  // cell of the class it asked for.
  LogLines log;
  // The cell is a ThumbnailCell although "bare" is registered for another class, and it still
  // carries the identifier it was asked for by.
  auto mixed = table_->dequeueReusableCell<ThumbnailCell>("bare", {0, 1});
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(mixed->reuseIdentifier(), "bare");
  auto unknown = table_->dequeueReusableCell<ThumbnailCell>("unknown", {0, 2});
  ASSERT_NE(unknown, nullptr);
  // Stops the test here unless each of the two bad requests logged exactly one line, because the
  // checks below index into the list.
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[0].find("'bare' is not of the class asked for"), std::string::npos)
      << log.lines[0];
  EXPECT_NE(log.lines[1].find("no cell class registered for identifier 'unknown'"),
            std::string::npos)
      << log.lines[1];
}

}  // namespace
}  // namespace kit
