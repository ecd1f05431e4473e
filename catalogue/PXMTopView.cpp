/*
 * Shows a list of categories as a strip of cells and passes taps to a delegate. setTopViewArr
 * wraps the categories into the base class's itemNames and reloads the strip; cellForItem and
 * didSelectItem then read from itemNames, not from topViewArr_. Both constructors go through
 * setUp, which registers the cell class before the strip is put on screen.
 */
#include "catalogue/PXMTopView.h"

#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMTopCollectionViewCell.h"

PXMTopView::PXMTopView() {
  setUp();
}

PXMTopView::PXMTopView(const kit::Rect& frame) : PXMHeaderBaseView(frame) {
  setUp();
}

PXMTopView::~PXMTopView() = default;

void PXMTopView::setUp() {
  setBackgroundColor(kit::Color::whiteColor());
  configeCollectionView();
}

void PXMTopView::configeCollectionView() {
  bottomLine_ = kit::make<kit::View>();
  bottomLine_->setBackgroundColor(kit::Color::rgb(221, 221, 221));
  addSubview(bottomLine_);
  kit::CollectionView* strip = collectionView();
  strip->registerClass<PXMTopCollectionViewCell>(PXMTopCollectionViewCell::kReuseIdentifier);
  addSubview(strip->shared<kit::View>());
}

void PXMTopView::layoutSubviews() {
  PXMHeaderBaseView::layoutSubviews();
  const kit::Rect b = bounds();
  collectionView()->setFrame({0, 0, b.width(), b.height()});
  // The line starts at y = height, just outside the bounds, so a bar 40 high has it at 40 to 40.5
  // and it shows only while the view does not clip.
  bottomLine_->setFrame({0, b.height(), b.width(), kBottomLineHeight});
}

void PXMTopView::setTopViewArr(const std::vector<std::shared_ptr<PXMMovieSortModel>>& list) {
  // The flag lets a first, empty list through, which would otherwise equal the empty start value;
  // the comparison is by record pointer, not content.
  if (hasTopViewArr_ && list == topViewArr_) return;
  hasTopViewArr_ = true;
  topViewArr_ = list;
  for (const auto& category : list) itemNames().push_back({category, nullptr});
  collectionView()->reloadData();
}

std::shared_ptr<kit::CollectionViewCell> PXMTopView::cellForItem(kit::CollectionView* view,
                                                                 kit::IndexPath indexPath) {
  auto cell = view->dequeueReusableCell<PXMTopCollectionViewCell>(
      PXMTopCollectionViewCell::kReuseIdentifier, indexPath);
  const size_t i = size_t(indexPath.item());
  if (i >= itemNames().size() || !itemNames()[i].category) return cell;
  const PXMMovieSortModel& category = *itemNames()[i].category;
  cell->setItemType(PXMTopCollectionViewCell::kTypeCategory);
  cell->setItemState(category.headerTitleState());
  cell->setTitle(category.cate_name().value_or(""));
  return cell;
}

void PXMTopView::didSelectItem(kit::CollectionView* view, kit::IndexPath indexPath) {
  PXMHeaderBaseView::didSelectItem(view, indexPath);
  const int64_t i = indexPath.item();
  if (i < 0 || size_t(i) >= itemNames().size()) return;
  if (PXMHeaderBaseViewDelegate* d = delegate()) d->clickHeaderViewItemState(0, itemNames()[i], i);
}
