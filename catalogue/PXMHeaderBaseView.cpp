/*
 * Keeps a horizontal strip of entries and their highlight. The flags live in the category or tag
 * models, not in the strip, so a change is written to the models first and the collection view
 * then reloads to show it. Both setSelectedIndex and a tap go through
 * setCollectionViewSelectedItem.
 */
#include "catalogue/PXMHeaderBaseView.h"

#include "app/base/PXMFlowGrid.h"
#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMMovieTagsModel.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/Screen.h"

bool PXMHeaderEntry::state() const {
  if (category) return category->headerTitleState();
  if (tag) return tag->secondTitleState();
  return true;
}

// Const because it writes to the shared model, not to the entry; copies of an entry therefore
// share one flag.
void PXMHeaderEntry::setState(bool state) const {
  if (category) category->setHeaderTitleState(state);
  if (tag) tag->setSecondTitleState(state);
}

PXMHeaderBaseView::PXMHeaderBaseView() = default;

PXMHeaderBaseView::PXMHeaderBaseView(const kit::Rect& frame) : kit::View(frame) {}

// The collection view is shared and may outlive this object, so it must stop referring to it.
PXMHeaderBaseView::~PXMHeaderBaseView() {
  if (collectionView_) {
    collectionView_->setDataSource({});
    collectionView_->setDelegate({});
  }
}

kit::CollectionViewFlowLayout* PXMHeaderBaseView::flowLayout() {
  // Called for its side effect: making the collection view also fills flowLayout_.
  collectionView();
  return flowLayout_.get();
}

kit::CollectionView* PXMHeaderBaseView::collectionView() {
  if (!collectionView_) {
    collectionView_ =
        PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Horizontal,
                    .itemSize = kit::Size{kit::Screen::main().bounds().width() / 6, kItemHeight},
                    .lineSpacing = 0,
                    .itemSpacing = kItemSpacing,
                    .sectionInset = kit::EdgeInsets{0, 0, 0, 0},
                    .dataSource = this,
                    .delegate = this,
                    .background = kit::Color::whiteColor(),
                    .showsHorizontalIndicator = false}
            .make(&flowLayout_);
  }
  return collectionView_.get();
}

void PXMHeaderBaseView::setSelectedIndex(int64_t index) {
  selectedIndex_ = index;
  setCollectionViewSelectedItem(index);
}

void PXMHeaderBaseView::setCollectionViewSelectedItem(int64_t k) {
  // With three entries and k = 1 the flags become true, false, true. A k outside the list, such as
  // -1, highlights none.
  for (size_t i = 0; i < itemNames_.size(); ++i) itemNames_[i].setState(int64_t(i) != k);
  collectionView()->reloadData();
}

void PXMHeaderBaseView::didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) {
  // Moves the highlight only: selectedIndex_ keeps its value and the delegate is not called here.
  setCollectionViewSelectedItem(indexPath.item());
}
