#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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
// when it has two videos or more. The head and the first group page load together: the page
// shows its groups once both came. Groups load page by page as the user pulls up; once a page
// comes back empty the footer says that there is no more and stays in sight under the grid.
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

  void viewWillAppear(bool animated) override;
  void configCollectionView() override;

  const std::shared_ptr<RQTopicBrandModel>& brandModel() const { return brandModel_; }
  void setBrandModel(std::shared_ptr<RQTopicBrandModel> model);
  int64_t brandType() const { return brandType_; }
  void setBrandType(int64_t type);
  const std::shared_ptr<RQTopicBrandHomePageModel>& brandHomePageModel() const {
    return brandHomePageModel_;
  }
  const std::vector<std::shared_ptr<RQTopicGroupModel>>& topicGroups() const { return records(); }
  // Tests and the benchmark: the groups shown, as a load would leave them.
  void setTopicGroups(std::vector<std::shared_ptr<RQTopicGroupModel>> groups) {
    records_ = std::move(groups);
  }
  RQThemeHeaderView* reusableHeaderView() const { return reusableHeaderView_.lock().get(); }
  int64_t pullRefreshPageNum() const { return pageIndex(); }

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

 protected:
  // Titles the page with the brand's name.
  void setUpList() override;
  // Only a brand with a topic_id has groups to ask for.
  bool canLoad() const override;
  // A page of the brand's groups (one without a topic_id ends the list instead).
  void requestPage(int64_t page, Reply reply) override;
  // The head: banner, logo, figures.
  std::vector<Along> alongFirstPage() override;
  // The groups show only with the head and at least one group.
  Shows firstLoadShows(const FirstPage& page) const override;

 private:
  void setUpHeader(RQThemeHeaderView& header);
  void attentCallBack(const std::shared_ptr<RQTopicCustomHomePageModel>& model, bool following);
  void followAction(bool following);
  void tapTile(int section, int item);

  std::shared_ptr<RQTopicBrandModel> brandModel_;
  int64_t brandType_ = kBrandType;
  std::shared_ptr<RQTopicBrandHomePageModel> brandHomePageModel_;
  std::weak_ptr<RQThemeHeaderView> reusableHeaderView_;
};
