#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/PXMDetailController.h"
#include "kit/core/Error.h"

class IntputWordsModel;
class PXMCollectionModel;
class PXMCommentModel;
class PXMMovieDetailModel;
class PXMMovieHistoryModel;
class PXMMovieModel;
class PXMScreenRegistry;
class PXMSlideShowListModel;
class PXMStarRateView;
class PXMVideoDetailHeader;
class PXMVideoPlayViewController;
namespace kit {
class Button;
class ImageView;
class Label;
struct Notification;
}  // namespace kit

// The page of one video: the header (poster with the play button, name, score with stars, play
// count, definition badge), the summary, a strip of related videos and the first ten comments
// with the entry row and "N条评论", which opens every comment. From it the user plays the video
// (a finished download first, else the stream; the headset chooser first when none is chosen),
// marks it as a favourite, downloads it, comments on it or opens a related video. Turning the
// phone to landscape while the page is on top plays it.
//
// Opened through five factories, one per kind of record the opener holds; the ids of the
// requests come from that record.
class PXMVideoDetailController : public PXMDetailController {
 public:
  static constexpr const char* kBackTitle = "详情";
  static constexpr const char* kBackImageName = "white_back";
  static constexpr const char* kEnshrineNormalImage = "game_btn_collect_nor";
  static constexpr const char* kEnshrineSelectedImage = "game_btn_collect_sel";
  static constexpr const char* kDownloadNormalImage = "video_detail_btn_download";
  static constexpr const char* kDownloadDisabledImage = "video_detail_btn_download_sel";
  static constexpr const char* kBarImageName = "translucent";
  static constexpr const char* kPlaceholderImageName = "landHolder";
  static constexpr const char* kPlayCountFormat = "%s次播放";
  static constexpr const char* kDetailCellReuseID = "reuseDetailID";
  static constexpr size_t kMaxComments = 10;
  static constexpr double kBackButtonWidth = 100;
  static constexpr double kBarButtonWidth = 50;
  static constexpr double kBarButtonHeight = 44;
  // Section metrics as fractions of the screen width (single-precision, as designed).
  static constexpr float kIntroHeaderRatio = 0.12f;
  static constexpr float kHeaderRatio = 35.0f / 375.0f;
  static constexpr float kFooterRatio = 10.0f / 375.0f;
  static constexpr double kHiddenHeight = 0.01;
  // Arguments of the registered factory: the video's "id" (and "cate_id", "name"); a banner's
  // "item_id", "cate_id" and "title" open it as from that banner.
  static constexpr const char* kArgId = "id";
  static constexpr const char* kArgCateId = "cate_id";
  static constexpr const char* kArgName = "name";
  static constexpr const char* kArgItemId = "item_id";
  static constexpr const char* kArgTitle = "title";
  // The category of a video opened by id alone.
  static constexpr const char* kDefaultCateId = "1";

  // --- Factories ---
  static std::shared_ptr<PXMVideoDetailController> videoDetailVCWithModel(
      std::shared_ptr<PXMMovieModel> model);
  static std::shared_ptr<PXMVideoDetailController> videoDetailVCWithSlideModel(
      std::shared_ptr<PXMSlideShowListModel> model);
  static std::shared_ptr<PXMVideoDetailController> videoDetailVCWithHistoryModel(
      std::shared_ptr<PXMMovieHistoryModel> model);
  static std::shared_ptr<PXMVideoDetailController> videoDetailVCWithEnshrineModel(
      std::shared_ptr<PXMCollectionModel> model);
  static std::shared_ptr<PXMVideoDetailController> videoDetailVCWithInputWordsModel(
      std::shared_ptr<IntputWordsModel> model);
  // Registers the factory under the class name (see the arguments above) and the class test.
  static void registerScreens(PXMScreenRegistry& registry);

  PXMVideoDetailController();
  ~PXMVideoDetailController() override;

  // --- Hooks of the base ---
  std::shared_ptr<kit::View> tableViewHeaderView() override;
  void registerCellForTableView() override;
  const PXMCommentRows& commentRows() const override;
  void configCommentEnshrineModel() override;
  void configNavBar() override;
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
  // Requests the detail and the first page of comments together (also the no-network view's
  // retry).
  void loadData() override;
  void setDetailModel(std::shared_ptr<PXMMovieDetailModel> detailModel);
  // Builds the download record from the detail, then the base's download start.
  void download(kit::Button* button) override;
  // Builds the favourite target again, then the base's toggle.
  void enshrine(kit::Button* button) override;
  void moviePalyButtonClick(kit::Button* button);
  void presentPlayerViewController();
  void configAutoPlay();
  void endAutoPlay();
  void autoPlayNoti(const kit::Notification& notification);
  // The all-comments screen of the video, pushed.
  void openAllComments();
  // A related video's page, pushed.
  void openRelatedVideo(const std::shared_ptr<PXMMovieModel>& movie);

  // --- State ---
  const std::shared_ptr<PXMMovieDetailModel>& detailModel() const { return detailModel_; }
  const std::vector<std::shared_ptr<PXMCommentModel>>& commentModels() const {
    return commentModels_;
  }
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  const std::optional<std::string>& video_id() const { return video_id_; }
  kit::Button* enshrineButton() const { return enshrineButton_.get(); }
  kit::Button* downloadBtn() const { return downloadBtn_.get(); }
  kit::Button* backButton() const { return backButton_.get(); }
  PXMVideoDetailHeader* header() const { return header_.get(); }
  kit::ImageView* movieIconView() const;
  kit::Label* movieNameLabel() const;
  kit::Label* movieScoreLabel() const;
  PXMStarRateView* scroeStarView() const;
  kit::Label* moviePlayTimeLabel() const;
  kit::Button* moviePlayButton() const;
  kit::ImageView* definitionImageView() const;

 private:
  // The request ids { "cate_id", "video_id" } of the first record holding both, in the order
  // of the detail request; none when no record holds both.
  std::optional<std::pair<std::string, std::string>> detailIds() const;
  // The ids of the first record set, in the order of the comment request.
  std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> commentIds()
      const;
  bool hasRelatedVideos() const;
  static double screenWidth();
  void enablePlayAgain();

  std::shared_ptr<PXMMovieDetailModel> detailModel_;
  std::vector<std::shared_ptr<PXMCommentModel>> commentModels_;
  std::optional<std::string> cate_id_;
  std::optional<std::string> video_id_;
  std::shared_ptr<kit::Button> enshrineButton_;
  std::shared_ptr<kit::Button> downloadBtn_;
  std::shared_ptr<kit::Button> backButton_;
  std::shared_ptr<PXMVideoDetailHeader> header_;
  bool observingOrientation_ = false;
};
