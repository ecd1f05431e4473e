/*
 * Shows a long list by keeping cells for the rows that meet the visible bounds. reloadData marks
 * the table stale, ensureData reads counts and heights into sections_, computeGeometry turns them
 * into offsets and a content size, and tile makes, places and recycles cells and section views.
 * Scrolling, layout and queries about visible rows all go through tile, so they share one picture
 * of what is shown. Selection, touches, swipes and editing refer to rows by index path. Batch
 * updates are collected, checked against the data source's new counts and merged into the old
 * state, or end in a full reload.
 */
#include "kit/ui/TableView.h"

#include <algorithm>
#include <cmath>

#include "kit/core/Log.h"
#include "kit/core/MainThread.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Text.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Label.h"
#include "kit/ui/ListSupport.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableViewHeaderFooterView.h"
#include "kit/ui/Touch.h"

namespace kit {

namespace {

// Pool key of the title views that the table makes for itself. No class has to be registered under
// it, since makeSupplement creates a view when the pool has none.
constexpr const char* kDefaultHeaderFooterId = "kit.TableView.defaultHeaderFooter";
constexpr double kPlainTitleHeaderHeight = 28;
constexpr double kGroupedHeaderHeight = 35;
constexpr double kGroupedFooterHeight = 10;
constexpr double kUpdateAnimationDuration = 0.3;

// Recognises a horizontal swipe on an editable row (swipe-to-delete).
class SwipeToDeletePan : public PanGestureRecognizer {
 protected:
  // Movement that is not a swipe on a suitable row fails the gesture at once instead of leaving it
  // undecided, so a vertical drag cannot turn into a swipe later in the same touch. The const_cast
  // is needed because this hook is const while failing changes the state.
  bool shouldBeginWithMovement(Point start, Point now) const override {
    if (!PanGestureRecognizer::shouldBeginWithMovement(start, now)) return false;
    auto* table = dynamic_cast<TableView*>(view());
    if (!table || !table->swipeMayBegin(start, now)) {
      const_cast<SwipeToDeletePan*>(this)->setState(GestureState::Failed);
      return false;
    }
    return true;
  }
};

}  // namespace

// --- Delegate defaults ---

double TableViewDelegate::heightForRow(TableView* t, IndexPath) { return t->rowHeight(); }
double TableViewDelegate::estimatedHeightForRow(TableView* t, IndexPath) { return t->estimatedRowHeight(); }
double TableViewDelegate::heightForHeader(TableView* t, int) { return t->sectionHeaderHeight(); }
double TableViewDelegate::heightForFooter(TableView* t, int) { return t->sectionFooterHeight(); }

// One batch of changes. The animation is a single value for the whole batch, so the last recorded
// call sets it for the earlier ones too.
struct TableView::Update : list_detail::BatchChanges {
  TableViewRowAnimation animation = TableViewRowAnimation::Automatic;
};

// --- Construction and properties ---

TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame), EmptyDataSetHost(this), style_(style) {
  setBackgroundColor(style == TableViewStyle::Grouped ? groupedBackgroundColor() : Color::whiteColor());
  setAlwaysBounceVertical(true);
  auto swipe = std::make_shared<SwipeToDeletePan>();
  swipe->addTarget([this](GestureRecognizer& g) { handleSwipe(g); }, this);
  swipe_ = swipe;
  addGestureRecognizer(swipe_);
}

TableView::~TableView() = default;

bool TableView::readPendingData() {
  if (!needsReload_) return false;
  ensureData();  // reads the data, and with it the empty state
  return true;
}

// Counts the sections that are already loaded and does not start a load itself.
long TableView::emptyDataSetRowCount() const {
  long rows = 0;
  for (auto& sec : sections_) rows += sec.rows;
  return rows;
}

void TableView::setDataSource(Weak<TableViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  reloadData();
}

// The same object also serves as the scroll view's delegate, so both are set together.
void TableView::setDelegate(Weak<TableViewDelegate> delegate) {
  tableDelegate_ = std::move(delegate);
  ScrollView::setDelegate(tableDelegate_.get());
  reloadData();
}

void TableView::setRowHeight(double height) {
  rowHeight_ = height;
  reloadData();
}

void TableView::setSectionHeaderHeight(double height) {
  sectionHeaderHeight_ = height;
  reloadData();
}

void TableView::setSectionFooterHeight(double height) {
  sectionFooterHeight_ = height;
  reloadData();
}

void TableView::setEstimatedRowHeight(double height) {
  estimatedRowHeight_ = height;
  reloadData();
}

// The visible cells draw the separators of real rows, while draw() paints those of the empty rows
// below, so both have to be refreshed.
void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
  separatorStyle_ = style;
  for (auto& [ip, cell] : visible_) placeCell(*cell, ip);
  setNeedsDisplay();
}

void TableView::setSeparatorColor(const Color& color) {
  separatorColor_ = color;
  for (auto& [ip, cell] : visible_) placeCell(*cell, ip);
  setNeedsDisplay();
}

void TableView::setSeparatorInset(const EdgeInsets& inset) {
  separatorInset_ = inset;
  for (auto& [ip, cell] : visible_) cell->setNeedsLayout();
  setNeedsDisplay();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
  if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
  tableHeaderView_ = std::move(view);
  // No real width equals -1, so the next computeGeometry fits the new view again even if the
  // table's width is the same.
  tableHeaderFitWidth_ = -1;
  // Index 1 leaves the background view at the very back.
  if (tableHeaderView_) insertSubview(tableHeaderView_, backgroundView_ ? 1 : 0);
  // With a reload pending the geometry is left alone, because loading the data computes it anyway.
  if (!needsReload_) computeGeometry();
  setNeedsLayout();
  tile();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
  if (tableFooterView_) tableFooterView_->removeFromSuperview();
  tableFooterView_ = std::move(view);
  tableFooterFitWidth_ = -1;
  if (tableFooterView_) insertSubview(tableFooterView_, backgroundView_ ? 1 : 0);
  if (!needsReload_) computeGeometry();
  setNeedsLayout();
  setNeedsDisplay();
  tile();
}

void TableView::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    insertSubview(backgroundView_, 0);
  }
}

void TableView::setAllowsSelection(bool v) {
  allowsSelection_ = v;
  if (!v) {
    // Loops over a copy, because deselectRow erases from selected_ and would invalidate the
    // iterator.
    for (auto& ip : std::vector<IndexPath>(selected_.begin(), selected_.end())) deselectRow(ip, false);
  }
}

void TableView::setAllowsMultipleSelection(bool v) { allowsMultipleSelection_ = v; }

// While editing, either of the two editing flags is enough to allow selection, and the ordinary
// flag is not consulted.
bool TableView::isSelectionAllowed() const {
  return editing_ ? (allowsSelectionDuringEditing_ || allowsMultipleSelectionDuringEditing_) : allowsSelection_;
}

// --- Registration and reuse ---

void TableView::registerClass(CellFactory factory, const std::string& identifier) {
  cellFactories_[identifier] = std::move(factory);
}

void TableView::registerHeaderFooterClass(HeaderFooterFactory factory, const std::string& identifier) {
  headerFactories_[identifier] = std::move(factory);
}

// Takes a pooled cell first and asks the registered factory only when the pool has none. The
// result is null when no factory is registered or when it makes nothing.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
  if (auto cell = list_detail::takeFromPool(cellPool_[identifier])) return cell;
  auto it = cellFactories_.find(identifier);
  if (it == cellFactories_.end() || !it->second) return nullptr;
  auto cell = it->second(identifier);
  if (!cell) return nullptr;
  // The cell must carry the identifier it was asked for, or enqueueCell would file it under
  // another key and this identifier's pool would not get it back.
  if (cell->reuseIdentifier() != identifier) cell->setReuseIdentifier(identifier);
  cell->setTableView(this);
  return cell;
}

