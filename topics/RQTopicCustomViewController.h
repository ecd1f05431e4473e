#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "topics/RQThemeViewController.h"

class PXMMovieModel;
class PXMScreenRegistry;
class RQTopicBrandHomePageModel;
class RQTopicBrandModel;
class RQTopicCustomHomePageModel;
class RQTopicCustomModel;
class RQTopicGroupModel;

// The page of a custom topic (brand type 5: banner and introduction over the numbered list of
// the topic's videos, loaded in one request) or of a brand of template one (brand type 1:
// banner and follow block over the numbered list of the brand's videos: the videos of the first
// group of each group page, loaded with the head and then page by page as the user pulls up). A
// row opens the topic video page and hands the videos after it to the continue-play queue.
class RQTopicCustomViewController : public RQThemeViewController {
 public:
  static constexpr const char* kListPageName = "专题列表横版";
  static constexpr const char* kFollowedText = "关注成功";
  static constexpr const char* kUnfollowedText = "取消关注成功";
  static constexpr int64_t kBrandTypeOne = 1;
  static constexpr int64_t kBrandTypeCustom = 5;
  // Arguments of the registered factories: the topic's "id" (its topic_id) and "name" (the
  // title); RQTopicCustomViewController opens a custom topic, RQTopicBrandTemplateOneController
  // a brand of template one.
  static constexpr const char* kArgId = "id";
  static constexpr const char* kArgName = "name";

  // A custom topic page titled with the model's topic_name (a brand model is taken too).
  static std::shared_ptr<RQTopicCustomViewController> customVCWithCustomModel(
      std::shared_ptr<RQTopicCustomModel> model);
  // A template-one brand page titled with brand_name.
  static std::shared_ptr<RQTopicCustomViewController> brandOneVCWithBrandModel(
      std::shared_ptr<RQTopicBrandModel> model);
  static void registerScreens(PXMScreenRegistry& registry);

  RQTopicCustomViewController();
  ~RQTopicCustomViewController() override;

  void viewWillAppear(bool animated) override;
  void configTableView() override;
  void handleClickAttent(bool following) override;

  const std::shared_ptr<RQTopicCustomModel>& customModel() const { return customModel_; }
  // Sets brand type 5.
  void setCustomModel(std::shared_ptr<RQTopicCustomModel> model);
  const std::shared_ptr<RQTopicBrandModel>& brandModel() const { return brandModel_; }
  // Sets brand type 1.
  void setBrandModel(std::shared_ptr<RQTopicBrandModel> model);
  int64_t brandType() const { return brandType_; }
  // 1 titles the page with brand_name, 5 with topic_name.
  void setBrandType(int64_t type);
  const std::shared_ptr<RQTopicCustomHomePageModel>& customHomePageModel() const {
    return customHomePageModel_;
  }
  const std::shared_ptr<RQTopicBrandHomePageModel>& brandHomePageModel() const {
    return brandHomePageModel_;
  }
  const std::vector<std::shared_ptr<PXMMovieModel>>& movieModels() const { return movieModels_; }
  // The rows: the head's videos for a custom topic, the loaded videos for a brand.
  const std::vector<std::shared_ptr<PXMMovieModel>>& currentVideos() const;

  // --- Rows ---
  int numberOfRows(kit::TableView*, int) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath indexPath) override;
  void willDisplayCell(kit::TableView*, kit::TableViewCell* cell,
                       kit::IndexPath indexPath) override;
  void didSelectRow(kit::TableView* table, kit::IndexPath indexPath) override;

 protected:
  // The page's name for the statistics and the header of its brand type.
  void setUpList() override;
  // A brand's videos come group page by group page; a custom topic's with its head.
  bool asksPages() const override;
  // A brand with a topic_id gets the load-more footer.
  bool loadsMore() const override;
  void requestPage(int64_t page, Reply reply) override;
  // The head of the topic or brand.
  std::vector<Along> alongFirstPage() override;
  // A custom topic shows with its head; a brand with its head and videos.
  Shows firstLoadShows(const FirstPage& page) const override;
  // A page of groups brings the videos of its first group.
  void showFirstPage(Records groups) override;
  void showNextPage(Records groups, int64_t page) override;

 private:
  void followAction(bool following);

  std::shared_ptr<RQTopicCustomModel> customModel_;
  std::shared_ptr<RQTopicBrandModel> brandModel_;
  int64_t brandType_ = 0;
  std::shared_ptr<RQTopicCustomHomePageModel> customHomePageModel_;
  std::shared_ptr<RQTopicBrandHomePageModel> brandHomePageModel_;
  std::vector<std::shared_ptr<PXMMovieModel>> movieModels_;
};
