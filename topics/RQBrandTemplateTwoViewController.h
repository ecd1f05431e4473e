#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/base/PXMPagedList.h"
#include "topics/RQBrandCollectionViewController.h"

class PXMScreenRegistry;
class RQThemeHeaderView;
class RQTopicBrandHomePageModel;
class RQTopicBrandModel;
class RQTopicCustomHomePageModel;
class RQTopicGroupModel;

// The page of a brand of template two: section 0 carries only the brand header (banner, logo,
// figures, follow button); every further section is one video group, a full-width tile first
// when the group's count is odd and half-width tiles after it, titled from the second group on
// when it has two videos or more. Groups load page by page as the user pulls up; once a page
// comes back empty the footer says that there is no more.
class RQBrandTemplateTwoViewController : public RQBrandCollectionViewController {
 public:
  static constexpr const char* kThemeHeaderReuseID = "RQThemeHeaderViewReuseID";
  static constexpr const char* kFooterReuseID = "UICollectionReusableViewFooter";
  static constexpr const char* kEmptyHeaderReuseID = "UICollectionReusableViewHeader";
  static constexpr const char* kFollowedText = "关注成功";
  static constexpr const char* kUnfollowedText = "取消关注成功";
  static constexpr int64_t kBrandType = 2;
  // Tile cell types (full and half width), their height / width and the group title's.
  static constexpr int64_t kFullTileType = 5;
  static constexpr int64_t kHalfTileType = 6;
  static constexpr double kFullTileScale = 257.0 / 375.0;
  static constexpr double kHalfTileScale = 304.0 / 375.0;
  static constexpr double kGroupTitleScale = 38.0 / 375.0;
  // Arguments of the registered factory: the brand's "id" (its topic_id) and "name".
  static constexpr const char* kArgId = "id";
  static constexpr const char* kArgName = "name";

  static std::shared_ptr<RQBrandTemplateTwoViewController>
  BrandTemplateTwoViewControllerWithBrandModel(std::shared_ptr<RQTopicBrandModel> model);
  static void registerScreens(PXMScreenRegistry& registry);

  RQBrandTemplateTwoViewController();
  ~RQBrandTemplateTwoViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void configCollectionView() override;

  // The head and the first group page behind the shade; also the no-network view's retry.
  void loadData() override;
  void prepareForRefreshFooter();
  // A footer that only reports no more data, until a first load brings groups again.
  void removeRefreshFooter();

  const std::shared_ptr<RQTopicBrandModel>& brandModel() const { return brandModel_; }
  void setBrandModel(std::shared_ptr<RQTopicBrandModel> model);
  int64_t brandType() const { return brandType_; }
  void setBrandType(int64_t type);
  const std::shared_ptr<RQTopicBrandHomePageModel>& brandHomePageModel() const {
    return brandHomePageModel_;
  }
  const std::vector<std::shared_ptr<RQTopicGroupModel>>& topicGroups() const {
    return topicGroups_;
  }
  // Tests and the benchmark: the groups shown, as a load would leave them.
  void setTopicGroups(std::vector<std::shared_ptr<RQTopicGroupModel>> groups) {
    topicGroups_ = std::move(groups);
  }
  RQThemeHeaderView* reusableHeaderView() const { return reusableHeaderView_.lock().get(); }
  int64_t pullRefreshPageNum() const { return paging_.pageIndex(); }

  // --- Hooks of the base ---
  kit::View* needZoomView() override;
  int brandNumberOfSectionsInCollectionView(kit::CollectionView*) override;
  int brandCollectionViewNumberOfItemsInSection(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> brandCollectionViewCellForItemAtIndexPath(
      kit::CollectionView* view, kit::IndexPath indexPath) override;
  void brandCollectionViewWillDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                                          kit::IndexPath indexPath) override;
  std::shared_ptr<kit::CollectionReusableView> brandCollectionViewViewForSupplementaryElementOfKind(
      kit::CollectionView* view, const std::string& kind, kit::IndexPath indexPath) override;
  kit::Size brandCollectionViewSizeForItemAtIndexPath(kit::CollectionView* view,
                                                      kit::IndexPath indexPath) override;
  kit::Size brandCollectionViewReferenceSizeForHeaderInSection(kit::CollectionView* view,
                                                               int section) override;
  kit::Size referenceSizeForFooter(kit::CollectionView*, kit::CollectionViewLayout*, int) override {
    return {};
  }

 private:
  void setUpHeader(RQThemeHeaderView& header);
  void attentCallBack(const std::shared_ptr<RQTopicCustomHomePageModel>& model, bool following);
  void followAction(bool following);
  void tapTile(int section, int item);

  std::shared_ptr<RQTopicBrandModel> brandModel_;
  int64_t brandType_ = kBrandType;
  std::shared_ptr<RQTopicBrandHomePageModel> brandHomePageModel_;
  std::vector<std::shared_ptr<RQTopicGroupModel>> topicGroups_;
  std::weak_ptr<RQThemeHeaderView> reusableHeaderView_;
  // The end of the group list puts a footer in place that pages nothing and says "啊,没啦!", as
  // the other grids' ends do.
  PXMPagedList<std::shared_ptr<RQTopicGroupModel>> paging_{
      PXMPaging::Options{.end = PXMPaging::End::NoMoreInSight}};
};