// Unlike the overload above, this one does not return null: a missing class is logged and a plain
// default cell stands in, so the row still shows.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier, IndexPath indexPath) {
  if (auto cell = dequeueReusableCell(identifier)) return cell;
  logNoCellClass(identifier, indexPath);
  auto cell = make<TableViewCell>(TableViewCellStyle::Default, identifier);
  cell->setTableView(this);
  return cell;
}

void TableView::logNoCellClass(const std::string& identifier, IndexPath indexPath) {
  log(LogLevel::Error, "TableView: no cell class registered for identifier '%s' (row %s)",
      identifier.c_str(), toString(indexPath).c_str());
}

void TableView::logWrongClass(const char* what, const std::string& identifier) {
  log(LogLevel::Error,
      "TableView: the %s registered for identifier '%s' is not of the class asked for", what,
      identifier.c_str());
}

void TableView::returnToPool(std::shared_ptr<TableViewCell> cell) {
  if (cell && !cell->reuseIdentifier().empty())
    cellPool_[cell->reuseIdentifier()].push_back(std::move(cell));
}

void TableView::returnToPool(std::shared_ptr<TableViewHeaderFooterView> view) {
  if (view && !view->reuseIdentifier().empty())
    headerPool_[view->reuseIdentifier()].push_back(std::move(view));
}

std::shared_ptr<TableViewHeaderFooterView> TableView::dequeueReusableHeaderFooterView(const std::string& identifier) {
  if (auto view = list_detail::takeFromPool(headerPool_[identifier])) return view;
  auto it = headerFactories_.find(identifier);
  if (it == headerFactories_.end() || !it->second) return nullptr;
  auto view = it->second(identifier);
  if (view && view->reuseIdentifier() != identifier) view->setReuseIdentifier(identifier);
  return view;
}

// Takes the cell off the table and pools it by identifier. A cell without an identifier is not
// kept, so a new one has to be made next time.
void TableView::enqueueCell(const std::shared_ptr<TableViewCell>& cell) {
  if (cell->superview() == this) cell->removeFromSuperview();
  if (!cell->reuseIdentifier().empty()) cellPool_[cell->reuseIdentifier()].push_back(cell);
}

// Only header-footer views with an identifier go to a pool. Other views are just taken off the
// table, and the delegate is asked again when their section shows.
void TableView::releaseSupplement(const std::shared_ptr<View>& view) {
  if (!view) return;
  if (view->superview() == this) view->removeFromSuperview();
  if (auto hf = std::dynamic_pointer_cast<TableViewHeaderFooterView>(view); hf && !hf->reuseIdentifier().empty())
    headerPool_[hf->reuseIdentifier()].push_back(hf);
}

// --- Data ---

void TableView::reloadData() {
  KIT_ASSERT_MAIN_THREAD();
  // Keeps the table alive in case a delegate callback drops its last owner. lock() gives null
  // instead of throwing when no shared_ptr owns the table.
  auto keep = weak_from_this().lock();
  auto* d = tableDelegate_.get();
  swiped_.reset();
  pressed_.reset();
  // Moved out before the callbacks run, so a delegate that asks about cells meets an empty map and
  // not one that is half torn down.
  auto cells = std::move(visible_);
  visible_.clear();
  for (auto& [ip, cell] : cells) {
    if (cell->superview() == this && d) d->didEndDisplayingCell(this, cell.get(), ip);
    cell->setSwipeOffset(0, {}, false);
    enqueueCell(cell);
  }
  auto supplements = std::move(supplements_);
  supplements_.clear();
  for (auto& [key, view] : supplements) releaseSupplement(view);
  prefetchedSupplements_.clear();
  selected_.clear();
  // An open batch is dropped along with the old data. The endUpdates that belonged to it then
  // finds depth 0 and returns.
  pending_.reset();
  updateDepth_ = 0;
  needsReload_ = true;
  setNeedsLayout();
  setNeedsDisplay();
}

// Loads at most once per reload. loading_ stops a data source that queries the table during its
// own callbacks from starting a second load inside the first.
void TableView::ensureData() {
  if (!needsReload_ || loading_) return;
  loading_ = true;
  // Cleared before the load, so that a reloadData call made by a callback sets it again and is not
  // lost.
  needsReload_ = false;
  loadSections();
  loading_ = false;
  updateEmptyDataSet();
}

void TableView::loadSections() {
  auto* ds = dataSource_.get();
  // Negative counts from the data source are treated as 0, as makeSection does for rows.
  int count = ds ? std::max(0, ds->numberOfSections(this)) : 0;
  sections_.clear();
  prefetchedSupplements_.clear();
  for (int s = 0; s < count; ++s) sections_.push_back(makeSection(s));
  computeGeometry();
  // Fewer rows than before must not leave the content scrolled past its end.
  if (!isDragging() && !isDecelerating()) {
    Point max = maximumContentOffset();
    if (contentOffset().y > max.y) setContentOffset({contentOffset().x, max.y});
  }
}

// Reads one section afresh: the row count, both section view heights, then a height for each row.
// `measured` tells the final heights from those that are still estimates.
TableView::Section TableView::makeSection(int section) {
  Section sec;
  auto* ds = dataSource_.get();
  sec.rows = ds ? std::max(0, ds->numberOfRows(this, section)) : 0;
  sec.header = resolveHeader(section, SupplementKind::Header);
  sec.footer = resolveHeader(section, SupplementKind::Footer);
  sec.heights.resize(size_t(sec.rows));
  sec.measured.resize(size_t(sec.rows));
  for (int r = 0; r < sec.rows; ++r) {
    bool measured = true;
    sec.heights[size_t(r)] = rowHeightFor({section, r}, &measured);
    sec.measured[size_t(r)] = measured;
  }
  return sec;
}

// Finds the height of a section header or footer. An explicit height of 0 or more wins; a negative
// one means automatic, and then the title, the delegate's view and the style's default are tried
// in that order.
double TableView::resolveHeader(int section, SupplementKind kind) {
  auto* d = tableDelegate_.get();
  auto* ds = dataSource_.get();
  bool header = kind == SupplementKind::Header;
  double h = d ? (header ? d->heightForHeader(this, section) : d->heightForFooter(this, section))
               : (header ? sectionHeaderHeight_ : sectionFooterHeight_);
  if (h >= 0) return h;
  bool plain = style_ == TableViewStyle::Plain;
  std::string title = ds ? (header ? ds->titleForHeader(this, section) : ds->titleForFooter(this, section)) : "";
  if (!title.empty()) {
    if (plain) return kPlainTitleHeaderHeight;
    double text = std::ceil(measureText(title, Font::systemFont(13), std::max(0.0, bounds().width() - 30)).height);
    // For text 16 high, a grouped header gets max(35, 16 + 7 + 14) = 37 and a footer 16 + 16 = 32.
    // One short line of 13 would leave the header at its minimum of 35.
    return header ? std::max(kGroupedHeaderHeight, text + 7 + 14) : text + 16;
  }
  // The view is asked for early just to learn its height. Unless it goes back to a pool below, it
  // is kept in prefetchedSupplements_ so that makeSupplement can show the same view without asking
  // the delegate twice.
  std::shared_ptr<View> view = d ? (header ? d->viewForHeader(this, section) : d->viewForFooter(this, section)) : nullptr;
  if (view) {
    double height = view->frame().height();
    if (auto fitted = supplementHeight(*view)) height = *fitted;
    // A view dequeued from a registered class goes back to its pool until its section shows
    // (the delegate is asked again then), so that a long list keeps a few of them only.
    auto* hf = dynamic_cast<TableViewHeaderFooterView*>(view.get());
    if (hf && !view->superview() && headerFactories_.count(hf->reuseIdentifier()))
      releaseSupplement(view);
    else
      prefetchedSupplements_[{int(kind), section}] = view;
    // A view without a height of its own gets the style's default, since a section view of height
    // 0 would not be tiled at all.
    if (height > 0) return height;
    return plain ? kPlainTitleHeaderHeight : (header ? kGroupedHeaderHeight : kGroupedFooterHeight);
  }
  if (plain) return 0;
  return header ? kGroupedHeaderHeight : kGroupedFooterHeight;
}

