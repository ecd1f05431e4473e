#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/ui/CollectionView.h"
#include "kit/ui/View.h"

namespace kit {
class CollectionViewFlowLayout;
}

// A row of titles on a horizontally scrolling collection view: the selected title orange, the
// others grey, a tap reported with the title's index path. Up to five titles share the main
// screen's width equally; from six on each gets a fifth of it and the row scrolls.
class PXMHorScrollItem : public kit::View,
                         public kit::CollectionViewDataSource,
                         public kit::CollectionViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "horCollectionViewID";
  static constexpr double kDefaultItemHeight = 40;
  static constexpr size_t kMaxItemsPerScreen = 5;

  PXMHorScrollItem();
  explicit PXMHorScrollItem(const kit::Rect& frame);
  ~PXMHorScrollItem() override;

  // Setting the titles sets the item height back to 40.
  const std::vector<std::string>& itemNames() const { return itemNames_; }
  void setItemNames(std::vector<std::string> names);

  // Sizes the items (width from the main screen, 0 without titles) and reloads.
  double itemHeight() const { return itemHeight_; }
  void setItemHeight(double height);

  // Selects that title, animated, without scrolling; the block is not called.
  int64_t index() const { return index_; }
  void setIndex(int64_t index);

  // Called with the tapped title's index path.
  using DidSelectItemBlock = std::function<void(kit::IndexPath)>;
  const DidSelectItemBlock& didSelectItemBlock() const { return didSelectItemBlock_; }
  void setDidSelectItemBlock(DidSelectItemBlock block) { didSelectItemBlock_ = std::move(block); }

  kit::CollectionView* collectionView() const { return collectionView_.get(); }
  kit::CollectionViewFlowLayout* flowLayout() const { return flowLayout_.get(); }

  // Data source and delegate of the strip.
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView* collectionView,
                                                       kit::IndexPath indexPath) override;
  void didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) override;

 private:
  void configeCollectionView();

  std::vector<std::string> itemNames_;
  double itemHeight_ = 0;
  int64_t index_ = 0;
  DidSelectItemBlock didSelectItemBlock_;
  std::shared_ptr<kit::CollectionViewFlowLayout> flowLayout_;
  std::shared_ptr<kit::CollectionView> collectionView_;
};
