/*
 * Lays out a video poster tile and fills it from a movie record. Both constructors go through
 * build, which creates the subviews and then has awakeFromNib style them. setModel puts the
 * record's texts and images into the subviews and measures the name; applyNameRule turns that
 * width into nameWidth_ and the format badge's visibility. layoutSubviews runs the rule again at
 * the real size before it sets the frames.
 */
#include "catalogue/PXMVideoPosterCell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "util/PXMFont.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/render/Text.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "records/PXMMovieModel.h"

namespace {

constexpr double kPosterBadgeWidth = 28;
constexpr double kPosterBadgeHeight = 13;
constexpr double kPosterScoreWidth = 30;
constexpr double kPosterScoreHeight = 17;
// Below the poster the tile needs 5 + 17 + 2 + 15 = 39 points for gap, name, second gap and
// summary, so a grid's item height has to leave that much under the poster.
constexpr double kPosterNameTop = 5;
constexpr double kPosterNameHeight = 17;
constexpr double kPosterSummaryHeight = 15;
constexpr double kPosterTypeWidth = 22;
constexpr double kPosterTypeHeight = 12;

}  // namespace

const char* PXMVideoPosterCell::definitionImageName(int64_t definition) {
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

// The last return also catches negative and unlisted numbers: 7 gives 360, 1 gives no badge, and
// 2, 9 and -1 give 3D.
const char* PXMVideoPosterCell::typeImageName(int64_t videoType) {
  if (videoType >= 6 && videoType <= 8) return "vedio_icon_360";
  if (videoType == 0 || videoType == 1) return nullptr;
  return "vedio_icon_3d";
}

std::string PXMVideoPosterCell::scoreText(const std::optional<std::string>& rating) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", kit::doubleValue(rating.value_or("")));
  return text;
}

double PXMVideoPosterCell::nameTextWidth(const std::string& name) {
  if (name.empty()) return 0;
  kit::TextLayoutOptions options;
  options.font = PXMFont::shareFont().videoVerNameFont();
  options.numberOfLines = 1;
  return kit::TextLayout(name, options).size().width;
}

PXMVideoPosterCell::PXMVideoPosterCell() {
  build();
}

PXMVideoPosterCell::PXMVideoPosterCell(const kit::Rect& frame) : kit::CollectionViewCell(frame) {
  build();
}

PXMVideoPosterCell::~PXMVideoPosterCell() = default;

void PXMVideoPosterCell::build() {
  kit::View* content = contentView();
  videoIconView_ = kit::make<kit::ImageView>();
  videoIconView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  // Aspect fill lets the image overflow its frame, so the poster has to clip it.
  videoIconView_->setClipsToBounds(true);
  videoIconView_->setImage(kit::Image::named(kPlaceholderImageName));
  content->addSubview(videoIconView_);
  definitionImageView_ = kit::make<kit::ImageView>();
  definitionImageView_->setHidden(true);
  videoIconView_->addSubview(definitionImageView_);
  videoScoreLabel_ = kit::make<kit::Label>();
  videoScoreLabel_->setTextAlignment(kit::TextAlignment::Center);
  videoScoreLabel_->setTextColor(kit::Color::rgb(254, 126, 0));
  videoIconView_->addSubview(videoScoreLabel_);
  videoNameLabel_ = kit::make<kit::Label>();
  videoNameLabel_->setTextColor(kit::Color::rgb(51, 51, 51));
  videoNameLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  content->addSubview(videoNameLabel_);
  typeImageView_ = kit::make<kit::ImageView>();
  typeImageView_->setContentMode(kit::ContentMode::ScaleAspectFit);
  content->addSubview(typeImageView_);
  videoSummaryLabel_ = kit::make<kit::Label>();
  videoSummaryLabel_->setTextColor(kit::Color::rgb(153, 153, 153));
  videoSummaryLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  content->addSubview(videoSummaryLabel_);
  // Has to come last: it dereferences the labels and the format badge's view made above.
  awakeFromNib();
}

