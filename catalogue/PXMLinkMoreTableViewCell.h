#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/TableViewCell.h"

class PXMGameAppModel;
class PXMMovieModel;
class RQDeviceShopModel;

// A row of a detail page holding one horizontally scrolling strip of linked items: related
// videos (type 1), games (type 2) or the shops of a headset (type 3), each a
// PXMDetailMoreLinkCell. A tap hands the item's record (a std::shared_ptr of its class in a
// std::any) to the callback. The row sizes itself to the strip. Built in
// code.
class PXMLinkMoreTableViewCell : public kit::TableViewCell,
                                 public kit::CollectionViewDataSource,
                                 public kit::CollectionViewDelegateFlowLayout {
 public:
  using CallBlock = std::function<void(const std::any& record)>;

  static constexpr const char* kReuseIdentifier = "RQDetailLinkMoreCellReuseID";
  static constexpr int64_t kTypeMovies = 1;
  static constexpr int64_t kTypeGames = 2;
  static constexpr int64_t kTypeShops = 3;
  // Width / height of a related video's poster.
  static constexpr double kPosterAspect = 1.7776526182757295;

  // A new row with its views built, awoken.
  static std::shared_ptr<PXMLinkMoreTableViewCell> loadFromNib(std::string reuseIdentifier = {});

  explicit PXMLinkMoreTableViewCell(std::string reuseIdentifier = {});
  ~PXMLinkMoreTableViewCell() override;

  // No selection; the item cells registered; a horizontal strip with no spacing, no insets and
  // no scroll indicators.
  virtual void awakeFromNib();
  // Empties the three lists through their setters (the type ends as 3, the strip empty).
  void prepareForReuse() override;

  // Each stores its list and sets the type: 1, 2 and 3.
  void setMovieModels(std::vector<std::shared_ptr<PXMMovieModel>> models);
  void setGameAppModels(std::vector<std::shared_ptr<PXMGameAppModel>> models);
  void setDeviceShopModels(std::vector<std::shared_ptr<RQDeviceShopModel>> models);
  const std::vector<std::shared_ptr<PXMMovieModel>>& movieModels() const { return movieModels_; }
  const std::vector<std::shared_ptr<PXMGameAppModel>>& gameAppModels() const {
    return gameAppModels_;
  }
  const std::vector<std::shared_ptr<RQDeviceShopModel>>& deviceShopModels() const {
    return deviceShopModels_;
  }
  int64_t type() const { return type_; }
  // Stores the type, sets the strip's height for it and reloads the strip.
  void setType(int64_t type);
  void setCallBlock(CallBlock block) { callBlock_ = std::move(block); }

  // The strip's height for `type` at the screen's width with `layout`'s insets and spacings.
  static double stripHeight(int64_t type, double screenWidth,
                            const kit::CollectionViewFlowLayout& layout);

  kit::CollectionView* collectionView() const { return collectionView_.get(); }
  kit::CollectionViewFlowLayout* flowLayout() const { return flowLayout_.get(); }
  // The strip's height (its height constraint's constant).
  double collectionViewHeightCons() const { return collectionViewHeight_; }

  // --- The strip's data source and delegate ---
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView*,
                                                       kit::IndexPath indexPath) override;
  void didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) override;
  kit::Size sizeForItem(kit::CollectionView*, kit::CollectionViewLayout*,
                        kit::IndexPath indexPath) override;

  kit::Size sizeThatFits(kit::Size size) const override;
  void layoutSubviews() override;

 private:
  // The record at `index` of the list the type names, empty when there is none.
  std::any recordAt(size_t index) const;

  int64_t type_ = 0;
  double collectionViewHeight_ = 0;
  std::vector<std::shared_ptr<PXMMovieModel>> movieModels_;
  std::vector<std::shared_ptr<PXMGameAppModel>> gameAppModels_;
  std::vector<std::shared_ptr<RQDeviceShopModel>> deviceShopModels_;
  CallBlock callBlock_;
  std::shared_ptr<kit::CollectionViewFlowLayout> flowLayout_;
  std::shared_ptr<kit::CollectionView> collectionView_;
};
