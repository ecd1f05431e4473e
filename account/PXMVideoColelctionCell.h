#pragma once

#include <functional>
#include <memory>

#include "account/PXMEnshrineBaseCollectionCell.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/EmptyDataSet.h"

namespace kit {
class CollectionView;
}  // namespace kit

// The video page of the favourites: a two-column grid of the user's favourite videos, paged
// with type 1 (the number on the first request, the text "1" on the footer's), with the empty
// look "还没有收藏记录 / 视频可以收藏在这里". A tile runs the page's click block.
class PXMVideoColelctionCell : public PXMEnshrineBaseCollectionCell,
                               public kit::CollectionViewDataSource,
                               public kit::CollectionViewDelegateFlowLayout,
                               public kit::EmptyDataSetSource {
 public:
  static constexpr const char* kReuseIdentifier = "videoCellID";
  static constexpr const char* kHintText = "视频可以收藏在这里";

  using ClickItemBlock = std::function<void(const std::shared_ptr<PXMCollectionModel>&)>;

  // The grid's item size on a screen of `width` points: (width − 33) / 2 wide, 6/7 of that high.
  static kit::Size itemSizeForWidth(double width);

  PXMVideoColelctionCell();
  explicit PXMVideoColelctionCell(const std::string& reuseIdentifier);
  ~PXMVideoColelctionCell() override;

  // The pager's making of the cell: the grid over it and page 1 (page 1 again when reused).
  void setUpWhenMade() { setUpPage(); }
  void setClickItemBlock(ClickItemBlock block) { clickItemBlock_ = std::move(block); }
  int64_t videoCellPageNum() const { return pageNum(); }

  kit::CollectionView* collectionView();

  // --- kit::CollectionViewDataSource / DelegateFlowLayout / EmptyDataSetSource ---
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView* collectionView,
                                                       kit::IndexPath indexPath) override;
  void didSelectItem(kit::CollectionView* collectionView, kit::IndexPath indexPath) override;
  std::shared_ptr<const kit::Image> imageForEmptyDataSet(kit::ScrollView* list) override;
  std::optional<kit::AttributedString> titleForEmptyDataSet(kit::ScrollView* list) override;

 protected:
  PXMListView listPreset() const override;
  void setUpList(kit::ScrollView& list) override;
  nlohmann::json requestKeys(int64_t page, bool first) const override;
  bool replacesFooterOnError() const override { return true; }

 private:
  ClickItemBlock clickItemBlock_;
};