std::optional<double> TableView::supplementHeight(View& view) {
  // Header-footer views keep their own subviews in the content view, the size of the view.
  auto* hf = dynamic_cast<TableViewHeaderFooterView*>(&view);
  return list_detail::constrainedHeight(hf ? *hf->contentView() : view, bounds().width());
}

void TableView::fitTableHeaderFooter() {
  double w = bounds().width();
  auto fit = [w](View* view, double& fittedWidth) {
    // Fits once per width. A new width, or a new view whose stored width is -1, fits again; if the
    // constraints give no height, the view keeps its frame.
    if (!view || fittedWidth == w) return;
    fittedWidth = w;
    if (auto h = list_detail::constrainedHeight(*view, w))
      view->setFrame(Rect{0, view->frame().y(), w, *h});
  };
  fit(tableHeaderView_.get(), tableHeaderFitWidth_);
  fit(tableFooterView_.get(), tableFooterFitWidth_);
}

// Gives the height a row has before it is seen, and reports whether that height is final.
// Estimated and automatic (negative) heights come back as not measured, and measureVisibleRows
// replaces them when the row comes into view.
double TableView::rowHeightFor(IndexPath ip, bool* measured) {
  auto* d = tableDelegate_.get();
  if (estimatedRowHeight_ > 0) {
    double e = d ? d->estimatedHeightForRow(this, ip) : estimatedRowHeight_;
    *measured = false;
    // An estimate of 0 or less from the delegate falls back to the table's own, so an unseen row
    // still takes up space.
    return e > 0 ? e : estimatedRowHeight_;
  }
  double h = d ? d->heightForRow(this, ip) : rowHeight_;
  if (h < 0) {
    *measured = false;
    return kDefaultRowHeight;
  }
  *measured = true;
  return h;
}

// Stacks the table header, the sections and the table footer. Row offsets count from the section's
// first row: with a table header of 50, a section header of 28 and rows of 44, 44 and 60, the
// offsets are 0, 44 and 88. The third row is then at 50 + 28 + 88 = 166, and without a section
// footer the next section starts at 50 + 176 = 226.
void TableView::computeGeometry() {
  fitTableHeaderFooter();
  double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
  for (auto& sec : sections_) {
    sec.top = y;
    sec.offsets.resize(sec.heights.size());
    double r = 0;
    for (size_t i = 0; i < sec.heights.size(); ++i) {
      sec.offsets[i] = r;
      r += sec.heights[i];
    }
    sec.height = sec.header + r + sec.footer;
    y += sec.height;
  }
  if (tableFooterView_) y += tableFooterView_->frame().height();
  contentHeight_ = y;
  setContentSize(Size{bounds().width(), contentHeight_});
}

int TableView::numberOfSections() {
  ensureData();
  return int(sections_.size());
}

// Checks the sections as loaded and does not load them, so callers run ensureData first.
bool TableView::hasRow(IndexPath ip) const {
  return ip.section >= 0 && ip.section < int(sections_.size()) && ip.row >= 0 &&
         ip.row < sections_[size_t(ip.section)].rows;
}

int TableView::numberOfRows(int section) {
  ensureData();
  if (section < 0 || section >= int(sections_.size())) return 0;
  return sections_[size_t(section)].rows;
}

// --- Geometry ---

Rect TableView::rectForSection(int section) {
  ensureData();
  if (section < 0 || section >= int(sections_.size())) return {};
  auto& sec = sections_[size_t(section)];
  return {0, sec.top, bounds().width(), sec.height};
}

// The header's place in the content. In a plain table the header on screen may be pinned
// elsewhere, see pinnedHeaderRect.
Rect TableView::rectForHeaderInSection(int section) {
  ensureData();
  if (section < 0 || section >= int(sections_.size())) return {};
  auto& sec = sections_[size_t(section)];
  return {0, sec.top, bounds().width(), sec.header};
}

Rect TableView::rectForFooterInSection(int section) {
  ensureData();
  if (section < 0 || section >= int(sections_.size())) return {};
  auto& sec = sections_[size_t(section)];
  return {0, sec.top + sec.height - sec.footer, bounds().width(), sec.footer};
}

Rect TableView::rectForRow(IndexPath ip) {
  ensureData();
  if (ip.section < 0 || ip.section >= int(sections_.size())) return {};
  auto& sec = sections_[size_t(ip.section)];
  if (ip.row < 0 || ip.row >= sec.rows) return {};
  return {0, sec.top + sec.header + sec.offsets[size_t(ip.row)], bounds().width(), sec.heights[size_t(ip.row)]};
}

// Sections lie in ascending order, so the search stops at the first one below the rect and skips
// those that end above it. The result is in row order.
std::vector<IndexPath> TableView::indexPathsForRows(const Rect& rect) {
  ensureData();
  std::vector<IndexPath> result;
  for (size_t s = 0; s < sections_.size(); ++s) {
    auto& sec = sections_[s];
    if (sec.top >= rect.maxY()) break;
    if (sec.top + sec.height <= rect.minY() || sec.rows == 0) continue;
    double rowsTop = sec.top + sec.header;
    // The first row that can reach into the rect is the one before the first offset beyond its
    // top. With offsets 0, 44 and 88 and a rect that starts 50 below the rows' top, the bound
    // lands on 88 and the loop starts at row 1.
    auto it = std::upper_bound(sec.offsets.begin(), sec.offsets.end(), rect.minY() - rowsTop);
    size_t i = it == sec.offsets.begin() ? 0 : size_t(it - sec.offsets.begin()) - 1;
    for (; i < sec.heights.size(); ++i) {
      double top = rowsTop + sec.offsets[i], h = sec.heights[i];
      if (top >= rect.maxY()) break;
      // Touching edges do not count as overlap for a row with some height: one that ends exactly
      // at the rect's top is left out.
      if (top + h > rect.minY() || (h == 0 && top >= rect.minY())) result.push_back({int(s), int(i)});
    }
  }
  return result;
}

// Looks up a very thin strip at the point's y and ignores x. The half-open test gives a point on
// the edge between two rows to the lower one, and a point on a section header or footer finds no
// row.
std::optional<IndexPath> TableView::indexPathForRow(Point point) {
  ensureData();
  for (auto& ip : indexPathsForRows(Rect{0, point.y, 1, 0.001})) {
    Rect r = rectForRow(ip);
    if (point.y >= r.minY() && point.y < r.maxY()) return ip;
  }
  return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
  return list_detail::indexPathOf(visible_, cell);
}

// Tiles first, so that the answer fits the current offset and data. Called from within a tiling
// pass, tile returns at once and the answer is the map as it stands.
std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
  tile();
  return list_detail::indexPathsOf(visible_);
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
  tile();
  return list_detail::cellsOf(visible_);
}

