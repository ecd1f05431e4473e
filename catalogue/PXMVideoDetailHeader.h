#pragma once

#include <memory>

#include "kit/ui/View.h"

class PXMStarRateView;
namespace kit {
class Button;
class ImageView;
class Label;
}  // namespace kit

// The header of the video detail page, laid out below the navigation bar: the poster at the
// left with the play button over it and the definition badge in its corner; at the right the
// name (two lines at most), the score with its stars and the play count. The page makes it,
// sends the play button's action to itself and fills it.
class PXMVideoDetailHeader : public kit::View {
 public:
  static constexpr const char* kPlayImageName = "video_detail_btn_play";
  // Below the navigation bar and the status bar.
  static constexpr double kTopInset = 64;
  static constexpr double kSideMargin = 12;
  static constexpr double kPosterWidthRatio = 0.45;
  static constexpr double kPosterAspect = 16.0 / 9.0;
  static constexpr double kStarWidth = 75;
  static constexpr double kStarHeight = 14;
  static constexpr double kBadgeWidth = 28;
  static constexpr double kBadgeHeight = 13;

  // A new header with its views built.
  static std::shared_ptr<PXMVideoDetailHeader> loadFromNib();

  PXMVideoDetailHeader();
  ~PXMVideoDetailHeader() override;

  kit::ImageView* movieIconView() const { return movieIconView_.get(); }
  kit::Label* movieNameLabel() const { return movieNameLabel_.get(); }
  kit::Label* movieScoreLabel() const { return movieScoreLabel_.get(); }
  PXMStarRateView* scroeStarView() const { return scroeStarView_.get(); }
  kit::Label* moviePlayTimeLabel() const { return moviePlayTimeLabel_.get(); }
  kit::Button* moviePlayButton() const { return moviePlayButton_.get(); }
  // Null once the badge has been taken out of the header (a video without a badge).
  kit::ImageView* definitionImageView() const { return definitionImageView_.get(); }
  // Takes the badge out of the header (the page's answer to a definition without one).
  void removeDefinitionImageView();

  void layoutSubviews() override;

 private:
  std::shared_ptr<kit::ImageView> movieIconView_;
  std::shared_ptr<kit::Label> movieNameLabel_;
  std::shared_ptr<kit::Label> movieScoreLabel_;
  std::shared_ptr<PXMStarRateView> scroeStarView_;
  std::shared_ptr<kit::Label> moviePlayTimeLabel_;
  std::shared_ptr<kit::Button> moviePlayButton_;
  std::shared_ptr<kit::ImageView> definitionImageView_;
};
