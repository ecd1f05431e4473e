#include "kit/ui/CollectionReusableView.h"

namespace kit {

void CollectionReusableView::applyLayoutAttributes(const CollectionViewLayoutAttributes& a) {
  // The frame is set without the transform, then the transform is applied about the centre.
  if (!transform().isIdentity()) setTransform({});
  if (frame() != a.frame) setFrame(a.frame);
  if (!a.transform.isIdentity()) setTransform(a.transform);
  if (alpha() != a.alpha) setAlpha(a.alpha);
  if (isHidden() != a.hidden) setHidden(a.hidden);
}

CollectionViewLayoutAttributes CollectionReusableView::preferredLayoutAttributesFitting(
    const CollectionViewLayoutAttributes& attributes) {
  CollectionViewLayoutAttributes result = attributes;
  Size fit = sizeThatFits(attributes.frame.size);
  if (fit.width > 0 && fit.height > 0) result.frame.size = fit;
  return result;
}

}  // namespace kit
