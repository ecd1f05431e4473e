/*
 * Hosts a list page's view inside a pager cell, keeps it at the cell's size and detaches it on
 * reuse.
 */
#include "catalogue/PXMVideoSortCollectionViewCell.h"

#include <utility>

#include "catalogue/PXMVideoSortViewController.h"

PXMVideoSortCollectionViewCell::~PXMVideoSortCollectionViewCell() = default;

void PXMVideoSortCollectionViewCell::setSortVC(std::shared_ptr<PXMVideoSortViewController> page) {
  sortVC_ = std::move(page);
  if (!sortVC_) return;
  const auto& pageView = sortVC_->view();
  pageView->setFrame(contentView()->bounds());
  contentView()->addSubview(pageView);
}

void PXMVideoSortCollectionViewCell::prepareForReuse() {
  kit::CollectionViewCell::prepareForReuse();
  // Iterates over a copy, because each removal changes the subview list.
  for (const auto& subview : std::vector(contentView()->subviews())) subview->removeFromSuperview();
  if (sortVC_ && sortVC_->parentViewController()) sortVC_->removeFromParentViewController();
}

void PXMVideoSortCollectionViewCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  // sortVC_ stays set after reuse, so the page's view may be in another cell by now; only a view
  // still in this one is resized.
  if (sortVC_ && sortVC_->isViewLoaded() && sortVC_->view()->superview() == contentView())
    sortVC_->view()->setFrame(contentView()->bounds());
}
