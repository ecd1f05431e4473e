#include "community/PXMShareImageCollectionCell.h"

#include <algorithm>

#include "app/controls/UIImage+Cut.h"
#include "kit/render/Image.h"
#include "kit/ui/ImageView.h"

PXMShareImageCollectionCell::PXMShareImageCollectionCell() {
  imageView();
}

PXMShareImageCollectionCell::~PXMShareImageCollectionCell() = default;

kit::ImageView* PXMShareImageCollectionCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<kit::ImageView>(contentView()->bounds());
    imageView_->setBackgroundColor(kit::Color::clear());
    imageView_->setContentMode(kit::ContentMode::ScaleToFill);
    contentView()->addSubview(imageView_);
  }
  return imageView_.get();
}

void PXMShareImageCollectionCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  imageView_->setFrame(contentView()->bounds());
}

std::shared_ptr<kit::Image> PXMShareImageCollectionCell::topOfImage(
    const std::shared_ptr<kit::Image>& image) {
  if (!image) return nullptr;
  const double width = image->pixelWidth();
  const double height = std::min<double>(image->pixelHeight(), width * 3 / 4);
  if (height >= image->pixelHeight()) return image;
  return UIImage_Cut::cutWithFrame(*image, {0, 0, width, height});
}

void PXMShareImageCollectionCell::setDataSource(const PXMSharePhoto& photo) {
  if (dataSource_ && *dataSource_ == photo) return;
  dataSource_ = photo;
  kit::Weak<PXMShareImageCollectionCell> weak(this);
  showSharePhoto(*imageView(), photo, &PXMShareImageCollectionCell::topOfImage, [weak, photo] {
    auto* self = weak.get();
    return self && self->dataSource_ && *self->dataSource_ == photo;
  });
}
