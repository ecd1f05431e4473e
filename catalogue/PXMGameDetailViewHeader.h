#pragma once

#include <memory>

#include "kit/ui/View.h"

class PXMStarRateView;
namespace kit {
class Button;
class ImageView;
class Label;
}  // namespace kit

// The header of the game detail page, laid out below the navigation bar on the blurred
// background: the game's icon at the left; the name, the stars, the like count and the size
// beside it; the download button at the right. The page makes it, sends the download button's
// action to itself and fills it.
class PXMGameDetailViewHeader : public kit::View {
 public:
  static constexpr const char* kPlaceholderImageName = "gameIconHolder";
  static constexpr const char* kDownloadTitle = "下载";
  // Below the navigation bar and the status bar.
  static constexpr double kTopInset = 64;
  static constexpr double kSideMargin = 15;
  static constexpr double kIconSide = 80;
  static constexpr double kStarWidth = 75;
  static constexpr double kStarHeight = 14;
  static constexpr double kButtonWidth = 64;
  static constexpr double kButtonHeight = 28;

  // A new header with its views built.
  static std::shared_ptr<PXMGameDetailViewHeader> loadFromNib();

  PXMGameDetailViewHeader();
  ~PXMGameDetailViewHeader() override;

  kit::ImageView* gameIconView() const { return gameIconView_.get(); }
  kit::Label* gameNameLabel() const { return gameNameLabel_.get(); }
  PXMStarRateView* starView() const { return starView_.get(); }
  kit::Label* downLoadLabel() const { return downLoadLabel_.get(); }
  kit::Label* gameAppSizeLabel() const { return gameAppSizeLabel_.get(); }
  kit::Button* downLoadButton() const { return downLoadButton_.get(); }

  void layoutSubviews() override;

 private:
  std::shared_ptr<kit::ImageView> gameIconView_;
  std::shared_ptr<kit::Label> gameNameLabel_;
  std::shared_ptr<PXMStarRateView> starView_;
  std::shared_ptr<kit::Label> downLoadLabel_;
  std::shared_ptr<kit::Label> gameAppSizeLabel_;
  std::shared_ptr<kit::Button> downLoadButton_;
};
