#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/ui/CollectionView.h"
#include "kit/ui/View.h"

class PXMMovieSortModel;
class PXMMovieTagsModel;
namespace kit {
class CollectionViewFlowLayout;
}  // namespace kit

// One entry of a row of selectable entries: a category (the category bar) or a tag (the tag
// row); exactly one of the two is set.
struct PXMHeaderEntry {
  std::shared_ptr<PXMMovieSortModel> category;
  std::shared_ptr<PXMMovieTagsModel> tag;

  // The entry's selection flag: false means highlighted.
  bool state() const;
  void setState(bool state) const;
};

// Receives the taps on a row: state 0 from the category bar, 1 from a tag row.
class PXMHeaderBaseViewDelegate {
 public:
  virtual void clickHeaderViewItemState(int64_t /*state*/, const PXMHeaderEntry& /*object*/,
                                        int64_t /*itemIndex*/) {}

 protected:
  ~PXMHeaderBaseViewDelegate() = default;
};

// The base of the watch-video page's rows of selectable entries (the category bar and the tag
// row): a horizontal strip of entries a sixth of the screen wide and 43 points high, exactly one
// of them highlighted. Subclasses build their views in configeCollectionView and supply the
// cells.
class PXMHeaderBaseView : public kit::View,
                          public kit::CollectionViewDataSource,
                          public kit::CollectionViewDelegate {
 public:
  static constexpr double kItemHeight = 43;
  static constexpr double kItemSpacing = 5;

  PXMHeaderBaseView();
  explicit PXMHeaderBaseView(const kit::Rect& frame);
  ~PXMHeaderBaseView() override;

  void setDelegate(kit::Weak<PXMHeaderBaseViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  PXMHeaderBaseViewDelegate* delegate() const { return delegate_.get(); }

  kit::CollectionView* collectionView();
  kit::CollectionViewFlowLayout* flowLayout();
  std::vector<PXMHeaderEntry>& itemNames() { return itemNames_; }
  const std::vector<PXMHeaderEntry>& itemNames() const { return itemNames_; }

  // Builds the subclass's views (nothing in the base).
  virtual void configeCollectionView() {}
  int64_t getIndex() const { return selectedIndex_; }
  // Stores the index and highlights that entry.
  void setSelectedIndex(int64_t index);
  // Highlights entry k (flag false) and no other (flag true); reloads.
  void setCollectionViewSelectedItem(int64_t k);

  int numberOfItems(kit::CollectionView*, int) override { return int(itemNames_.size()); }
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView*,
                                                       kit::IndexPath) override {
    return nullptr;
  }
  void didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) override;

 private:
  kit::Weak<PXMHeaderBaseViewDelegate> delegate_;
  std::shared_ptr<kit::CollectionView> collectionView_;
  std::shared_ptr<kit::CollectionViewFlowLayout> flowLayout_;
  std::vector<PXMHeaderEntry> itemNames_;
  int64_t selectedIndex_ = 0;
};