// Null for a row that is not on screen, even if it exists in the data.
std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath ip) {
  tile();
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

View* TableView::headerViewForSection(int section) {
  tile();
  auto it = supplements_.find({int(SupplementKind::Header), section});
  return it == supplements_.end() ? nullptr : it->second.get();
}

View* TableView::footerViewForSection(int section) {
  tile();
  auto it = supplements_.find({int(SupplementKind::Footer), section});
  return it == supplements_.end() ? nullptr : it->second.get();
}

void TableView::scrollToRow(IndexPath ip, TableViewScrollPosition position, bool animated) {
  KIT_ASSERT_MAIN_THREAD();
  ensureData();
  if (!hasRow(ip)) {
    log(LogLevel::Warn, "TableView: scrollToRow %s is out of range", toString(ip).c_str());
    return;
  }
  // Estimated rows on the way change size as they are measured: aim again until it holds.
  for (int attempt = 0; attempt < 4; ++attempt) {
    Rect r = rectForRow(ip);
    EdgeInsets in = contentInset();
    double viewH = bounds().height();
    // A plain table's pinned header lies over the top of the rows, so a row aligned to the top has
    // to stop below it.
    double cover = style_ == TableViewStyle::Plain ? sections_[size_t(ip.section)].header : 0;
    double visibleTop = contentOffset().y + in.top + cover;
    double visibleBottom = contentOffset().y + viewH - in.bottom;
    double y = contentOffset().y;
    TableViewScrollPosition pos = position;
    // None moves no further than needed. With a view 500 high at offset 0 and no insets, a row
    // from 600 to 644 ends below 500 and is aligned to the bottom, while a row already in full
    // view leaves y as it is.
    if (pos == TableViewScrollPosition::None) {
      if (r.minY() < visibleTop) pos = TableViewScrollPosition::Top;
      else if (r.maxY() > visibleBottom) pos = TableViewScrollPosition::Bottom;
    }
    using list_detail::ScrollAlignment;
    auto aligned = [&](ScrollAlignment a) {
      return list_detail::alignedContentOffset(a, r.minY(), r.maxY(), viewH, in.top, in.bottom);
    };
    switch (pos) {
      case TableViewScrollPosition::Top: y = aligned(ScrollAlignment::Start) - cover; break;
      case TableViewScrollPosition::Middle: y = aligned(ScrollAlignment::Center); break;
      case TableViewScrollPosition::Bottom: y = aligned(ScrollAlignment::End); break;
      case TableViewScrollPosition::None: break;
    }
    Point min = minimumContentOffset(), max = maximumContentOffset();
    // Rows near either end cannot always reach the place asked for, so the offset stops at the
    // content's limits.
    y = std::clamp(y, min.y, max.y);
    // An animated scroll aims once, with the heights known now.
    if (animated) {
      setContentOffset({contentOffset().x, y}, true);
      return;
    }
    // The offset no longer changes, so the heights measured on the way have not moved the target
    // and the aim holds.
    if (y == contentOffset().y) return;
    // Scrolling there tiles the table, which measures the rows that appear and may shift the
    // target. Only a table with estimated heights goes round again.
    setContentOffset({contentOffset().x, y}, false);
    if (estimatedRowHeight_ <= 0) return;
  }
}

// --- Tiling ---

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  tile();
  layoutEmptyDataSet();
}

void TableView::contentOffsetDidChange(Point) {
  // Dragging closes an open delete button, while a scroll started by code leaves it open.
  if (swiped_ && isDragging()) hideDeleteConfirmation(true);
  tile();
}

void TableView::boundsSizeDidChange(Size old) {
  // Row geometry depends on the width alone, so a pure height change keeps it. With estimates in
  // use the rows are marked unmeasured, and their old heights serve as estimates until they show
  // again.
  if (old.width != bounds().width() && !needsReload_) {
    if (estimatedRowHeight_ > 0)
      for (auto& sec : sections_) std::fill(sec.measured.begin(), sec.measured.end(), false);
    computeGeometry();
  }
  setNeedsDisplay();
}

double TableView::measureCell(TableViewCell& cell, IndexPath ip) {
  // The cell is measured as the row will show it, separator included, and not resized: the
  // row places it once its height is known.
  cell.applySeparatorAppearance(separatorAppearance(ip));
  return std::max(0.0, cell.sizeThatFits(Size{bounds().width(), 0}).height);
}

// Turns provisional heights of the rows in the rect into final ones and reports whether anything
// moved. The caller repeats it, since rows that shrink let further, unmeasured rows into view.
bool TableView::measureVisibleRows(const Rect& visible) {
  bool changed = false;
  auto* d = tableDelegate_.get();
  for (const IndexPath& ip : indexPathsForRows(visible)) {
    auto& sec = sections_[size_t(ip.section)];
    size_t r = size_t(ip.row);
    if (sec.measured[r]) continue;
    double h = d ? d->heightForRow(this, ip) : rowHeight_;
    // A negative height means that the cell itself decides, so a cell is needed before the row can
    // be placed.
    if (h < 0) {
      auto it = visible_.find(ip);
      std::shared_ptr<TableViewCell> cell = it != visible_.end() ? it->second : nullptr;
      if (!cell) {
        cell = makeCell(ip);
        // Stored although it has no place yet, so the tiling that follows uses this cell and does
        // not ask the data source for a second one.
        visible_[ip] = cell;
      }
      h = measureCell(*cell, ip);
    }
    sec.measured[r] = true;
    if (h != sec.heights[r]) {
      sec.heights[r] = h;
      changed = true;
    }
  }
  // Done once after the loop, so the offsets stay consistent while the rows are walked.
  if (changed) computeGeometry();
  return changed;
}

std::shared_ptr<TableViewCell> TableView::makeCell(IndexPath ip) {
  auto* ds = dataSource_.get();
  std::shared_ptr<TableViewCell> cell = ds ? ds->cellForRow(this, ip) : nullptr;
  if (!cell) {
    log(LogLevel::Error, "TableView: the data source gave no cell for row %s", toString(ip).c_str());
    // A blank cell stands in, so tiling can rely on having a cell for the row.
    cell = make<TableViewCell>();
  }
  cell->setTableView(this);
  return cell;
}

void TableView::placeCell(TableViewCell& cell, IndexPath ip) {
  Rect r = rectForRow(ip);
  if (cell.frame() != r) cell.setFrame(r);
  cell.applySeparatorAppearance(separatorAppearance(ip));
}

// A grouped section is framed by its lines: in a section of three rows, row 0 also gets a line on
// top and row 2 has its bottom line at full width.
TableViewCell::SeparatorAppearance TableView::separatorAppearance(IndexPath ip) const {
  TableViewCell::SeparatorAppearance a;
  a.color = separatorColor_;
  if (separatorStyle_ != TableViewCellSeparatorStyle::None) {
    a.bottom = true;
    if (style_ == TableViewStyle::Grouped) {
      a.top = ip.row == 0;
      a.bottomFullWidth = ip.row == sections_[size_t(ip.section)].rows - 1;
    }
  }
  return a;
}

// In a plain table the header follows the visible top until the end of its section pushes it out.
// For a section at 100, 400 high, with a header of 28 and no inset, a visible top of 300 gives y =
// 300, while 480 is held back to 100 + 400 - 28 = 472.
Rect TableView::pinnedHeaderRect(int section, const Rect& visible) {
  auto& sec = sections_[size_t(section)];
  double y = sec.top;
  if (style_ == TableViewStyle::Plain) {
    y = std::max(y, visible.minY() + contentInset().top);
    y = std::min(y, sec.top + sec.height - sec.header);
  }
  return {0, y, bounds().width(), sec.header};
}

// The mirror image of the header: it rests on the visible bottom but does not rise above the end
// of its section's header. For a section at 100, 400 high, with a header of 28 and a footer of 20,
// a visible bottom of 300 gives y = 280.
Rect TableView::pinnedFooterRect(int section, const Rect& visible) {
  auto& sec = sections_[size_t(section)];
  double y = sec.top + sec.height - sec.footer;
  if (style_ == TableViewStyle::Plain) {
    y = std::min(y, visible.maxY() - contentInset().bottom - sec.footer);
    y = std::max(y, sec.top + sec.header);
  }
  return {0, y, bounds().width(), sec.footer};
}