void PXMVideoPosterCell::awakeFromNib() {
  PXMFont& fonts = PXMFont::shareFont();
  videoNameLabel_->setFont(fonts.videoVerNameFont());
  videoSummaryLabel_->setFont(fonts.videoVerSumFont());
  videoScoreLabel_->setFont(fonts.videoVerMarkFont());
  videoScoreLabel_->setBackgroundColor(kit::Color::black().withAlpha(0.6));
  typeImageView_->setHidden(false);
  typeImageView_->setImage(kit::Image::named("vedio_icon_3d"));
}

void PXMVideoPosterCell::setModel(std::shared_ptr<PXMMovieModel> model) {
  model_ = std::move(model);
  // A null model is read as a default-built one, so clearing a tile overwrites the previous
  // video's texts by the same path.
  const PXMMovieModel empty;
  const PXMMovieModel& m = model_ ? *model_ : empty;
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  kit::setImageWithURLOrPlaceholder(*videoIconView_, m.img(), placeholder);
  videoNameLabel_->setText(m.name().value_or(""));
  videoScoreLabel_->setText(scoreText(m.rating()));
  videoSummaryLabel_->setText(m.summary().value_or(""));
  if (const char* badge = definitionImageName(m.definition())) {
    definitionImageView_->setImage(kit::Image::named(badge));
    definitionImageView_->setHidden(false);
  } else {
    definitionImageView_->setImage(nullptr);
    definitionImageView_->setHidden(true);
  }
  const char* type = typeImageName(m.video_type());
  hasTypeBadge_ = type != nullptr;
  // Without a format badge the old image stays in the view, and applyNameRule hides it through
  // hasTypeBadge_.
  if (type) typeImageView_->setImage(kit::Image::named(type));
  // Has to precede applyNameRule, which reads this width and hasTypeBadge_.
  nameTextWidth_ = nameTextWidth(m.name().value_or(""));
  applyNameRule();
  setNeedsLayout();
}

// With the default room and test, a room of 100 and a text of 70 give 95 < 100: the label gets 76
// and the badge may show. A text of 75 gives 100, which is not less, so the label takes all 100
// and the badge is hidden.
void PXMVideoPosterCell::applyNameRule() {
  const double room = nameRoom();
  const bool fits = nameFits(nameTextWidth_, room);
  nameWidth_ = fits ? nameTextWidth_ + kNameSlack : room;
  typeImageView_->setHidden(!hasTypeBadge_ || !fits);
}

void PXMVideoPosterCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  const double w = contentView()->bounds().width();
  if (w <= 0) return;
  // The rule reads the cell's own width: run it again once the cell has its size.
  if (model_) applyNameRule();
  // Rounded down to whole points: a width of 113 gives 162.56, so 162.
  const double posterHeight = std::floor(w / kPosterAspect);
  videoIconView_->setFrame({0, 0, w, posterHeight});
  definitionImageView_->setFrame({w - kPosterBadgeWidth, 0, kPosterBadgeWidth, kPosterBadgeHeight});
  videoScoreLabel_->setFrame({w - kPosterScoreWidth, posterHeight - kPosterScoreHeight,
                              kPosterScoreWidth, kPosterScoreHeight});
  const double nameY = posterHeight + kPosterNameTop;
  // Subclasses may override nameRoom, so the rule's width can exceed the content view and is
  // capped here.
  const double nameWidth = std::min(nameWidth_, w);
  videoNameLabel_->setFrame({0, nameY, nameWidth, kPosterNameHeight});
  // The second bound keeps the badge inside the tile: at width 100 a text of 74 makes the label 80
  // wide, and the badge starts at 78 instead of 81, covering only slack. Vertically it is centred
  // on the name, (17 - 12) / 2 = 2.5 points down.
  typeImageView_->setFrame({std::min(nameWidth + 1, w - kPosterTypeWidth),
                            nameY + (kPosterNameHeight - kPosterTypeHeight) / 2, kPosterTypeWidth,
                            kPosterTypeHeight});
  videoSummaryLabel_->setFrame({0, nameY + kPosterNameHeight + 2, w, kPosterSummaryHeight});
}
