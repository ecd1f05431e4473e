/*
 * Builds one reusable feed tile and lays it out by hand. Both constructors run setupUI(), which
 * creates the subviews once; after that setType() picks the form, setModel() fills in a record,
 * and both only ask for a new layout. layoutSubviews() then derives the frames from the current
 * bounds and the stored strip height, so neither setter needs to know the tile's size.
 */
#include "catalogue/RQFindViewCell.h"

#include <string>

#include "util/CoBaseUtils.h"
#include "util/PXMFont.h"
#include "util/UIColor+Helper.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "records/PXMMovieModel.h"

double RQFindViewCell::cellScaleOfType(uint64_t type) {
  // The fractions are written as doubles because 153 / 188 in integers would be 0.
  return type == kTypeSmall ? 153.0 / 188.0 : 286.0 / 375.0;
}

RQFindViewCell::RQFindViewCell() {
  setupUI();
}

RQFindViewCell::RQFindViewCell(const kit::Rect& frame) : kit::CollectionViewCell(frame) {
  setupUI();
}

RQFindViewCell::~RQFindViewCell() = default;

void RQFindViewCell::setupUI() {
  setBackgroundColor(kit::Color::whiteColor());
  bottomHeight_ = kLargeBottomHeight;
  desHorMargin_ = 12;
  desVerMargin_ = 10;
  tagMargin_ = 8;

  backImageView_ = kit::make<kit::ImageView>();
  backImageView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  backImageView_->setClipsToBounds(true);
  addSubview(backImageView_);

  shadowImageView_ = kit::make<kit::ImageView>();
  shadowImageView_->setImage(kit::Image::named(kShadeImageName));
  // The shade is a child of the picture, so it is clipped with it; the labels are added to the
  // tile after the picture and so lie above both.
  backImageView_->addSubview(shadowImageView_);

  titleLabel_ = kit::make<kit::Label>();
  titleLabel_->setTextColor(kit::Color::whiteColor());
  titleLabel_->setNumberOfLines(1);
  titleLabel_->setFont(PXMFont::shareFont().playGameHeadTitleFont());
  titleLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  addSubview(titleLabel_);

  descriptLabel_ = kit::make<kit::Label>();
  descriptLabel_->setTextColor(kit::Color::rgb(127, 127, 127));
  descriptLabel_->setFont(PXMFont::shareFont().userCenterDeviceNameFont());
  descriptLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  descriptLabel_->setNumberOfLines(3);
  addSubview(descriptLabel_);

  tagLabel_ = kit::make<kit::Label>();
  tagLabel_->setTextColor(kit::Color::whiteColor());
  tagLabel_->setFont(kit::Font::systemFont(11));
  tagLabel_->setTextAlignment(kit::TextAlignment::Center);
  addSubview(tagLabel_);
}

void RQFindViewCell::setType(uint64_t type) {
  cellType_ = type;
  // A reused tile given another type keeps the line count and strip height of its last known type.
  if (type != kTypeLarge && type != kTypeSmall) return;
  tagLabel_->setHidden(false);
  if (type == kTypeLarge) {
    descriptLabel_->setNumberOfLines(3);
    bottomHeight_ = kLargeBottomHeight;
  } else {
    descriptLabel_->setNumberOfLines(2);
    bottomHeight_ = CoBaseUtils::isiPhone6Plus() ? kSmallBottomHeight6Plus : kSmallBottomHeight;
  }
  desHorMargin_ = 12;
  desVerMargin_ = 10;
  tagMargin_ = 8;
  setNeedsLayout();
}

void RQFindViewCell::setModel(const std::any& record) {
  // The pointer form of any_cast gives null for a wrong class instead of throwing; the second test
  // catches an empty shared_ptr.
  const auto* movie = std::any_cast<std::shared_ptr<PXMMovieModel>>(&record);
  if (!movie || !*movie) return;
  const PXMMovieModel& video = **movie;
  kit::setImageWithURLOrPlaceholder(*backImageView_, video.img(),
                                    kit::Image::named(kPlaceholderImageName));
  // A missing name becomes empty text, so a reused tile does not keep the previous record's name.
  titleLabel_->setText(video.name().value_or(""));
  descriptLabel_->setText(video.content().value_or(""));
  const std::string tag = video.tag_name().value_or("");
  // Hidden here for good: only setType() shows the tag again.
  if (tag.empty()) tagLabel_->setHidden(true);
  tagLabel_->setText(tag);
  tagLabel_->setBackgroundColor(
      UIColor_Helper::colorWithHexString(video.tag_color().value_or(""), kTagAlpha));
  setNeedsLayout();
}

void RQFindViewCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  const double w = bounds().width(), h = bounds().height();
  kit::Rect picture = backImageView_->frame();
  // For a 375 x 286 large tile the picture is 286 - 76 = 210 high, the title spans 185 to 205, and
  // the text starts at 220 and is 76 - 20 = 56 high.
  backImageView_->setFrame({picture.x(), picture.y(), w, h - bottomHeight_});
  titleLabel_->setFrame({12, h - bottomHeight_ - 25, w - 24, 20});
  descriptLabel_->setFrame({desHorMargin_, backImageView_->frame().maxY() + desVerMargin_,
                            w - 2 * desHorMargin_, bottomHeight_ - 2 * desVerMargin_});
  // A hidden tag keeps its old frame; setType() shows it and requests a layout, which places it.
  if (!tagLabel_->isHidden())
    tagLabel_->setFrame({w - kTagWidth - tagMargin_, tagMargin_, kTagWidth, kTagHeight});
  // The shade takes bounds, not frame, because it lives in the picture's own coordinates, and it
  // must follow the picture's new size.
  shadowImageView_->setFrame(backImageView_->bounds());
}
