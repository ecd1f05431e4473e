/*
 * Creates the header's six views once in the constructor and positions them by hand on each layout
 * pass. Layout starts from the icon, which is centred in the height left under the top inset; the
 * button is then aligned to the icon, and the text column fills the width between them. Image,
 * name, stars and counts are filled in from outside through the accessors.
 */
#include "catalogue/PXMGameDetailViewHeader.h"

#include <algorithm>
#include <cmath>

#include "app/controls/PXMStarRateView.h"
#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace {

constexpr double kGDHTextGap = 12;
constexpr double kGDHLineGap = 6;

}  // namespace

std::shared_ptr<PXMGameDetailViewHeader> PXMGameDetailViewHeader::loadFromNib() {
  return kit::make<PXMGameDetailViewHeader>();
}

PXMGameDetailViewHeader::PXMGameDetailViewHeader() {
  setBackgroundColor(kit::Color::clear());

  gameIconView_ = kit::make<kit::ImageView>();
  gameIconView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  gameIconView_->setClipsToBounds(true);
  // The rounded corners only cut the image because clipping is on.
  gameIconView_->layer().cornerRadius = 16;
  gameIconView_->setImage(kit::Image::named(kPlaceholderImageName));
  addSubview(gameIconView_);

  gameNameLabel_ = kit::make<kit::Label>();
  gameNameLabel_->setFont(PXMFont::shareFont().videoDetailTitleFont());
  gameNameLabel_->setTextColor(kit::Color::whiteColor());
  gameNameLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  addSubview(gameNameLabel_);

  starView_ = kit::make<PXMStarRateView>(kit::Rect{0, 0, kStarWidth, kStarHeight});
  addSubview(starView_);

  downLoadLabel_ = kit::make<kit::Label>();
  downLoadLabel_->setFont(PXMFont::shareFont().videoDetailPlayTimeFont());
  downLoadLabel_->setTextColor(kit::Color::white(0.85));
  addSubview(downLoadLabel_);

  gameAppSizeLabel_ = kit::make<kit::Label>();
  gameAppSizeLabel_->setFont(PXMFont::shareFont().videoDetailPlayTimeFont());
  gameAppSizeLabel_->setTextColor(kit::Color::white(0.85));
  addSubview(gameAppSizeLabel_);

  downLoadButton_ = kit::make<kit::Button>(kit::ButtonType::Custom);
  downLoadButton_->setTitle(std::string(kDownloadTitle), kit::ControlState::Normal);
  downLoadButton_->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Normal);
  downLoadButton_->titleLabel()->setFont(kit::Font::systemFont(14));
  downLoadButton_->setBackgroundColor(kit::Color::rgb(254, 126, 0));
  // Half the height, 14 of 28, makes both ends of the button full half circles.
  downLoadButton_->layer().cornerRadius = kButtonHeight / 2;
  downLoadButton_->setClipsToBounds(true);
  addSubview(downLoadButton_);
}

PXMGameDetailViewHeader::~PXMGameDetailViewHeader() = default;

void PXMGameDetailViewHeader::layoutSubviews() {
  kit::View::layoutSubviews();
  const kit::Rect b = bounds();
  const double room = std::max(0.0, b.height() - kTopInset);
  // Keeps at least 10 points above and below the icon. A height of 184 leaves room 120 and a full
  // icon of 80 at top 84; a height of 134 leaves room 70 and shrinks it to 50 at top 74. Very low
  // headers give 0, never a negative size.
  const double icon = std::min(kIconSide, std::max(0.0, room - 2 * 10));
  const double iconTop = kTopInset + (room - icon) / 2;
  gameIconView_->setFrame({kSideMargin, iconTop, icon, icon});

  const double buttonLeft = b.width() - kSideMargin - kButtonWidth;
  downLoadButton_->setFrame(
      {buttonLeft, iconTop + (icon - kButtonHeight) / 2, kButtonWidth, kButtonHeight});

  const double textLeft = kSideMargin + icon + kGDHTextGap;
  // At width 375 with a full icon, the button starts at 296 and the text at 107, leaving 296 - 12
  // - 107 = 177.
  const double textWidth = std::max(0.0, buttonLeft - kGDHTextGap - textLeft);
  // Row heights come from the fonts, not the texts, so the rows stay in place while labels are
  // still empty.
  const double nameHeight = std::ceil(gameNameLabel_->font().lineHeight());
  const double lineHeight = std::ceil(downLoadLabel_->font().lineHeight());
  const double block = nameHeight + kGDHLineGap + kStarHeight + kGDHLineGap + lineHeight;
  // Centres the three rows on the icon; a block taller than the icon begins above its top edge.
  double y = iconTop + (icon - block) / 2;
  gameNameLabel_->setFrame({textLeft, y, textWidth, nameHeight});
  y += nameHeight + kGDHLineGap;
  starView_->setFrame({textLeft, y, kStarWidth, kStarHeight});
  y += kStarHeight + kGDHLineGap;
  // The count takes just its text's width, so the size label follows it closely. The width is read
  // on this pass, so a changed count moves its neighbour only at the next layout.
  const double countWidth =
      std::min(textWidth, std::ceil(downLoadLabel_->sizeThatFits({0, 0}).width));
  downLoadLabel_->setFrame({textLeft, y, countWidth, lineHeight});
  const double sizeLeft = textLeft + countWidth + 10;
  // The size gets what remains of the column: a count 60 wide puts it at 177 with 107 left. When
  // the count fills the column, the width is held at 0.
  gameAppSizeLabel_->setFrame(
      {sizeLeft, y, std::max(0.0, textLeft + textWidth - sizeLeft), lineHeight});
}
