/*
 * Builds a tile of one picture and two text lines, fills it from a model and places the parts by
 * hand. The constructor creates the views once, setModel changes what they show and may run again
 * on a reused tile, and layoutSubviews derives the frames from the content view's current size.
 * Filling and layout do not depend on each other's order.
 */
#include "account/PXMVideoDetailCollectionViewCell.h"

#include <algorithm>
#include <utility>

#include "kit/render/Font.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "records/PXMCollectionModel.h"

namespace {
constexpr double kVideoTileTextSide = 6;
}  // namespace

std::shared_ptr<PXMVideoDetailCollectionViewCell> PXMVideoDetailCollectionViewCell::loadFromNib() {
  return std::make_shared<PXMVideoDetailCollectionViewCell>();
}

PXMVideoDetailCollectionViewCell::PXMVideoDetailCollectionViewCell() {
  contentView()->setBackgroundColor(kit::Color::whiteColor());
  imageIconView_ = std::make_shared<kit::ImageView>(kit::Image::named(kPlaceholderImageName));
  imageIconView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  // Aspect fill can draw past the frame; without clipping the picture would cover the text below
  // or the neighbouring tiles.
  imageIconView_->setClipsToBounds(true);
  videoNameLabel_ = std::make_shared<kit::Label>();
  videoNameLabel_->setFont(kit::Font::systemFont(13));
  videoNameLabel_->setTextColor(kit::Color::rgb(51, 51, 51));
  videoNameLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  videoSummaryLabel_ = std::make_shared<kit::Label>();
  videoSummaryLabel_->setFont(kit::Font::systemFont(11));
  videoSummaryLabel_->setTextColor(kit::Color::rgb(153, 153, 153));
  videoSummaryLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  contentView()->addSubview(imageIconView_);
  contentView()->addSubview(videoNameLabel_);
  contentView()->addSubview(videoSummaryLabel_);
}

PXMVideoDetailCollectionViewCell::~PXMVideoDetailCollectionViewCell() = default;

// Sets all three views whatever the model holds, so a reused tile keeps nothing of its earlier
// record. A null model gives the placeholder and two empty texts.
void PXMVideoDetailCollectionViewCell::setModel(std::shared_ptr<PXMCollectionModel> model) {
  model_ = std::move(model);
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  kit::setImageWithURLOrPlaceholder(*imageIconView_, model_ ? model_->img() : std::nullopt,
                                    placeholder);
  videoNameLabel_->setText(model_ ? model_->name().value_or("") : "");
  videoSummaryLabel_->setText(model_ ? model_->summary().value_or("") : "");
}

void PXMVideoDetailCollectionViewCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  // The picture is 16:9 but never higher than the tile. At 160 × 140 it is 90 high and rest is 50;
  // at 160 × 60 it is cut to 60 and the texts get no height.
  const double imageHeight = std::min(b.height(), b.width() * 9 / 16);
  imageIconView_->setFrame({0, 0, b.width(), imageHeight});
  const double rest = std::max(0.0, b.height() - imageHeight);
  const double textWidth = std::max(0.0, b.width() - 2 * kVideoTileTextSide);
  // The shares of rest have to fit together: the name starts at 0.1 and ends at 0.52, where the
  // summary begins. With rest 50 below a picture of 90, the name runs from 95 to 116 and the
  // summary from 116 to 134, leaving 6 free.
  videoNameLabel_->setFrame({kVideoTileTextSide, imageHeight + rest * 0.1, textWidth, rest * 0.42});
  videoSummaryLabel_->setFrame(
      {kVideoTileTextSide, imageHeight + rest * 0.52, textWidth, rest * 0.36});
}
