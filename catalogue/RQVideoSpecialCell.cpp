/*
 * Builds a tile with a round icon over a centred name. The constructor makes the views and sets
 * the font, setModel fills them, and each layout pass places them from the tile's current size and
 * the font's line height.
 */
#include "catalogue/RQVideoSpecialCell.h"

#include <algorithm>

#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "records/PXMSlideShowListModel.h"

std::shared_ptr<RQVideoSpecialCell> RQVideoSpecialCell::loadFromNib() {
  return kit::make<RQVideoSpecialCell>();
}

// The tile's layout: a round icon centred in the upper part, the name centred under it.
RQVideoSpecialCell::RQVideoSpecialCell() {
  contentView()->setBackgroundColor(kit::Color::whiteColor());
  iconView_ = kit::make<kit::ImageView>();
  iconView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  iconView_->setClipsToBounds(true);
  nameLabel_ = kit::make<kit::Label>();
  nameLabel_->setTextAlignment(kit::TextAlignment::Center);
  nameLabel_->setTextColor(kit::Color::white(55.0 / 255));
  contentView()->addSubview(iconView_);
  contentView()->addSubview(nameLabel_);
  awakeFromNib();
}

RQVideoSpecialCell::~RQVideoSpecialCell() = default;

void RQVideoSpecialCell::awakeFromNib() {
  nameLabel_->setFont(PXMFont::shareFont().selectionGameGroupTitleFont());
}

void RQVideoSpecialCell::setModel(std::shared_ptr<PXMSlideShowListModel> model) {
  model_ = std::move(model);
  // A null entry clears the name, so a reused tile does not keep the title of the entry before.
  nameLabel_->setText(model_ ? model_->title().value_or("") : "");
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  kit::setImageWithURLOrPlaceholder(*iconView_, model_ ? model_->img() : std::nullopt,
                                    placeholder);
}

void RQVideoSpecialCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  kit::Rect b = contentView()->bounds();
  double nameHeight = nameLabel_->font().lineHeight();
  // The icon takes half the width unless the name and three gaps leave less height. A 120 by 120
  // tile with a name line of 16 gives min(60, 86) = 60, a top of (120 - 60 - 6 - 16) / 2 = 19 and
  // a name at 85. A tile too low for both gets an icon of side 0.
  double side = std::min(b.width() * kIconShare, b.height() - nameHeight - 3 * kNameGap);
  side = std::max(0.0, side);
  double top = std::max(0.0, (b.height() - side - kNameGap - nameHeight) / 2);
  iconView_->setFrame({(b.width() - side) / 2, top, side, side});
  iconView_->layer().cornerRadius = side / 2;
  nameLabel_->setFrame({2, top + side + kNameGap, b.width() - 4, nameHeight});
}