// Takes the view kept from measuring, else asks the delegate, else builds a title view. Null means
// that the section has neither a view nor a title, although it may still take up height.
std::shared_ptr<View> TableView::makeSupplement(int section, SupplementKind kind) {
  bool header = kind == SupplementKind::Header;
  std::shared_ptr<View> view;
  if (auto it = prefetchedSupplements_.find({int(kind), section}); it != prefetchedSupplements_.end()) {
    view = std::move(it->second);
    // A kept view is used once; after it has scrolled away the delegate is asked again.
    prefetchedSupplements_.erase(it);
  } else if (auto* d = tableDelegate_.get()) {
    view = header ? d->viewForHeader(this, section) : d->viewForFooter(this, section);
  }
  if (!view) {
    auto* ds = dataSource_.get();
    std::string title = ds ? (header ? ds->titleForHeader(this, section) : ds->titleForFooter(this, section)) : "";
    if (title.empty()) return nullptr;
    auto hf = dequeueReusableHeaderFooterView(kDefaultHeaderFooterId);
    if (!hf) hf = make<TableViewHeaderFooterView>(kDefaultHeaderFooterId);
    hf->textLabel()->setText(title);
    view = hf;
  }
  if (auto* hf = dynamic_cast<TableViewHeaderFooterView*>(view.get())) {
    // The role is set every time, because a pooled view may have served as the other kind before.
    bool plain = style_ == TableViewStyle::Plain;
    hf->setRole(header ? (plain ? TableViewHeaderFooterView::Role::PlainHeader : TableViewHeaderFooterView::Role::GroupedHeader)
                       : (plain ? TableViewHeaderFooterView::Role::PlainFooter : TableViewHeaderFooterView::Role::GroupedFooter));
  }
  return view;
}

// Works in two steps: first it computes which section views touch the visible rect and where, then
// it brings supplements_ in line with that.
void TableView::tileSupplements(const Rect& visible) {
  std::set<std::pair<int, int>> wanted;
  std::vector<std::pair<std::pair<int, int>, Rect>> placed;
  for (size_t s = 0; s < sections_.size(); ++s) {
    auto& sec = sections_[s];
    if (sec.top > visible.maxY()) break;
    if (sec.top + sec.height < visible.minY()) continue;
    if (sec.header > 0) {
      Rect r = pinnedHeaderRect(int(s), visible);
      if (r.intersects(visible)) placed.push_back({{int(SupplementKind::Header), int(s)}, r});
    }
    if (sec.footer > 0) {
      Rect r = pinnedFooterRect(int(s), visible);
      if (r.intersects(visible)) placed.push_back({{int(SupplementKind::Footer), int(s)}, r});
    }
  }
  for (auto& [key, rect] : placed) wanted.insert(key);
  // Views that are no longer wanted are released before new ones are made, so the pools can hand
  // them out again in the same pass.
  for (auto it = supplements_.begin(); it != supplements_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    releaseSupplement(it->second);
    it = supplements_.erase(it);
  }
  auto* d = tableDelegate_.get();
  for (auto& [key, rect] : placed) {
    auto it = supplements_.find(key);
    if (it == supplements_.end()) {
      auto view = makeSupplement(key.second, SupplementKind(key.first));
      // A null view is stored as well, so a section that has height but nothing to show is not
      // asked about again while it stays in view.
      it = supplements_.emplace(key, view).first;
      if (view) {
        view->setFrame(rect);
        addSubview(view);
        if (d) {
          if (key.first == int(SupplementKind::Header)) d->willDisplayHeaderView(this, view.get(), key.second);
          else d->willDisplayFooterView(this, view.get(), key.second);
        }
      }
    }
    if (View* v = it->second.get()) {
      if (v->frame() != rect) v->setFrame(rect);
      // Floating headers stay above the rows and the footers.
      if (key.first == int(SupplementKind::Header) && subviews().back().get() != v) bringSubviewToFront(v);
    }
  }
}

void TableView::placeTableHeaderFooter() {
  double w = bounds().width();
  if (tableHeaderView_) {
    Rect r{0, 0, w, tableHeaderView_->frame().height()};
    if (tableHeaderView_->frame() != r) tableHeaderView_->setFrame(r);
  }
  if (tableFooterView_) {
    double h = tableFooterView_->frame().height();
    // The footer's own height is part of contentHeight_, so this puts it flush with the end of the
    // content.
    Rect r{0, contentHeight_ - h, w, h};
    if (tableFooterView_->frame() != r) tableFooterView_->setFrame(r);
  }
  // bounds() moves with the scroll offset, so following it keeps the background still on screen
  // while the rows pass over it.
  if (backgroundView_ && backgroundView_->frame() != bounds()) backgroundView_->setFrame(bounds());
}

// Brings the cells and section views in line with the visible bounds. The order matters: load,
// measure, recycle what left, place what is wanted, then the section views, whose position depends
// on the final heights.
void TableView::tile() {
  // The callbacks and frame changes below can lead back here through layout or a query; the flag
  // lets the running pass finish first.
  if (tiling_) return;
  tiling_ = true;
  auto keep = weak_from_this().lock();
  ensureData();
  Rect visible = bounds();
  // Measuring can bring in more unmeasured rows, so it repeats until nothing changes, but at most
  // four times so that heights that keep shifting cannot hold up the pass.
  for (int pass = 0; pass < 4 && measureVisibleRows(visible); ++pass) {
  }
  auto wantedList = indexPathsForRows(visible);
  std::set<IndexPath> wanted(wantedList.begin(), wantedList.end());
  auto* d = tableDelegate_.get();

  // Rows that left the screen give their cells back to the pool.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    auto cell = it->second;
    IndexPath ip = it->first;
    // Erased before the delegate hears of it, so a query from that callback no longer finds the
    // row.
    it = visible_.erase(it);
    // A cell made only for measuring may never have been put on screen, and then no end of display
    // is reported for it.
    bool shown = cell->superview() == this;
    if (swiped_ == ip) swiped_.reset();
    if (shown && d) d->didEndDisplayingCell(this, cell.get(), ip);
    cell->setSwipeOffset(0, {}, false);
    enqueueCell(cell);
  }

  bool added = false;
  for (const IndexPath& ip : wantedList) {
    if (needsReload_) break;  // a callback reloaded the table: the next pass starts over
    auto it = visible_.find(ip);
    std::shared_ptr<TableViewCell> cell;
    if (it == visible_.end()) {
      cell = makeCell(ip);
      visible_[ip] = cell;
    } else {
      cell = it->second;
    }
    placeCell(*cell, ip);
    // A cell that is not in the table yet is new or comes from a pool, so its editing, selected
    // and highlighted states are set here without animation. Otherwise it could show the state of
    // its previous row.
    if (cell->superview() != this) {
      configureEditing(*cell, ip, false);
      cell->setSelected(selected_.count(ip) > 0, false);
      cell->setHighlighted(pressed_ == ip, false);
      // Rows go under the section headers and footers.
      size_t index = 0;
      // Looks for the first subview that is a section header or footer and inserts the cell just
      // before it; without one the cell goes on top.
      for (; index < subviews().size(); ++index) {
        View* sub = subviews()[index].get();
        if (sub == tableHeaderView_.get() || sub == tableFooterView_.get() || sub == backgroundView_.get()) continue;
        if (!dynamic_cast<TableViewCell*>(sub)) {
          bool supplement = false;
          for (auto& [key, v] : supplements_) supplement |= v.get() == sub;
          if (supplement) break;
        }
      }
      insertSubview(cell, index);
      // Laid out before the delegate is told, so that willDisplayCell sees the cell at its final
      // layout.
      cell->layoutIfNeeded();
      if (d) d->willDisplayCell(this, cell.get(), ip);
      added = true;
    }
  }
  if (!needsReload_) tileSupplements(visible);
  placeTableHeaderFooter();
  if (added) keepIndicatorsInFront();
  tiling_ = false;
  // A callback asked for a reload during this pass, so a further layout is requested to load and
  // show the new data.
  if (needsReload_) setNeedsLayout();
}

// --- Drawing ---

