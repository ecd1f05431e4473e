/*
 * Fills one page of a pager with a grouped table in which each column takes three sections of one
 * row. Section s belongs to column s / 3, and s % 3 picks the row: kind, featured slide or poster
 * strip; the row heights, header heights and colours follow the same arithmetic, so they must
 * change together. setWatchDataSource stores the lists and reloads, cellForRow hands the records
 * to the row cells, and their taps come back here as delegate calls that are forwarded to the
 * callbacks.
 */
#include "catalogue/PXMWatchVideoViewCell.h"

#include <utility>

#include "catalogue/PXMMovieColumModel.h"
#include "catalogue/PXMVideoTypeViewCell.h"

PXMWatchVideoViewCell::PXMWatchVideoViewCell() {
  setupSuperUI();
}

PXMWatchVideoViewCell::PXMWatchVideoViewCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame) {
  setupSuperUI();
}

// The table is shared and may outlive this cell, so its links back are cut before the members go.
PXMWatchVideoViewCell::~PXMWatchVideoViewCell() {
  tableView_->setDataSource({});
  tableView_->setDelegate({});
}

void PXMWatchVideoViewCell::setupSuperUI() {
  // The empty frame is provisional; layoutSubviews stretches the table over the content view.
  tableView_ = kit::make<kit::TableView>(kit::Rect{}, kit::TableViewStyle::Grouped);
  contentView()->addSubview(tableView_);
  configTableView();
}

// Needs tableView_ to exist. The three classes must be registered before any reload, because
// cellForRow dequeues by these identifiers.
void PXMWatchVideoViewCell::configTableView() {
  kit::TableView* table = tableView_.get();
  table->setDataSource(kit::Weak<kit::TableViewDataSource>(this));
  table->setDelegate(kit::Weak<kit::TableViewDelegate>(this));
  table->registerClass(
      [](const std::string& id) -> std::shared_ptr<kit::TableViewCell> {
        return PXMCenterViewCell::loadFromNib(id);
      },
      PXMCenterViewCell::kReuseIdentifier);
  table->registerClass(
      [](const std::string& id) -> std::shared_ptr<kit::TableViewCell> {
        return PXMVideoTypeViewCell::loadFromNib(id);
      },
      PXMVideoTypeViewCell::kReuseIdentifier);
  table->registerClass(
      [](const std::string& id) -> std::shared_ptr<kit::TableViewCell> {
        return PXMVideoTableCell::loadFromNib(id);
      },
      PXMVideoTableCell::kReuseIdentifier);
  table->setTableFooterView(kit::make<kit::View>());
  table->setBounces(false);
  table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
  table->setShowsVerticalScrollIndicator(false);
  table->setBackgroundColor(kit::Color::rgb(239, 239, 239));
  table->setContentInset({kTopInset, 0, kBottomInset, 0});
  // Starts the table scrolled to the top of its inset, so the first row appears 107 points down
  // instead of at the very top.
  table->setContentOffset({0, -kTopInset}, false);
}

void PXMWatchVideoViewCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  tableView_->setFrame(contentView()->bounds());
}

// Both lists are in place before the reload, because the section count and the rows are read from
// them. The reload is unconditional, but row cells that get the record they already show skip
// their own update.
void PXMWatchVideoViewCell::setWatchDataSource(Columns columns, Slides slides) {
  columModels_ = std::move(columns);
  specialListModels_ = std::move(slides);
  tableView_->reloadData();
}

std::shared_ptr<PXMSlideShowListModel> PXMWatchVideoViewCell::slideForColumn(size_t c) const {
  // Must come first, as back() is undefined on an empty vector. With two slides and four columns,
  // the columns get slides 0, 1, 1 and 1.
  if (specialListModels_.empty()) return nullptr;
  return c < specialListModels_.size() ? specialListModels_[c] : specialListModels_.back();
}

std::shared_ptr<kit::TableViewCell> PXMWatchVideoViewCell::cellForRow(kit::TableView* table,
                                                                      kit::IndexPath indexPath) {
  // Section 7, for example, is column 2 (7 / 3) and its slide row (7 % 3 is 1). A column index
  // past the list gives a null record rather than an invalid read.
  const size_t s = size_t(indexPath.section);
  const size_t c = s / 3;
  const auto column = c < columModels_.size() ? columModels_[c] : nullptr;
  switch (s % 3) {
    case 0: {
      auto cell = table->dequeueReusableCell<PXMVideoTypeViewCell>(
          PXMVideoTypeViewCell::kReuseIdentifier, indexPath);
      cell->setColumModel(column);
      return cell;
    }
    case 1: {
      auto cell = table->dequeueReusableCell<PXMCenterViewCell>(PXMCenterViewCell::kReuseIdentifier,
                                                                indexPath);
      // Set on each dequeue, since the cell may be new or reused.
      cell->setDelegate(kit::Weak<PXMCenterViewCellDelegate>(this));
      cell->setListModel(slideForColumn(c));
      return cell;
    }
    default: {
      auto cell = table->dequeueReusableCell<PXMVideoTableCell>(PXMVideoTableCell::kReuseIdentifier,
                                                                indexPath);
      cell->setDelegate(kit::Weak<PXMVideoTableCellDelegate>(this));
      cell->setModel(column);
      return cell;
    }
  }
}

double PXMWatchVideoViewCell::heightForRow(kit::TableView*, kit::IndexPath indexPath) {
  switch (indexPath.section % 3) {
    case 0:
      return PXMVideoTypeViewCell::height();
    case 1:
      return PXMCenterViewCell::height();
    default:
      return PXMVideoTableCell::height();
  }
}

// Sections 0, 1, 2 and 3 get 0.001, 0.001, 10 and 10: no visible gap above the first column or its
// slide, a gap above each strip and one above each later column.
double PXMWatchVideoViewCell::heightForHeader(kit::TableView*, int section) {
  switch (section % 3) {
    case 0:
      return section == 0 ? 0.001 : 10;
    case 1:
      return 0.001;
    default:
      return 10;
  }
}

std::shared_ptr<kit::View> PXMWatchVideoViewCell::viewForHeader(kit::TableView*, int section) {
  auto gap = kit::make<kit::View>();
  // Between a column's strip and the next column's kind the grey shows; inside a column white.
  gap->setBackgroundColor(section % 3 == 2 ? kit::Color::whiteColor()
                                           : kit::Color::rgb(239, 239, 239));
  return gap;
}

std::shared_ptr<kit::View> PXMWatchVideoViewCell::viewForFooter(kit::TableView*, int) {
  return kit::make<kit::View>();
}

// A missing cell or an unset callback makes the tap do nothing.
void PXMWatchVideoViewCell::handleCurrentViewCell(PXMCenterViewCell* cell) {
  if (cell && videoDetailVCWithSlideModel_) videoDetailVCWithSlideModel_(cell->listModel());
}

void PXMWatchVideoViewCell::videoTableCell(PXMVideoTableCell*,
                                           const std::shared_ptr<PXMMovieModel>& item,
                                           kit::IndexPath) {
  if (videoDetailVCWithMovieModel_) videoDetailVCWithMovieModel_(item);
}

// Passes the cell itself, so the receiver can read the column from its model().
void PXMWatchVideoViewCell::selectVideoTableCell(PXMVideoTableCell* cell) {
  if (videoVerticalListVCWtihCell_) videoVerticalListVCWtihCell_(cell);
}
