#include "catalogue/PXMHeaderBaseView.h"

#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMMovieTagsModel.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/Screen.h"

bool PXMHeaderEntry::state() const {
  if (category) return category->headerTitleState();
  if (tag) return tag->secondTitleState();
  return true;
}

void PXMHeaderEntry::setState(bool state) const {
  if (category) category->setHeaderTitleState(state);
  if (tag) tag->setSecondTitleState(state);
}

PXMHeaderBaseView::PXMHeaderBaseView() = default;

PXMHeaderBaseView::PXMHeaderBaseView(const kit::Rect& frame) : kit::View(frame) {}

PXMHeaderBaseView::~PXMHeaderBaseView() {
  if (collectionView_) {
    collectionView_->setDataSource({});
    collectionView_->setDelegate({});
  }
}

kit::CollectionViewFlowLayout* PXMHeaderBaseView::flowLayout() {
  if (!flowLayout_) {
    flowLayout_ = std::make_shared<kit::CollectionViewFlowLayout>();
    flowLayout_->setScrollDirection(kit::CollectionViewScrollDirection::Horizontal);
    flowLayout_->setMinimumLineSpacing(0);
    flowLayout_->setMinimumInteritemSpacing(kItemSpacing);
    flowLayout_->setSectionInset({0, 0, 0, 0});
    flowLayout_->setItemSize({kit::Screen::main().bounds().width() / 6, kItemHeight});
  }
  return flowLayout_.get();
}

kit::CollectionView* PXMHeaderBaseView::collectionView() {
  if (!collectionView_) {
    flowLayout();
    collectionView_ = kit::make<kit::CollectionView>(kit::Rect{}, flowLayout_);
    collectionView_->setBackgroundColor(kit::Color::whiteColor());
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setDataSource(kit::Weak<kit::CollectionViewDataSource>(this));
    collectionView_->setDelegate(kit::Weak<kit::CollectionViewDelegate>(this));
  }
  return collectionView_.get();
}

void PXMHeaderBaseView::setSelectedIndex(int64_t index) {
  selectedIndex_ = index;
  setCollectionViewSelectedItem(index);
}

void PXMHeaderBaseView::setCollectionViewSelectedItem(int64_t k) {
  for (size_t i = 0; i < itemNames_.size(); ++i) itemNames_[i].setState(int64_t(i) != k);
  collectionView()->reloadData();
}

void PXMHeaderBaseView::didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) {
  setCollectionViewSelectedItem(indexPath.item());
}