void TableView::draw(GraphicsContext& ctx, const Rect& rect) {
  // A plain table without a footer view shows separators of empty rows below its content.
  if (style_ != TableViewStyle::Plain || tableFooterView_ || separatorStyle_ == TableViewCellSeparatorStyle::None) return;
  double step = rowHeight_ > 0 ? rowHeight_ : kDefaultRowHeight;
  double hair = hairlineWidth();
  double bottom = rect.maxY();
  double x = separatorInset_.left;
  double w = std::max(0.0, bounds().width() - separatorInset_.left - separatorInset_.right);
  // The bottom edge of the first empty row, where its separator belongs.
  double y = contentHeight_ + step;
  // Skips whole rows above the dirty rect so that the lines stay on the same grid. With content
  // 100 high, steps of 44 and a rect from 300, y starts at 144 and jumps by 3 * 44 to 276.
  if (y < rect.minY()) y += std::floor((rect.minY() - y) / step) * step;
  for (; y - hair < bottom; y += step) ctx.fillRect(Rect{x, y - hair, w, hair}, separatorColor_);
}

// --- Selection ---

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  if (selected_.empty()) return std::nullopt;
  return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

// Selection made by code: it updates the set and the cells but sends no selection calls to the
// delegate, unlike userSelect. No index path clears the selection.
void TableView::selectRow(std::optional<IndexPath> ip, bool animated, TableViewScrollPosition position) {
  KIT_ASSERT_MAIN_THREAD();
  bool multiple = editing_ ? allowsMultipleSelectionDuringEditing_ : allowsMultipleSelection_;
  if (!ip || !multiple) {
    for (auto& old : std::vector<IndexPath>(selected_.begin(), selected_.end()))
      if (!ip || old != *ip) deselectRow(old, animated);
  }
  if (!ip) return;
  ensureData();
  if (!hasRow(*ip)) return;
  selected_.insert(*ip);
  if (auto it = visible_.find(*ip); it != visible_.end()) it->second->setSelected(true, animated);
  if (position != TableViewScrollPosition::None) scrollToRow(*ip, position, animated);
}

void TableView::deselectRow(IndexPath ip, bool animated) {
  selected_.erase(ip);
  if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(false, animated);
}

void TableView::setCellHighlighted(IndexPath ip, bool highlighted) {
  if (auto it = visible_.find(ip); it != visible_.end()) it->second->setHighlighted(highlighted, false);
  if (auto* d = tableDelegate_.get()) {
    if (highlighted) d->didHighlightRow(this, ip);
    else d->didUnhighlightRow(this, ip);
  }
}

// Selection made by a tap. The delegate may refuse with no value or redirect to another row, so
// what follows uses the returned path and not the tapped one.
void TableView::userSelect(IndexPath ip) {
  auto keep = weak_from_this().lock();
  auto* d = tableDelegate_.get();
  bool multiple = editing_ ? allowsMultipleSelectionDuringEditing_ : allowsMultipleSelection_;
  // With multiple selection, tapping a selected row deselects it.
  if (multiple && selected_.count(ip)) {
    std::optional<IndexPath> target = d ? d->willDeselectRow(this, ip) : ip;
    if (!target) return;
    deselectRow(*target, false);
    // The delegate is read again after each callback, since the callback may have replaced or
    // removed it.
    if ((d = tableDelegate_.get())) d->didDeselectRow(this, *target);
    return;
  }
  std::optional<IndexPath> target = d ? d->willSelectRow(this, ip) : ip;
  if (!target) return;
  if (!multiple) {
    for (auto& old : std::vector<IndexPath>(selected_.begin(), selected_.end())) {
      if (old == *target) continue;
      std::optional<IndexPath> gone = (d = tableDelegate_.get()) ? d->willDeselectRow(this, old) : old;
      // A refusal keeps the old row selected next to the new one.
      if (!gone) continue;
      deselectRow(*gone, false);
      if ((d = tableDelegate_.get())) d->didDeselectRow(this, *gone);
    }
  }
  // The callbacks above may have reloaded the table, so the target is checked against the current
  // data before it is stored.
  ensureData();
  if (!hasRow(*target)) return;
  selected_.insert(*target);
  if (auto it = visible_.find(*target); it != visible_.end()) it->second->setSelected(true, false);
  if ((d = tableDelegate_.get())) d->didSelectRow(this, *target);
}

std::optional<IndexPath> TableView::indexPathOfTouch(Touch* touch) {
  // The touched view decides: a touch on a section header selects nothing.
  return list_detail::indexPathOfTouchedCell(this, touch->view(), visible_);
}

void TableView::touchesBegan(const TouchSet& touches, Event* event) {
  (void)event;
  touchClosedSwipe_ = false;
  // With a delete button open, the touch does nothing but close it; the flag makes touchesEnded
  // ignore the lift of that finger.
  if (swiped_) {
    hideDeleteConfirmation(true);
    touchClosedSwipe_ = true;
    return;
  }
  // A press needs a single finger, no other pressed row, and a touch that was not used to stop a
  // moving list.
  if (touches.size() != 1 || pressed_ || touchStoppedScrolling() || !isSelectionAllowed()) return;
  auto ip = indexPathOfTouch(*touches.begin());
  if (!ip) return;
  auto* d = tableDelegate_.get();
  if (d && !d->shouldHighlightRow(this, *ip)) return;
  pressed_ = ip;
  setCellHighlighted(*ip, true);
}

void TableView::touchesMoved(const TouchSet& touches, Event*) {
  if (!pressed_ || touches.empty()) return;
  // Leaving the row gives up the tap.
  Point p = (*touches.begin())->locationInView(this);
  // The press is not resumed when the finger comes back, because pressed_ is cleared here.
  if (!rectForRow(*pressed_).contains(p)) {
    IndexPath ip = *pressed_;
    pressed_.reset();
    setCellHighlighted(ip, false);
  }
}

void TableView::touchesEnded(const TouchSet&, Event*) {
  if (touchClosedSwipe_) {
    touchClosedSwipe_ = false;
    return;
  }
  if (!pressed_) return;
  IndexPath ip = *pressed_;
  // Cleared before the callbacks, because a batch update started from one of them would otherwise
  // find the row still pressed and unhighlight it a second time.
  pressed_.reset();
  setCellHighlighted(ip, false);
  userSelect(ip);
}

void TableView::touchesCancelled(const TouchSet&, Event*) {
  touchClosedSwipe_ = false;
  if (!pressed_) return;
  IndexPath ip = *pressed_;
  pressed_.reset();
  setCellHighlighted(ip, false);
}

// --- Editing ---

void TableView::setEditing(bool editing, bool animated) {
  if (editing == editing_) return;
  // Closed while editing_ still has its old value, because hideDeleteConfirmation reports the end
  // of a row's editing only outside editing mode.
  hideDeleteConfirmation(false);
  editing_ = editing;
  // Selection does not carry over between editing and browsing.
  for (auto& ip : std::vector<IndexPath>(selected_.begin(), selected_.end())) deselectRow(ip, animated);
  for (auto& [ip, cell] : visible_) configureEditing(*cell, ip, animated);
}

// While the table is editing, all its cells enter the editing state, but only rows the data source
// allows get a control. Without a delegate that control is Delete.
void TableView::configureEditing(TableViewCell& cell, IndexPath ip, bool animated) {
  auto* ds = dataSource_.get();
  auto* d = tableDelegate_.get();
  bool editable = editing_ && ds && ds->canEditRow(this, ip);
  cell.setEditingStyle(editable ? (d ? d->editingStyleForRow(this, ip) : TableViewCellEditingStyle::Delete)
                                : TableViewCellEditingStyle::None);
  cell.setSelectionCircleWhileEditing(editing_ && allowsMultipleSelectionDuringEditing_);
  cell.setEditing(editing_, animated);
}

