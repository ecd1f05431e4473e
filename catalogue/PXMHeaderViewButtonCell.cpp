/*
 * Shows one entry as a rounded picture with a centred title below it. loadFromNib constructs the
 * cell and then awakens it, which sets the title font; the constructor alone does not. setModel
 * may be called again on the same cell and replaces both picture and title.
 */
#include "catalogue/PXMHeaderViewButtonCell.h"

#include <algorithm>
#include <utility>

#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "records/PXMSlideShowListModel.h"

std::shared_ptr<PXMHeaderViewButtonCell> PXMHeaderViewButtonCell::loadFromNib() {
  auto cell = kit::make<PXMHeaderViewButtonCell>();
  cell->awakeFromNib();
  return cell;
}

PXMHeaderViewButtonCell::PXMHeaderViewButtonCell() {
  imageIcon_ = kit::make<kit::ImageView>();
  imageIcon_->setContentMode(kit::ContentMode::ScaleAspectFill);
  // Needed twice over: it cuts what aspect fill scales past the frame, and it makes the rounded
  // corners apply to the picture.
  imageIcon_->setClipsToBounds(true);
  imageIcon_->layer().cornerRadius = 4;
  imageIcon_->setImage(kit::Image::named(kPlaceholderImageName));
  titleNameLabel_ = kit::make<kit::Label>();
  titleNameLabel_->setTextColor(kit::Color::rgb(55, 55, 55));
  titleNameLabel_->setTextAlignment(kit::TextAlignment::Center);
  titleNameLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  contentView()->addSubview(imageIcon_);
  contentView()->addSubview(titleNameLabel_);
}

PXMHeaderViewButtonCell::~PXMHeaderViewButtonCell() = default;

void PXMHeaderViewButtonCell::awakeFromNib() {
  titleNameLabel_->setFont(PXMFont::shareFont().selectionTopicFont());
}

void PXMHeaderViewButtonCell::setModel(std::shared_ptr<PXMSlideShowListModel> model) {
  model_ = std::move(model);
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  // A null model passes no URL and an empty title, so nothing of the previous entry remains.
  const std::optional<std::string> img = model_ ? model_->img() : std::nullopt;
  kit::setImageWithURLOrPlaceholder(*imageIcon_, img, placeholder);
  titleNameLabel_->setText(model_ ? model_->title().value_or("") : "");
}

void PXMHeaderViewButtonCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  // The title has a fixed height and the picture takes the rest. In a cell lower than
  // kTitleHeight, as before its first sizing, the picture's height stops at 0 instead of going
  // negative.
  const double imageHeight = std::max(0.0, b.height() - kTitleHeight);
  imageIcon_->setFrame({0, 0, b.width(), imageHeight});
  titleNameLabel_->setFrame({0, imageHeight, b.width(), kTitleHeight});
}
