/*
 * Shows titles as a horizontal collection view filling the strip and passes taps to a block. The
 * constructors set up the flow layout and the collection view, with this object as both data
 * source and delegate. setItemNames stores the titles and goes on to setItemHeight, which sizes
 * the items and reloads. The collection view then asks numberOfItems and cellForItem for its
 * content, and both read itemNames_.
 */
#include "app/controls/PXMHorScrollItem.h"

#include <map>
#include <string>
#include <utility>

#include "app/controls/PXMHorCollectionViewCell.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"

PXMHorScrollItem::PXMHorScrollItem() : kit::View() {
  configeCollectionView();
}

PXMHorScrollItem::PXMHorScrollItem(const kit::Rect& frame) : kit::View(frame) {
  configeCollectionView();
}

PXMHorScrollItem::~PXMHorScrollItem() = default;

void PXMHorScrollItem::configeCollectionView() {
  if (!flowLayout_) {
    flowLayout_ = std::make_shared<kit::CollectionViewFlowLayout>();
    // Zero insets and spacing make the items' widths add up to exactly the screen's width when all
    // titles fit on one screen.
    flowLayout_->setSectionInset({});
    flowLayout_->setMinimumLineSpacing(0);
    flowLayout_->setMinimumInteritemSpacing(0);
    flowLayout_->setScrollDirection(kit::CollectionViewScrollDirection::Horizontal);
  }
  if (!collectionView_) {
    collectionView_ = std::make_shared<kit::CollectionView>(kit::Rect{}, flowLayout_);
    collectionView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setBounces(false);
    collectionView_->setBackgroundColor(kit::Color::whiteColor());
    collectionView_->setDelegate(this);
    collectionView_->setDataSource(this);
    collectionView_->setScrollsToTop(false);
  }
  addSubview(collectionView_);
  // The key has to match the bracketed name in the two formats, which together pin the collection
  // view to all four edges of the strip.
  const std::map<std::string, kit::View*> views{{"_collectionView", collectionView_.get()}};
  addConstraints(kit::LayoutConstraint::visualFormat("H:|[_collectionView]|", {}, views));
  addConstraints(kit::LayoutConstraint::visualFormat("V:|[_collectionView]|", {}, views));
  // The builder goes through loadFromNib so that each new cell arrives already awoken.
  collectionView_->registerClass(
      [](const std::string&) { return PXMHorCollectionViewCell::loadFromNib(); }, kCellIdentifier);
}

void PXMHorScrollItem::setItemNames(std::vector<std::string> names) {
  itemNames_ = std::move(names);
  // Sizes the items and reloads, but also puts the height back to the default, so a different
  // height has to be set after the names.
  setItemHeight(kDefaultItemHeight);
}

void PXMHorScrollItem::setItemHeight(double height) {
  itemHeight_ = height;
  const size_t count = itemNames_.size();
  // Titles up to the maximum share the screen evenly, so two on a screen 320 wide get 160 each if
  // the maximum is at least two. Beyond the maximum the width stops shrinking and the rest are
  // reached by scrolling.
  const size_t perScreen = count > kMaxItemsPerScreen ? kMaxItemsPerScreen : count;
  // The share of the screen's width, not of the strip's own frame; no titles, no width.
  const double width =
      perScreen == 0 ? 0 : kit::Screen::main().bounds().width() / static_cast<double>(perScreen);
  flowLayout_->setItemSize({width, height});
  collectionView_->reloadData();
}

void PXMHorScrollItem::setIndex(int64_t index) {
  index_ = index;
  collectionView_->selectItem(kit::IndexPath::forItem(static_cast<int>(index), 0), true,
                              kit::CollectionViewScrollPosition::None);
}

int PXMHorScrollItem::numberOfItems(kit::CollectionView*, int) {
  return static_cast<int>(itemNames_.size());
}

std::shared_ptr<kit::CollectionViewCell> PXMHorScrollItem::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  auto cell =
      collectionView->dequeueReusableCell<PXMHorCollectionViewCell>(kCellIdentifier, indexPath);
  // The data source has to return a cell, so a plain empty one is used when the dequeue gives
  // none.
  if (!cell) return std::make_shared<kit::CollectionViewCell>();
  const size_t item = static_cast<size_t>(indexPath.item());
  // An index past the end of the names leaves the cell's text as it was instead of reading outside
  // the vector.
  if (item < itemNames_.size()) cell->title()->setText(itemNames_[item]);
  // A reused cell shows the line again unless it is the first title's.
  cell->lineView()->setHidden(indexPath.item() == 0);
  return cell;
}

void PXMHorScrollItem::didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) {
  // A copy: the block may replace itself.
  if (DidSelectItemBlock block = didSelectItemBlock_) block(indexPath);
}