// Needs the data source's consent, and a delegate can still rule it out by giving the row another
// editing style.
bool TableView::rowIsSwipeDeletable(IndexPath ip) {
  auto* ds = dataSource_.get();
  if (!ds || !ds->canEditRow(this, ip)) return false;
  auto* d = tableDelegate_.get();
  return !d || d->editingStyleForRow(this, ip) == TableViewCellEditingStyle::Delete;
}

// Decides whether a drag starts a swipe and remembers its row for handleSwipe. The points arrive
// in window coordinates and are converted first.
bool TableView::swipeMayBegin(Point startWindow, Point nowWindow) {
  if (editing_) return false;
  Point a = convertPointFrom(startWindow, nullptr), b = convertPointFrom(nowWindow, nullptr);
  double dx = b.x - a.x, dy = b.y - a.y;
  // The drag has to be more horizontal than vertical; 10 across and 10 down is left to scrolling.
  if (std::fabs(dx) <= std::fabs(dy)) return false;
  auto ip = indexPathForRow(a);
  if (!ip) return false;
  if (dx > 0 && swiped_ != ip) return false;  // a swipe to the right only closes an open row
  // A row that is already open passed this test when it was opened, so it may be closed without
  // asking again.
  if (swiped_ != ip && !rowIsSwipeDeletable(*ip)) return false;
  swipeRow_ = ip;
  return true;
}

// Moves the row's cell with the finger and settles it open or closed at the end. A row whose cell
// has left the screen is not moved.
void TableView::handleSwipe(GestureRecognizer& g) {
  auto& pan = static_cast<PanGestureRecognizer&>(g);
  if (!swipeRow_) return;
  IndexPath ip = *swipeRow_;
  auto it = visible_.find(ip);
  if (it == visible_.end()) return;
  auto cell = it->second;
  auto* d = tableDelegate_.get();
  std::string title = d ? d->titleForDeleteConfirmationButton(this, ip) : "删除";
  double buttonWidth = cell->deleteButtonWidth(title);
  switch (pan.state()) {
    case GestureState::Began:
      if (swiped_ && swiped_ != ip) hideDeleteConfirmation(true);
      if (pressed_) {
        setCellHighlighted(*pressed_, false);
        pressed_.reset();
      }
      // Starting from the current offset lets a drag on an open row continue from there and not
      // jump to closed.
      swipeStart_ = cell->swipeOffset();
      if (!swiped_ && d) d->willBeginEditingRow(this, ip);
      // The movement that made the gesture begin is applied right away.
      [[fallthrough]];
    case GestureState::Changed: {
      // Dragging left gives a negative translation, so subtracting it makes the offset grow to the
      // left.
      double offset = swipeStart_ - pan.translationInView(this).x;
      // Past the button's width the row follows at half speed: with a button of 80, a drag of 120
      // gives 80 + 40 / 2 = 100.
      if (offset > buttonWidth) offset = buttonWidth + (offset - buttonWidth) / 2;
      cell->setSwipeOffset(std::max(0.0, offset), title, false);
      break;
    }
    case GestureState::Ended: {
      double v = pan.velocityInView(this).x;
      double offset = cell->swipeOffset();
      // A fast flick decides by its direction alone; otherwise the row opens when more than half
      // of the button shows. With a button of 80, a slow release at 45 opens and one at 35 closes.
      bool open = v < -300 ? true : v > 300 ? false : offset > buttonWidth / 2;
      if (open) {
        showDeleteConfirmation(ip, true);
      } else {
        // hideDeleteConfirmation acts on swiped_ only, so the row is named here first. That slides
        // it back and tells the delegate that the editing announced at the start is over.
        swiped_ = ip;
        hideDeleteConfirmation(true);
      }
      swipeRow_.reset();
      break;
    }
    case GestureState::Cancelled:
      swiped_ = ip;
      hideDeleteConfirmation(true);
      swipeRow_.reset();
      break;
    default: break;
  }
}

void TableView::showDeleteConfirmation(IndexPath ip, bool animated) {
  auto it = visible_.find(ip);
  if (it == visible_.end()) return;
  auto* d = tableDelegate_.get();
  std::string title = d ? d->titleForDeleteConfirmationButton(this, ip) : "删除";
  swiped_ = ip;
  it->second->setSwipeOffset(it->second->deleteButtonWidth(title), title, animated);
}

void TableView::hideDeleteConfirmation(bool animated) {
  if (!swiped_) return;
  IndexPath ip = *swiped_;
  // Cleared before the calls below, so a callback that hides the button again returns at once.
  swiped_.reset();
  if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSwipeOffset(0, {}, animated);
  if (auto* d = tableDelegate_.get(); d && !editing_) d->didEndEditingRow(this, ip);
}

void TableView::deleteConfirmationTapped(TableViewCell* cell) {
  auto ip = indexPathForCell(cell);
  if (!ip) return;
  // Keeps the table alive in case committing the deletion makes its owner drop it.
  auto keep = weak_from_this().lock();
  if (auto* ds = dataSource_.get()) ds->commitEditingStyle(this, TableViewCellEditingStyle::Delete, *ip);
  // If the data source deleted the row through a batch update, that has already closed the swipe
  // and this does nothing. It matters when the row was left in place.
  hideDeleteConfirmation(true);
}

void TableView::accessoryTapped(TableViewCell* cell) {
  auto ip = indexPathForCell(cell);
  if (auto* d = tableDelegate_.get(); d && ip) d->accessoryButtonTapped(this, *ip);
}

// An insert control commits at once, while a delete control first opens the confirmation button;
// tapping it again on the same row closes that button.
void TableView::editingControlTapped(TableViewCell* cell) {
  auto ip = indexPathForCell(cell);
  if (!ip) return;
  auto* d = tableDelegate_.get();
  auto style = d ? d->editingStyleForRow(this, *ip) : TableViewCellEditingStyle::Delete;
  if (style == TableViewCellEditingStyle::Insert) {
    if (auto* ds = dataSource_.get()) ds->commitEditingStyle(this, style, *ip);
    return;
  }
  if (swiped_ == ip) hideDeleteConfirmation(true);
  else {
    hideDeleteConfirmation(true);
    showDeleteConfirmation(*ip, true);
  }
}

// --- Batch updates ---

void TableView::beginUpdates() {
  // Calls may nest. Only the outermost one creates the batch, and only its endUpdates applies it.
  if (updateDepth_++ == 0) pending_ = std::make_unique<Update>();
}

void TableView::endUpdates() {
  // An endUpdates without a matching begin is ignored, which also covers a batch dropped by
  // reloadData.
  if (updateDepth_ == 0) return;
  if (--updateDepth_ > 0) return;
  // Moved out of pending_ first, so that a callback during the update can open a new batch of its
  // own.
  auto update = std::move(pending_);
  if (update) applyUpdates(*update);
}

// Opens its own begin and end pair like the other edit calls below: on its own it takes effect at
// once, inside a batch it just adds to it. Rows are kept in sets, so a path given twice counts
// once.
void TableView::insertRows(const std::vector<IndexPath>& ips, TableViewRowAnimation animation) {
  KIT_ASSERT_MAIN_THREAD();
  beginUpdates();
  for (auto& ip : ips) pending_->insertedRows[ip.section].insert(ip.row);
  pending_->animation = animation;
  endUpdates();
}

void TableView::deleteRows(const std::vector<IndexPath>& ips, TableViewRowAnimation animation) {
  KIT_ASSERT_MAIN_THREAD();
  beginUpdates();
  for (auto& ip : ips) pending_->deletedRows[ip.section].insert(ip.row);
  pending_->animation = animation;
  endUpdates();
}

// These paths name rows as they were before the batch, since applyUpdates looks them up while
// walking the old rows.
void TableView::reloadRows(const std::vector<IndexPath>& ips, TableViewRowAnimation animation) {
  KIT_ASSERT_MAIN_THREAD();
  beginUpdates();
  for (auto& ip : ips) pending_->reloadedRows[ip.section].insert(ip.row);
  pending_->animation = animation;
  endUpdates();
}

