#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/base/PXMBaseViewController.h"
#include "catalogue/RQVideoProtocal.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewFlowLayout.h"

class BDWLandScapeView;
class PXMMovieSortModel;
class PXMMovieTagsModel;
class PXMScreenRegistry;

// A category page of the video tab: the VR page (type 6, the VR tags) or the 3D page (type 7,
// the other categories). It loads the category list once, shows a strip of titles under the
// navigation bar and under it a horizontal pager with one full-size page per title: "推荐" is
// the video home page, every other title a category sub-page. "推荐" and the home page stay
// also when the list has no VR category; a failed list shows the error state with its reload.
// Strip and pager stay in step: a strip tap jumps the pager, and a pager scroll selects its
// title when it comes to rest.
class RQVideoTopSortController : public PXMBaseViewController,
                                 public RQVideoProtocal,
                                 public kit::CollectionViewDataSource,
                                 public kit::CollectionViewDelegateFlowLayout {
 public:
  using PushBlock = std::function<void(std::shared_ptr<kit::ViewController> page)>;

  static constexpr int64_t kTypeVR = 6;
  static constexpr int64_t kType3D = 7;
  static constexpr double kTopBarHeight = 64;
  static constexpr double kStripScale = 37.0 / 375.0;
  static constexpr double kTitlesShown = 6;
  static constexpr double kIndicatorLineWidth = 4;
  static constexpr double kTitleFontSize = 15;
  // Argument of the registered factory: "type" 6 (the default) or 7.
  static constexpr const char* kArgType = "type";

  static std::shared_ptr<RQVideoTopSortController> vrVideoControllerWithType(int64_t type);
  static void registerScreens(PXMScreenRegistry& registry);

  RQVideoTopSortController();
  ~RQVideoTopSortController() override;

  void loadView() override;
  void viewDidLoad() override;

  int64_t type() const { return type_; }
  // A new value loads the list.
  void setType(int64_t type);
  void setPushViewControllerBlockCallBack(PushBlock block) { pushVCBlock_ = std::move(block); }
  const PushBlock& pushVCBlock() const { return pushVCBlock_; }
  void reloadUIData() override;
  void loadData() override;

  const std::vector<std::shared_ptr<PXMMovieTagsModel>>& vrArray() const { return vrArray_; }
  void setVrArray(std::vector<std::shared_ptr<PXMMovieTagsModel>> list);
  const std::vector<std::shared_ptr<PXMMovieSortModel>>& videoArray() const { return videoArray_; }
  void setVideoArray(std::vector<std::shared_ptr<PXMMovieSortModel>> list);
  BDWLandScapeView* topSortView() const { return topSortView_.get(); }
  kit::View* topSortBackgroundView() const { return topSortBackgroundView_.get(); }
  kit::CollectionView* collectionView() const { return collectionView_.get(); }
  bool isSelectedSortItem() const { return isSelectedSortItem_; }
  // The strip's click block: the pager jumps to the page without animation.
  void stripTitleTapped(int64_t index);

  // --- Pager ---
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView*,
                                                       kit::IndexPath indexPath) override;
  void didEndDisplayingCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                            kit::IndexPath indexPath) override;
  kit::Size sizeForItem(kit::CollectionView*, kit::CollectionViewLayout*,
                        kit::IndexPath indexPath) override;
  void scrollViewDidScroll(kit::ScrollView* scrollView) override;
  void scrollViewDidEndDecelerating(kit::ScrollView* scrollView) override;
  void scrollViewDidEndScrollingAnimation(kit::ScrollView* scrollView) override;

 private:
  void configCollectionView();
  void configTopSortView();
  void scrollCameToRest(kit::ScrollView* scrollView);
  int pageCount() const;
  std::shared_ptr<kit::ViewController> pushThrough();

  int64_t type_ = 0;
  std::vector<std::shared_ptr<PXMMovieTagsModel>> vrArray_;
  std::vector<std::shared_ptr<PXMMovieSortModel>> videoArray_;
  std::shared_ptr<BDWLandScapeView> topSortView_;
  std::shared_ptr<kit::View> topSortBackgroundView_;
  std::shared_ptr<kit::CollectionView> collectionView_;
  std::shared_ptr<kit::CollectionViewFlowLayout> flowLayout_;
  bool isSelectedSortItem_ = false;
  PushBlock pushVCBlock_;
};
