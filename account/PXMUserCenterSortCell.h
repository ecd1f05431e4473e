#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/core/Value.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/TableViewCell.h"

namespace kit {
class CollectionViewFlowLayout;
}

// The user centre's module grid ("userCenterSortID"): one table row holding a horizontal
// collection of icons that share the screen's width equally. A tap on an icon hands the item's
// dictionary (`imageName`, `title`, `className`) to the module block.
class PXMUserCenterSortCell : public kit::TableViewCell,
                              public kit::CollectionViewDataSource,
                              public kit::CollectionViewDelegate {
 public:
  static constexpr const char* kIdentifier = "userCenterSortID";
  using ModuleBlock = std::function<void(const kit::Value::Dictionary& item)>;

  explicit PXMUserCenterSortCell(const std::string& reuseIdentifier = kIdentifier);
  ~PXMUserCenterSortCell() override;

  // The screen width × 0.224.
  static double height();

  const kit::Value::Array& sourceArr() const { return sourceArr_; }
  // Stores the items and reloads the grid.
  void setSourceArr(const kit::Value::Array& items);
  void setCenterSortCellModuleBlock(ModuleBlock block) { moduleBlock_ = std::move(block); }

  kit::CollectionView* collectionView();
  kit::CollectionViewFlowLayout* flowLayout();

  // Each icon is (screen width / item count) × height().
  void layoutSubviews() override;

  // kit::CollectionViewDataSource / Delegate
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView*,
                                                       kit::IndexPath indexPath) override;
  void didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) override;

 private:
  kit::Value::Array sourceArr_;
  std::shared_ptr<kit::CollectionView> collectionView_;
  std::shared_ptr<kit::CollectionViewFlowLayout> flowLayout_;
  ModuleBlock moduleBlock_;
};
