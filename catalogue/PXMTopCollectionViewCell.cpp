/*
 * Builds a centred label and a short orange bar and styles them in setTitle from the stored type
 * and state, so a changed type or state shows only after the next setTitle.
 */
#include "catalogue/PXMTopCollectionViewCell.h"

#include "util/PXMFont.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

PXMTopCollectionViewCell::PXMTopCollectionViewCell() {
  build();
}

PXMTopCollectionViewCell::PXMTopCollectionViewCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame) {
  build();
}

PXMTopCollectionViewCell::~PXMTopCollectionViewCell() = default;

void PXMTopCollectionViewCell::build() {
  itemName_ = kit::make<kit::Label>();
  itemName_->setTextAlignment(kit::TextAlignment::Center);
  contentView()->addSubview(itemName_);
  itemLine_ = kit::make<kit::ImageView>();
  itemLine_->setBackgroundColor(kit::Color::rgb(254, 126, 0));
  contentView()->addSubview(itemLine_);
  awakeFromNib();
}

void PXMTopCollectionViewCell::awakeFromNib() {
  itemLine_->setHidden(true);
}

void PXMTopCollectionViewCell::setTitle(const std::string& title) {
  title_ = title;
  itemName_->setText(title);
  if (itemType_ == kTypeCategory) {
    // State true means not highlighted, so it doubles as the hidden flag: false shows the bar and
    // gives orange text.
    itemLine_->setHidden(itemState_);
    itemName_->setFont(PXMFont::shareFont().videoTopFont());
  } else {
    itemName_->setFont(PXMFont::shareFont().videoSecondFont());
  }
  itemName_->setTextColor(itemState_ ? kit::Color::rgb(102, 102, 102)
                                     : kit::Color::rgb(254, 126, 0));
}

void PXMTopCollectionViewCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  itemName_->setFrame({0, 0, b.width(), b.height() - kLineHeight});
  // In an 80 by 40 cell the label is 38 high and the bar covers x 26 to 54 and y 35 to 37,
  // overlapping the label's lower edge.
  itemLine_->setFrame(
      {(b.width() - kLineWidth) / 2, b.height() - kLineHeight - 3, kLineWidth, kLineHeight});
}
