/*
 * Builds the poster, badge, play button, labels and stars once in the constructor, without
 * positions, and places them by arithmetic in layoutSubviews from the current bounds. The page
 * fills the views through raw pointers while the header keeps ownership. All of them are direct
 * subviews of the header, so the button and badge frames are offset from the poster's instead of
 * nested in it. The badge is the one view that can go away later, and layout allows for that.
 */
#include "catalogue/PXMVideoDetailHeader.h"

#include <algorithm>
#include <cmath>

#include "app/controls/PXMStarRateView.h"
#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace {

constexpr double kTextGap = 12;
constexpr double kPlayButtonSide = 44;
constexpr double kScoreWidth = 36;

}  // namespace

std::shared_ptr<PXMVideoDetailHeader> PXMVideoDetailHeader::loadFromNib() {
  return kit::make<PXMVideoDetailHeader>();
}

PXMVideoDetailHeader::PXMVideoDetailHeader() {
  setBackgroundColor(kit::Color::clear());

  movieIconView_ = kit::make<kit::ImageView>();
  // Aspect fill can spill past the frame, so the clipping below is what keeps the picture inside
  // the poster and its rounded corners.
  movieIconView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  movieIconView_->setClipsToBounds(true);
  movieIconView_->layer().cornerRadius = 3;
  addSubview(movieIconView_);

  definitionImageView_ = kit::make<kit::ImageView>();
  definitionImageView_->setContentMode(kit::ContentMode::ScaleAspectFit);
  addSubview(definitionImageView_);

  moviePlayButton_ = kit::make<kit::Button>(kit::ButtonType::Custom);
  moviePlayButton_->setImage(kit::Image::named(kPlayImageName));
  addSubview(moviePlayButton_);

  movieNameLabel_ = kit::make<kit::Label>();
  movieNameLabel_->setFont(PXMFont::shareFont().videoDetailTitleFont());
  movieNameLabel_->setTextColor(kit::Color::whiteColor());
  movieNameLabel_->setNumberOfLines(2);
  movieNameLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  addSubview(movieNameLabel_);

  movieScoreLabel_ = kit::make<kit::Label>();
  movieScoreLabel_->setFont(PXMFont::shareFont().videoScoreLabelFont());
  movieScoreLabel_->setTextColor(kit::Color::rgb(254, 126, 0));
  addSubview(movieScoreLabel_);

  scroeStarView_ = kit::make<PXMStarRateView>(kit::Rect{0, 0, kStarWidth, kStarHeight});
  addSubview(scroeStarView_);

  moviePlayTimeLabel_ = kit::make<kit::Label>();
  moviePlayTimeLabel_->setFont(PXMFont::shareFont().videoDetailPlayTimeFont());
  moviePlayTimeLabel_->setTextColor(kit::Color::white(0.85));
  addSubview(moviePlayTimeLabel_);
}

PXMVideoDetailHeader::~PXMVideoDetailHeader() = default;

// Dropping the pointer makes the getter return null and layout skip the badge; a second call does
// nothing. Pointers taken from the getter earlier must not be used afterwards.
void PXMVideoDetailHeader::removeDefinitionImageView() {
  if (!definitionImageView_) return;
  definitionImageView_->removeFromSuperview();
  definitionImageView_.reset();
}

void PXMVideoDetailHeader::layoutSubviews() {
  kit::View::layoutSubviews();
  const kit::Rect b = bounds();
  const double room = std::max(0.0, b.height() - kTopInset);
  const double posterWidth = std::round(b.width() * kPosterWidthRatio);
  // The height follows the 16:9 width unless that would leave less than 8 points above and below.
  // At width 375 the poster is 169 by 95; a header 190 high has 126 of room, so 95 stands and the
  // top is 64 + 15.5 = 79.5.
  const double posterHeight = std::min(room - 2 * 8, std::round(posterWidth / kPosterAspect));
  const double posterTop = kTopInset + (room - posterHeight) / 2;
  movieIconView_->setFrame({kSideMargin, posterTop, posterWidth, posterHeight});
  moviePlayButton_->setFrame({kSideMargin + (posterWidth - kPlayButtonSide) / 2,
                              posterTop + (posterHeight - kPlayButtonSide) / 2, kPlayButtonSide,
                              kPlayButtonSide});
  if (definitionImageView_)
    definitionImageView_->setFrame(
        {kSideMargin + posterWidth - kBadgeWidth, posterTop, kBadgeWidth, kBadgeHeight});

  const double textLeft = kSideMargin + posterWidth + kTextGap;
  // At width 375 the text starts at 193 and is 170 wide; the clamp stops a narrow header from
  // giving a negative width.
  const double textWidth = std::max(0.0, b.width() - textLeft - kSideMargin);
  const double nameHeight = std::ceil(movieNameLabel_->sizeThatFits({textWidth, 0}).height);
  movieNameLabel_->setFrame({textLeft, posterTop + 2, textWidth, nameHeight});
  // The score and play count hang from the poster's bottom edge, so a longer name does not move
  // them. The score row spans 40 to 22 above that edge and the count takes the last 16, leaving a
  // gap of 6.
  const double scoreTop = posterTop + posterHeight - 40;
  movieScoreLabel_->setFrame({textLeft, scoreTop, kScoreWidth, 18});
  // The offset of 2 centres the 14-high stars on the 18-high score.
  scroeStarView_->setFrame({textLeft + kScoreWidth, scoreTop + 2, kStarWidth, kStarHeight});
  moviePlayTimeLabel_->setFrame({textLeft, posterTop + posterHeight - 16, textWidth, 16});
}
