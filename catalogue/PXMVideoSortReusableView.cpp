/*
 * Wraps the tag row and sort buttons as a grid section header, hands them the category and
 * stretches them over its bounds. Its hit test also switches the hosting pager's scrolling.
 */
#include "catalogue/PXMVideoSortReusableView.h"

#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMSecondaryView.h"
#include "kit/ui/CollectionView.h"

PXMVideoSortReusableView::PXMVideoSortReusableView() {
  build();
}

PXMVideoSortReusableView::PXMVideoSortReusableView(const kit::Rect& frame)
    : kit::CollectionReusableView(frame) {
  build();
}

PXMVideoSortReusableView::~PXMVideoSortReusableView() = default;

void PXMVideoSortReusableView::build() {
  setBackgroundColor(kit::Color::whiteColor());
  // The bounds may still be empty here; layoutSubviews sets the frame again.
  secondView_ = kit::make<PXMSecondaryView>(kit::Rect{0, 0, bounds().width(), bounds().height()});
  addSubview(secondView_);
}

void PXMVideoSortReusableView::setSortModel(std::shared_ptr<PXMMovieSortModel> model) {
  sortModel_ = std::move(model);
  secondView_->setSecSortModel(sortModel_);
}

kit::View* PXMVideoSortReusableView::hitTest(kit::Point point, const kit::Event* event) {
  if (kit::CollectionView* pager = superView_.get()) {
    const kit::Rect b = bounds();
    const bool inside =
        point.x >= b.minX() && point.x < b.maxX() && point.y >= b.minY() && point.y < b.maxY();
    // The switch is a side effect of hit testing and holds until a later hit test or other code
    // changes it. The right and bottom edges count as outside.
    pager->setScrollEnabled(!inside);
  }
  return kit::CollectionReusableView::hitTest(point, event);
}

void PXMVideoSortReusableView::layoutSubviews() {
  kit::CollectionReusableView::layoutSubviews();
  secondView_->setFrame(bounds());
}
