#include "app/base/PXMBaseCollectionView.h"

#include "kit/render/Image.h"
#include "kit/ui/CollectionViewFlowLayout.h"

namespace {

std::shared_ptr<kit::CollectionViewLayout> orFlowLayout(
    std::shared_ptr<kit::CollectionViewLayout> layout) {
  return layout ? std::move(layout) : std::make_shared<kit::CollectionViewFlowLayout>();
}

}  // namespace

PXMBaseCollectionView::PXMBaseCollectionView(const kit::Rect& frame,
                                             std::shared_ptr<kit::CollectionViewLayout> layout)
    : kit::CollectionView(frame, orFlowLayout(std::move(layout))) {
  configEmptyView();
}

PXMBaseCollectionView::~PXMBaseCollectionView() = default;

void PXMBaseCollectionView::configEmptyView() {
  setEmptyDataSetSource(this);
  setEmptyDataSetDelegate(this);
}
