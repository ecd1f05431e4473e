#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/PXMDetailController.h"

class ImageAndTitleButton;
class PXMCommentModel;
class PXMMovieDetailModel;
class PXMMovieModel;
class PXMScreenRegistry;
class PXMStarRateView;
class RQTopicDetailGradedCell;
class RQTopicDetailSummaryCell;
class RQTopicDetailViewHeader;
namespace kit {
class Button;
class ImageView;
class Label;
}  // namespace kit

// The page of one video of a custom topic or a brand, opened from the topic's video list. The
// header shows the poster over its blurred copy with the name, the score and its stars, the play
// count and the favourite, download and play buttons; the table shows the topic (follow it), the
// user's own rating of the video (rate it) and the first ten comments with the entry row.
// Following and rating ask for a login first. Playing, downloading and the favourite go the same
// way as on the video page; turning the phone to landscape while the page is on top plays.
//
// The kind of topic comes from the list record's brand id: a brand (6) for an id of 1 or more,
// a custom topic (5) for none or 0; a negative id asks for the detail without a kind but
// follows as a brand.
class RQTopicDetailViewController : public PXMDetailController {
 public:
  static constexpr const char* kBackTitle = "详情";
  static constexpr const char* kBackImageName = "white_back";
  static constexpr const char* kBarImageName = "translucent";
  static constexpr const char* kPlaceholderImageName = "landHolder";
  static constexpr const char* kStarSelectedImage = "details_icon_collect_sel";
  static constexpr const char* kStarNormalImage = "details_icon_collect_nor";
  static constexpr const char* kScoreFormat = "%s分";
  static constexpr const char* kWatchCountFormat = "%s人观看";
  static constexpr const char* kFollowedText = "关注成功";
  static constexpr const char* kUnfollowedText = "取消关注成功";
  static constexpr const char* kRatedText = "感谢评分";
  static constexpr double kBackButtonWidth = 100;
  static constexpr double kBarButtonHeight = 44;
  static constexpr double kSectionGap = 6;
  static constexpr double kCommentHeaderHeight = 41;
  static constexpr double kHiddenHeight = 0.01;
  static constexpr double kSmallPhoneHeaderScale = 1.0;
  static constexpr double kHeaderScale = 125.0 / 119.0;
  // Topic kinds.
  static constexpr int64_t kCustomTopicType = 5;
  static constexpr int64_t kBrandTopicType = 6;
  // Arguments of the registered factory: the video's "id", its "cate_id" (default "1"), the
  // "topic_id" and "brand_id" it was listed under, and its "name".
  static constexpr const char* kArgId = "id";
  static constexpr const char* kArgCateId = "cate_id";
  static constexpr const char* kArgTopicId = "topic_id";
  static constexpr const char* kArgBrandId = "brand_id";
  static constexpr const char* kArgName = "name";
  static constexpr const char* kDefaultCateId = "1";

  static std::shared_ptr<RQTopicDetailViewController> topicDetailViewControllerWithMovieModel(
      std::shared_ptr<PXMMovieModel> model);
  static void registerScreens(PXMScreenRegistry& registry);

  // The "type" of the detail request for a brand id (none for a negative one), and of follows.
  static std::optional<int64_t> detailTopicType(const std::optional<std::string>& brandID);
  static int64_t followTopicType(const std::optional<std::string>& brandID);

  RQTopicDetailViewController();
  ~RQTopicDetailViewController() override;

  // --- Hooks of the base ---
  void configNavBar() override;
  std::shared_ptr<kit::View> tableViewHeaderView() override;
  double tableViewheaderViewScale() override;
  kit::View* otherZoomView() override;
  bool blureImageShouldResize() override { return false; }
  void registerCellForTableView() override;
  const PXMCommentRows& commentRows() const override;
  void configCommentEnshrineModel() override;
  void reloadComments() override;
  std::optional<std::string> enshrineType() const override { return "1"; }
  int detailNumberOfSectionsInTableView(kit::TableView*) override;
  int detailTableViewNumberOfRowsInSection(kit::TableView*, int section) override;
  std::shared_ptr<kit::TableViewCell> detailTableViewCellForRowAtIndexPath(
      kit::TableView*, kit::IndexPath indexPath) override;
  std::shared_ptr<kit::View> detailTableViewViewForHeaderInSection(kit::TableView*,
                                                                   int section) override;
  double detailTableViewHeightForHeaderInSection(kit::TableView*, int section) override;
  double detailTableViewHeightForFooterInSection(kit::TableView*, int section) override;
  double detailTableViewHeightForRowAtIndexPath(kit::TableView*, kit::IndexPath indexPath) override;
  bool hasDetailRecord() const override { return detailModel_ != nullptr; }
  bool handOverDownload(const std::shared_ptr<RQDownloadModel>& record) override;

  // --- Life cycle ---
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // --- Operations ---
  // The detail and the first page of comments together (also the no-network view's retry).
  void loadData() override;
  void setDetailModel(std::shared_ptr<PXMMovieDetailModel> detailModel);
  void setupHeaderUI();
  void configStarView();
  void configAutoPlay();
  void endAutoPlay();
  void autoPlayNoti();
  void moviePalyButtonClick(kit::Button* button);
  void playButtonClick(kit::Button* button);
  void presentPlayerViewController();
  void enshrineButtonClick(kit::Button* button);
  void downloadBtnClick(kit::Button* button);
  // The follow button of the summary cell (selected: the user follows the topic).
  void attention(const std::weak_ptr<RQTopicDetailSummaryCell>& cell, bool selected);
  // The stars the user chose on the rating cell.
  void graded(const std::weak_ptr<RQTopicDetailGradedCell>& cell, double stars);
  void openAllComments();

  // --- State ---
  const std::shared_ptr<PXMMovieDetailModel>& detailModel() const { return detailModel_; }
  const std::vector<std::shared_ptr<PXMCommentModel>>& commentModels() const {
    return commentModels_;
  }
  RQTopicDetailViewHeader* header() const { return header_.get(); }
  kit::View* shadeView() const;
  kit::ImageView* videoIcon() const;
  kit::ImageView* videoTypeIcon() const;
  kit::Label* videoNameLabel() const;
  PXMStarRateView* starRateView() const;
  kit::Label* scoreLabel() const;
  kit::Button* watchCount() const;
  ImageAndTitleButton* enshrineBtn() const;
  ImageAndTitleButton* downloadBtn() const;
  kit::Button* moviePlayButton() const;
  kit::Button* backButton() const { return backButton_.get(); }

 private:
  // The stored rating of the video in the user's mirror (0 when none).
  double storedRating() const;
  void enablePlayAgain();
  void toast(const std::string& text);
  // Runs `action` now when logged in; otherwise after a login on the login screen, or
  // `abandoned` when the user leaves it.
  void afterLogin(std::function<void()> action, std::function<void()> abandoned);

  std::shared_ptr<PXMMovieDetailModel> detailModel_;
  std::vector<std::shared_ptr<PXMCommentModel>> commentModels_;
  std::shared_ptr<RQTopicDetailViewHeader> header_;
  std::shared_ptr<kit::Button> backButton_;
  bool observingOrientation_ = false;
};
