#pragma once

#include <map>
#include <vector>

#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewLayout.h"

namespace kit {

enum class CollectionViewScrollDirection { Vertical, Horizontal };

// Per-section answers for a flow layout, asked of the collection view's delegate when it
// derives from this class (the platform's UICollectionViewDelegateFlowLayout). Each default
// returns the layout's own property.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
 public:
  ~CollectionViewDelegateFlowLayout() override = 0;  // a protocol stays abstract (see kit::Weak)
  virtual Size sizeForItem(CollectionView*, CollectionViewLayout* layout, IndexPath indexPath);
  virtual EdgeInsets insetForSection(CollectionView*, CollectionViewLayout* layout, int section);
  virtual double minimumLineSpacingForSection(CollectionView*, CollectionViewLayout* layout, int section);
  virtual double minimumInteritemSpacingForSection(CollectionView*, CollectionViewLayout* layout, int section);
  virtual Size referenceSizeForHeader(CollectionView*, CollectionViewLayout* layout, int section);
  virtual Size referenceSizeForFooter(CollectionView*, CollectionViewLayout* layout, int section);
};
inline CollectionViewDelegateFlowLayout::~CollectionViewDelegateFlowLayout() = default;

// Lines of items (the platform's UICollectionViewFlowLayout). In a vertical layout items fill
// rows from left to right and rows go down; in a horizontal one items fill columns from top
// to bottom and columns go right. A line holds as many items as fit between the section's
// insets with at least the inter-item spacing; its items are then spread so that the first
// and the last touch the insets (a lone item stays at the leading inset), and each is centred
// across the line. Lines are at least the line spacing apart. Sections stack with their
// header above (left of) and footer below (right of) them.
class CollectionViewFlowLayout : public CollectionViewLayout {
 public:
  CollectionViewScrollDirection scrollDirection() const { return direction_; }
  void setScrollDirection(CollectionViewScrollDirection direction);
  Size itemSize() const { return itemSize_; }
  void setItemSize(Size size);
  // Non-zero: items start at this size and take the size their cells prefer once shown.
  Size estimatedItemSize() const { return estimatedItemSize_; }
  void setEstimatedItemSize(Size size);
  double minimumLineSpacing() const { return lineSpacing_; }
  void setMinimumLineSpacing(double spacing);
  double minimumInteritemSpacing() const { return interitemSpacing_; }
  void setMinimumInteritemSpacing(double spacing);
  EdgeInsets sectionInset() const { return sectionInset_; }
  void setSectionInset(const EdgeInsets& inset);
  // Only the height (vertical) or the width (horizontal) counts.
  Size headerReferenceSize() const { return headerSize_; }
  void setHeaderReferenceSize(Size size);
  Size footerReferenceSize() const { return footerSize_; }
  void setFooterReferenceSize(Size size);
  // Headers stay in view at the top of their section while it scrolls (vertical layouts).
  bool sectionHeadersPinToVisibleBounds() const { return pinHeaders_; }
  void setSectionHeadersPinToVisibleBounds(bool pin);

  void prepareLayout() override;
  Size collectionViewContentSize() const override { return contentSize_; }
  std::vector<CollectionViewLayoutAttributes> layoutAttributesForElements(const Rect& rect) const override;
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForItem(IndexPath indexPath) const override;
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryView(const std::string& kind,
                                                                                    IndexPath indexPath) const override;
  bool setPreferredItemSize(IndexPath indexPath, Size size) override;
  bool usesPreferredItemSizes() const override { return !estimatedItemSize_.isZero(); }
  void prepareForDataChange() override { preferred_.clear(); }

 private:
  struct Line {
    double start = 0, extent = 0;  // along the scroll direction
    int first = 0, count = 0;
  };
  struct Section {
    Rect header, footer;
    Rect body;  // from the header's end to the footer's start
    std::vector<Rect> items;
    std::vector<Line> lines;
  };
  Rect pinnedHeader(int section) const;

  CollectionViewScrollDirection direction_ = CollectionViewScrollDirection::Vertical;
  Size itemSize_{50, 50};
  Size estimatedItemSize_;
  double lineSpacing_ = 10;
  double interitemSpacing_ = 10;
  EdgeInsets sectionInset_;
  Size headerSize_, footerSize_;
  bool pinHeaders_ = false;

  std::vector<Section> sections_;
  Size contentSize_;
  std::map<IndexPath, Size> preferred_;
};

}  // namespace kit
