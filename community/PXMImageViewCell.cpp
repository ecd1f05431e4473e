#include "community/PXMImageViewCell.h"

#include "kit/ui/ImageView.h"

PXMImageViewCell::PXMImageViewCell() {
  imageView();
}

PXMImageViewCell::~PXMImageViewCell() = default;

kit::ImageView* PXMImageViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<kit::ImageView>();
    imageView_->setContentMode(kit::ContentMode::ScaleAspectFit);
    contentView()->addSubview(imageView_);
  }
  return imageView_.get();
}

void PXMImageViewCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  const kit::Rect content = contentView()->bounds();
  imageView_->setFrame({10, 0, content.width() - 20, content.height()});
}

void PXMImageViewCell::setDataSource(const PXMSharePhoto& photo) {
  if (dataSource_ && *dataSource_ == photo) return;
  dataSource_ = photo;
  kit::Weak<PXMImageViewCell> weak(this);
  showSharePhoto(*imageView(), photo, nullptr, [weak, photo] {
    auto* self = weak.get();
    return self && self->dataSource_ && *self->dataSource_ == photo;
  });
}