void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
  KIT_ASSERT_MAIN_THREAD();
  beginUpdates();
  pending_->insertedSections.insert(sections.begin(), sections.end());
  pending_->animation = animation;
  endUpdates();
}

void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
  KIT_ASSERT_MAIN_THREAD();
  beginUpdates();
  pending_->deletedSections.insert(sections.begin(), sections.end());
  pending_->animation = animation;
  endUpdates();
}

void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
  KIT_ASSERT_MAIN_THREAD();
  beginUpdates();
  pending_->reloadedSections.insert(sections.begin(), sections.end());
  pending_->animation = animation;
  endUpdates();
}

// Builds the new sections beside the old ones, checking the counts on the way, and swaps them in
// only when everything fits. Surviving rows keep their cell, height and selection; the rest is
// read anew.
void TableView::applyUpdates(const Update& u) {
  if (needsReload_) {
    // Nothing shown from the old data yet: the next layout loads the new data as it is.
    setNeedsLayout();
    return;
  }
  auto keep = weak_from_this().lock();
  hideDeleteConfirmation(false);
  if (pressed_) {
    setCellHighlighted(*pressed_, false);
    pressed_.reset();
  }
  auto* ds = dataSource_.get();
  int oldCount = int(sections_.size());
  int newCount = ds ? std::max(0, ds->numberOfSections(this)) : 0;
  auto fail = [&](const std::string& why) {
    log(LogLevel::Warn, "TableView: invalid batch update (%s); reloading", why.c_str());
    reloadData();
  };
  // The new count must equal the old one less the deleted plus the inserted sections: 3 sections
  // with 1 deleted and 2 inserted must give 4. Anything else ends in a reload, with the old
  // sections still untouched.
  if (newCount != oldCount - int(u.deletedSections.size()) + int(u.insertedSections.size()))
    return fail("section count " + std::to_string(newCount) + " after " + std::to_string(oldCount));
  auto sectionMapping = list_detail::mapSections(u, oldCount);
  const auto& sectionMap = sectionMapping.map;
  const auto& freshSections = sectionMapping.fresh;

  // Per surviving section: the row map, checked against the data source's new count.
  std::vector<Section> next(static_cast<size_t>(newCount));
  std::vector<bool> built(static_cast<size_t>(newCount), false);
  std::map<int, std::vector<std::optional<int>>> rowMaps;  // old section -> old row -> new row
  std::map<int, std::set<int>> freshRows;                   // new section -> rows to load anew
  for (int s = 0; s < oldCount; ++s) {
    auto n = sectionMap[size_t(s)];
    // Deleted sections have no new index, and reloaded or inserted ones are built from scratch
    // further down.
    if (!n || freshSections.count(*n)) continue;
    const Section& old = sections_[size_t(s)];
    auto [deleted, inserted, reloaded] = u.rowChanges(s, *n);
    int rows = ds ? std::max(0, ds->numberOfRows(this, *n)) : 0;
    // The same rule for rows: 5 rows with 2 deleted and 1 inserted must now be 4.
    if (rows != old.rows - int(deleted.size()) + int(inserted.size()))
      return fail("section " + std::to_string(*n) + " has " + std::to_string(rows) + " rows, expected " +
                  std::to_string(old.rows - int(deleted.size()) + int(inserted.size())));
    auto& map = rowMaps[s];
    map.resize(size_t(old.rows));
    Section sec;
    sec.rows = rows;
    sec.heights.assign(size_t(rows), 0);
    sec.measured.assign(size_t(rows), false);
    std::vector<bool> carried(size_t(rows), false);
    for (int r = 0; r < old.rows; ++r) {
      auto m = list_detail::mapIndex(r, deleted, inserted);
      if (!m || *m >= rows) continue;
      map[size_t(r)] = m;
      if (reloaded.count(r)) {
        // The row keeps its place in the map but is marked fresh, so mapPath gives no match for it
        // and its old cell is replaced.
        freshRows[*n].insert(*m);
        continue;
      }
      // Carrying the old height and its measured flag over spares a new measurement and keeps the
      // content from jumping.
      sec.heights[size_t(*m)] = old.heights[size_t(r)];
      sec.measured[size_t(*m)] = old.measured[size_t(r)];
      carried[size_t(*m)] = true;
    }
    for (int r = 0; r < rows; ++r) {
      // What was not carried is an inserted or a reloaded row, and its height is asked for again.
      if (carried[size_t(r)]) continue;
      freshRows[*n].insert(r);
      bool measured = true;
      sec.heights[size_t(r)] = rowHeightFor({*n, r}, &measured);
      sec.measured[size_t(r)] = measured;
    }
    sec.header = resolveHeader(*n, SupplementKind::Header);
    sec.footer = resolveHeader(*n, SupplementKind::Footer);
    next[size_t(*n)] = std::move(sec);
    built[size_t(*n)] = true;
  }
  // Sections without a surviving counterpart are read whole, and all their rows count as fresh.
  for (int n = 0; n < newCount; ++n) {
    if (built[size_t(n)]) continue;
    next[size_t(n)] = makeSection(n);
    for (int r = 0; r < next[size_t(n)].rows; ++r) freshRows[n].insert(r);
  }

  // Translates an old path to its new one. There is no result for a deleted or reloaded row, nor
  // for a row whose section was deleted or reloaded.
  auto mapPath = [&](IndexPath ip) -> std::optional<IndexPath> {
    auto it = rowMaps.find(ip.section);
    if (it == rowMaps.end() || ip.row < 0 || ip.row >= int(it->second.size())) return std::nullopt;
    auto row = it->second[size_t(ip.row)];
    auto sec = sectionMap[size_t(ip.section)];
    if (!row || !sec || freshRows[*sec].count(*row)) return std::nullopt;
    return IndexPath{*sec, *row};
  };

  // Cells of surviving rows keep their cell; the others leave.
  auto cells = list_detail::sortVisibleCells(visible_, mapPath);
  // Uses the same map as the cells, so a reloaded row loses its selection along with its old cell.
  selected_ = list_detail::remapSelection(selected_, mapPath);
  // Section views are all released and made again by tile, because section numbers and titles may
  // have changed.
  auto supplements = std::move(supplements_);
  supplements_.clear();
  for (auto& [key, view] : supplements) releaseSupplement(view);

  sections_ = std::move(next);
  // These views are keyed by section number, so an entry from before the update could end up on
  // the wrong section. makeSupplement asks the delegate again instead.
  prefetchedSupplements_.clear();
  visible_ = std::move(cells.survivors);
  // Runs after the new sections are in place and before tile, which places the cells by these
  // offsets.
  computeGeometry();

  // Animates only in a window, since nobody would see it otherwise, and only when view animations
  // are enabled.
  bool animated = u.animation != TableViewRowAnimation::None && window() && View::areAnimationsEnabled();
  auto* d = tableDelegate_.get();
  for (auto& [ip, cell] : cells.leaving) {
    if (d) d->didEndDisplayingCell(this, cell.get(), ip);
    cell->setSwipeOffset(0, {}, false);
    if (animated)
      list_detail::fadeOutLeavingCell(this, cell, kUpdateAnimationDuration, leaving_, visible_, &TableView::enqueueCell);
    else
      enqueueCell(cell);
  }
  // Taken before tile adds cells, so that surviving cells can be told from those that have just
  // come in.
  auto before = list_detail::cellSet(visible_);
  tile();
  updateEmptyDataSet();
  if (!animated) return;
  // The cells already stand at their new frames; the old frames are passed along so that survivors
  // can move from where they were, and the last argument tells which rows are fresh.
  list_detail::animateUpdatedCells(visible_, cells.oldFrames, before, kUpdateAnimationDuration,
                                   [&](IndexPath ip) { return freshRows[ip.section].count(ip.row) > 0; });
}

}  // namespace kit
