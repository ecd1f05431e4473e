/*
 * Fills the tile in two independent steps: frames are set from the first size that is not empty,
 * and contents are rewritten whenever a different record arrives. Both constructors run build(),
 * which makes the views without frames; placeParts() then runs from the frame constructor or from
 * a layout pass, whichever first has a usable size. setModel() leads to fill(), which needs the
 * views but not their frames, so a record may be set before the tile has a size.
 */
#include "catalogue/RQVideoVerticalListCell.h"

#include <cstdio>

#include "app/controls/BDWVerticalLabel.h"
#include "app/controls/BDWVerticalLabelItem.h"
#include "util/PXMFont.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "records/PXMMovieModel.h"

namespace {

// A definition outside 1 to 3 gives null, which fill() takes as the sign to hide the badge.
const char* verticalBadgeImage(int64_t definition) {
  switch (definition) {
    case 1:
      return "vedio_icon_hd";
    case 2:
      return "vedio_icon_1080";
    case 3:
      return "vedio_icon_2k";
    default:
      return nullptr;
  }
}

// The two ranges do not overlap: 7 gives the 360 icon, 4 the 3D icon, while 1 or 9 gives null and
// the name is shown without an icon.
const char* verticalFormatImage(int32_t videoType) {
  if (videoType >= 6 && videoType <= 8) return "vedio_icon_360";
  if (videoType >= 2 && videoType <= 5) return "vedio_icon_3d";
  return nullptr;
}

}  // namespace

RQVideoVerticalListCell::RQVideoVerticalListCell() {
  build();
}

RQVideoVerticalListCell::RQVideoVerticalListCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame) {
  build();
  placeParts(frame.size);
}

RQVideoVerticalListCell::~RQVideoVerticalListCell() = default;

void RQVideoVerticalListCell::build() {
  setBackgroundColor(kit::Color::whiteColor());
  contentView()->setBackgroundColor(kit::Color::whiteColor());

  imageView_ = kit::make<kit::ImageView>();
  imageView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  imageView_->setClipsToBounds(true);
  contentView()->addSubview(imageView_);

  definitionView_ = kit::make<kit::ImageView>();
  definitionView_->setImage(kit::Image::named(kInitialBadgeImageName));
  // The badge and the score are children of the poster, so their frames count from its corner and
  // they are clipped with it.
  imageView_->addSubview(definitionView_);

  scoreLabel_ = kit::make<kit::Label>();
  scoreLabel_->setBackgroundColor(kit::Color::black().withAlpha(0.6));
  scoreLabel_->setFont(PXMFont::shareFont().videoVerMarkFont());
  scoreLabel_->setTextAlignment(kit::TextAlignment::Center);
  scoreLabel_->setTextColor(kit::Color::rgb(254, 126, 0));
  imageView_->addSubview(scoreLabel_);

  verticalLabel_ = kit::make<BDWVerticalLabel>();
  verticalLabel_->setAlwaysShow(false);
  verticalLabel_->setImageLeftMargin(3);
  verticalLabel_->setVerticalMargin(4);
  verticalLabel_->setVerticalAlignment(0);
  // Trailing images are drawn as high as the label's font: the name's size.
  verticalLabel_->setFont(PXMFont::shareFont().videoVerNameFont());
  contentView()->addSubview(verticalLabel_);

  separator_ = kit::make<kit::View>();
  separator_->setBackgroundColor(kit::Color::rgb(221, 221, 221));
  addSubview(separator_);
}

void RQVideoVerticalListCell::placeParts(kit::Size size) {
  // An empty size returns before placed_ is set, so a later layout pass can still place the parts.
  if (placed_ || size.width <= 0 || size.height <= 0) return;
  placed_ = true;
  // A tile of 120 by 208 gets a poster 160 high, the score at (92, 141) and a caption 100 wide
  // from y 166 to 202.
  double w = size.width, posterHeight = size.height - kCaptionRoom;
  imageView_->setFrame({0, 0, w, posterHeight});
  definitionView_->setFrame({w - kBadgeWidth, 0, kBadgeWidth, kBadgeHeight});
  scoreLabel_->setFrame({w - kScoreWidth, posterHeight - kScoreHeight, kScoreWidth, kScoreHeight});
  verticalLabel_->setFrame(
      {kCaptionInset, posterHeight + kCaptionTop, w - 2 * kCaptionInset, kCaptionHeight});
  separator_->setFrame({w - kSeparatorWidth, 0, kSeparatorWidth, size.height});
}

void RQVideoVerticalListCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  placeParts(bounds().size);
}

void RQVideoVerticalListCell::setModel(std::shared_ptr<PXMMovieModel> model) {
  // Compares the pointers, not the contents: a record changed in place and set again is not
  // redrawn.
  if (model == model_) return;
  model_ = std::move(model);
  fill();
}

void RQVideoVerticalListCell::fill() {
  // A null record is drawn as a default-made one, so the code below needs no null tests and still
  // rewrites each part.
  const PXMMovieModel empty;
  const PXMMovieModel& m = model_ ? *model_ : empty;

  auto placeholder = kit::Image::named(kPlaceholderImageName);
  kit::setImageWithURLOrPlaceholder(*imageView_, m.img(), placeholder);

  char score[32];
  std::snprintf(score, sizeof score, "%.1f", kit::doubleValue(m.rating().value_or("")));
  scoreLabel_->setText(score);

  // Tiles are reused, so both branches set the image and the hidden flag; otherwise the previous
  // record's state would stay.
  if (const char* badge = verticalBadgeImage(m.definition())) {
    definitionView_->setImage(kit::Image::named(badge));
    definitionView_->setHidden(false);
  } else {
    definitionView_->setImage(nullptr);
    definitionView_->setHidden(true);
  }

  const char* format = verticalFormatImage(m.video_type());
  kit::TextAttributes name, summary;
  name.font = PXMFont::shareFont().videoVerNameFont();
  name.foregroundColor = kit::Color::rgb(55, 55, 55);
  summary.font = PXMFont::shareFont().videoVerSumFont();
  summary.foregroundColor = kit::Color::rgb(127, 127, 127);
  verticalLabel_->setDataSource({
      BDWVerticalLabelItem::verticalLabel(kit::AttributedString(m.name().value_or(""), name),
                                          format ? kit::Image::named(format) : nullptr),
      BDWVerticalLabelItem::verticalLabel(kit::AttributedString(m.summary().value_or(""), summary),
                                          nullptr),
  });
}
