#include "kit/ui/CollectionViewLayout.h"

#include "kit/ui/CollectionView.h"

namespace kit {

CollectionView* CollectionViewLayout::collectionView() const { return collectionView_.get(); }

bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const {
  CollectionView* cv = collectionView();
  return !cv || cv->bounds().size != newBounds.size;
}

void CollectionViewLayout::invalidateLayout() {
  if (CollectionView* cv = collectionView()) cv->layoutDidInvalidate();
}

}  // namespace kit
