#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/core/Object.h"
#include "kit/ui/IndexPath.h"

namespace kit {

class CollectionView;

// Kinds of the supplementary views that flow layouts place, with the platform's names.
inline constexpr const char* kCollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
inline constexpr const char* kCollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

enum class CollectionElementCategory { Cell, SupplementaryView };

// Where and how one element of a collection view is shown (the platform's
// UICollectionViewLayoutAttributes), in content coordinates.
struct CollectionViewLayoutAttributes {
  IndexPath indexPath;
  CollectionElementCategory category = CollectionElementCategory::Cell;
  std::string kind;  // supplementary views only
  Rect frame;
  AffineTransform transform;
  double alpha = 1;
  int zIndex = 0;
  bool hidden = false;

  Point center() const { return frame.center(); }
  Size size() const { return frame.size; }
};

// Places the elements of a collection view (the platform's UICollectionViewLayout). The
// collection view calls prepareLayout after its data or size changed, then asks for the
// elements in the rectangle on screen. Subclasses compute what they need in prepareLayout.
class CollectionViewLayout : public Object {
 public:
  ~CollectionViewLayout() override = default;

  CollectionView* collectionView() const;

  virtual void prepareLayout() {}
  virtual Size collectionViewContentSize() const { return {}; }
  virtual std::vector<CollectionViewLayoutAttributes> layoutAttributesForElements(const Rect& rect) const {
    (void)rect;
    return {};
  }
  virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItem(IndexPath indexPath) const {
    (void)indexPath;
    return std::nullopt;
  }
  virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryView(const std::string& kind,
                                                                                            IndexPath indexPath) const {
    (void)kind, (void)indexPath;
    return std::nullopt;
  }
  // Whether a change of the collection view's bounds to `newBounds` needs a new prepareLayout
  // (the default: when the size changes).
  virtual bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const;
  // Where a scroll released with `velocity` should come to rest.
  virtual Point targetContentOffset(Point proposed, Point velocity) const {
    (void)velocity;
    return proposed;
  }
  // A cell measured itself (estimated sizes): returns whether the layout changed.
  virtual bool setPreferredItemSize(IndexPath indexPath, Size size) {
    (void)indexPath, (void)size;
    return false;
  }
  // Estimated item sizes in use: cells are asked for their preferred size.
  virtual bool usesPreferredItemSizes() const { return false; }
  // The collection view's data was reloaded or changed: forget what was measured per item.
  virtual void prepareForDataChange() {}

  // Asks for a new prepareLayout before the next layout pass.
  void invalidateLayout();

 private:
  friend class CollectionView;
  Weak<CollectionView> collectionView_;
};

}  // namespace kit
