#pragma once

#include <memory>

#include "kit/ui/View.h"

class ImageAndTitleButton;
class PXMStarRateView;
namespace kit {
class Button;
class ImageView;
class Label;
}  // namespace kit

// The header of the topic video page, laid out below the navigation bar over the page's
// blurred copy of the poster: a shade over the whole header, the poster (the play button at its
// centre, the poster itself a second play control), under it the video's name, the score with
// its stars and the play count, and at the right the favourite and download buttons (image
// above title). The page makes it, sends its four actions to itself and fills it.
class RQTopicDetailViewHeader : public kit::View {
 public:
  static constexpr const char* kPlayImageName = "video_detail_btn_play";
  static constexpr const char* kEnshrineNormalImage = "game_btn_collect_nor";
  static constexpr const char* kEnshrineSelectedImage = "game_btn_collect_sel";
  static constexpr const char* kDownloadNormalImage = "video_detail_btn_download";
  static constexpr const char* kDownloadDisabledImage = "video_detail_btn_download_sel";
  static constexpr const char* kEnshrineTitle = "收藏";
  static constexpr const char* kEnshrinedTitle = "已收藏";
  static constexpr const char* kDownloadTitle = "下载";
  static constexpr const char* kDownloadedTitle = "已缓存";
  // Below the navigation bar and the status bar.
  static constexpr double kTopInset = 64;
  static constexpr double kSideMargin = 12;
  static constexpr double kPosterAspect = 16.0 / 9.0;
  static constexpr double kStarSide = 14;
  static constexpr double kButtonWidth = 44;
  static constexpr double kButtonHeight = 44;

  // A new header with its views built.
  static std::shared_ptr<RQTopicDetailViewHeader> loadFromNib();

  RQTopicDetailViewHeader();
  ~RQTopicDetailViewHeader() override;

  kit::View* shadeView() const { return shadeView_.get(); }
  kit::ImageView* videoIcon() const { return videoIcon_.get(); }
  kit::ImageView* videoTypeIcon() const { return videoTypeIcon_.get(); }
  kit::Label* videoNameLabel() const { return videoNameLabel_.get(); }
  PXMStarRateView* starRateView() const { return starRateView_.get(); }
  kit::Label* scoreLabel() const { return scoreLabel_.get(); }
  kit::Button* watchCount() const { return watchCount_.get(); }
  ImageAndTitleButton* enshrineBtn() const { return enshrineBtn_.get(); }
  ImageAndTitleButton* downloadBtn() const { return downloadBtn_.get(); }
  kit::Button* moviePlayButton() const { return moviePlayButton_.get(); }
  // The poster as a button: the second play control.
  kit::Button* playButton() const { return playButton_.get(); }

  void layoutSubviews() override;

 private:
  std::shared_ptr<kit::View> shadeView_;
  std::shared_ptr<kit::ImageView> videoIcon_;
  std::shared_ptr<kit::ImageView> videoTypeIcon_;
  std::shared_ptr<kit::Label> videoNameLabel_;
  std::shared_ptr<PXMStarRateView> starRateView_;
  std::shared_ptr<kit::Label> scoreLabel_;
  std::shared_ptr<kit::Button> watchCount_;
  std::shared_ptr<ImageAndTitleButton> enshrineBtn_;
  std::shared_ptr<ImageAndTitleButton> downloadBtn_;
  std::shared_ptr<kit::Button> moviePlayButton_;
  std::shared_ptr<kit::Button> playButton_;
};
