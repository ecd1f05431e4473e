#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/base/PXMListPageController.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewFlowLayout.h"

class PXMMovieModel;
class PXMScreenRegistry;
class RQTopicBrandModel;
class RQTopicModel;

// One tile's record of a section's grid: a topic (page type 1) or a video (page types 6 and 7).
using RQBrandGridItem =
    std::variant<std::shared_ptr<RQTopicBrandModel>, std::shared_ptr<PXMMovieModel>>;

// The grid behind the "更多" button of a home section: two tiles a row, page by page as the user
// pulls up, either all videos of the section (page types 6 and 7) or all its topics (page type
// 1). A video opens its detail page and hands the videos after it to the continue-play queue; a
// brand opens its template's page. Every video request carries the number of videos the section
// record already holds as its start position. The video list answers a page past its end with
// status 31 where the topic list answers an empty page: both end the paging. A section without
// a topic_id shows the no-network view and asks for nothing.
class RQBrandViewController : public PXMListPageController<RQBrandGridItem>,
                              public kit::CollectionViewDataSource,
                              public kit::CollectionViewDelegateFlowLayout {
 public:
  using Item = RQBrandGridItem;

  static constexpr const char* kReuseIdentifier = "RQCollectionViewCellReuseID";
  static constexpr const char* kNavImageName = "white_nav_color";
  static constexpr int64_t kPageTypeTopics = 1;
  static constexpr int64_t kPageTypeVideos = 6;
  static constexpr int64_t kPageTypeVideosToo = 7;
  static constexpr double kItemSpacing = 0.5;
  static constexpr double kTopInset = 7;
  // Arguments of the registered factory: the section's "id" (its topic_id), "page_type" (1, 6
  // or 7), "cell_type" (0 for the page type's default), "title", and "video_count" (how many
  // videos the section record holds: the start position of the video requests).
  static constexpr const char* kArgId = "id";
  static constexpr const char* kArgPageType = "page_type";
  static constexpr const char* kArgCellType = "cell_type";
  static constexpr const char* kArgTitle = "title";
  static constexpr const char* kArgVideoCount = "video_count";

  static std::shared_ptr<RQBrandViewController> brandVCWithModel(
      std::shared_ptr<RQTopicModel> model);
  static void registerScreens(PXMScreenRegistry& registry);

  explicit RQBrandViewController(std::shared_ptr<RQTopicModel> model);
  ~RQBrandViewController() override;

  void viewWillAppear(bool animated) override;

  const std::shared_ptr<RQTopicModel>& topicModel() const { return topicModel_; }
  int64_t pageType() const { return pageType_; }
  void setPageType(int64_t type) { pageType_ = type; }
  int64_t cellType() const { return cellType_; }
  void setCellType(int64_t type) { cellType_ = type; }
  const std::optional<std::string>& showTitle() const { return showTitle_; }
  // Also titles the page.
  void setShowTitle(std::optional<std::string> title);
  // The tiles' records: topics or videos by the page type.
  const std::vector<Item>& dataSources() const { return records(); }
  // Width and height of a tile on a screen `screenWidth` wide.
  kit::Size tileSize(double screenWidth) const;

  // --- kit::CollectionViewDataSource ---
  int numberOfItems(kit::CollectionView*, int) override { return int(records_.size()); }
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView* view,
                                                       kit::IndexPath indexPath) override;
  // --- kit::CollectionViewDelegateFlowLayout ---
  void willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                       kit::IndexPath indexPath) override;
  kit::Size sizeForItem(kit::CollectionView*, kit::CollectionViewLayout*, kit::IndexPath) override;

 protected:
  void setUpList() override;
  // Only a section with a topic_id has a list to ask for.
  bool canLoad() const override { return hasTopic(); }
  bool asksPages() const override { return hasTopic(); }
  void requestPage(int64_t page, Reply reply) override;

 private:
  bool hasTopic() const;
  bool listsVideos() const;
  nlohmann::json requestKeys(int64_t page) const;
  void tapRecord(const Item& record);

  std::shared_ptr<RQTopicModel> topicModel_;
  int64_t pageType_ = 0;
  int64_t cellType_ = 0;
  std::optional<std::string> showTitle_;
};
