/*
 * Fills and lays out one numbered video row. loadFromNib builds the cell and then sets its fonts
 * through awakeFromNib; setMovieModel copies the model's values into the labels and asks for a
 * layout, and layoutSubviews places everything from the content width. height and layoutSubviews
 * use the same picture ratio and text area height, so they must change together or the text no
 * longer fits the space under the picture.
 */
#include "topics/RQBigThemeCell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "util/NSString+PlayCount.h"
#include "util/PXMFont.h"
#include "util/PXMImageScale.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "records/PXMMovieModel.h"

namespace {

constexpr double kBigThemeSide = 12;
constexpr double kBigThemeBadge = 24;

}  // namespace

// With the ratio 375/211 a screen 375 points wide gives 211 + 48 = 259.
double RQBigThemeCell::height() {
  return kit::Screen::main().bounds().width() / PXMImageScale::themeRoundImageScale() +
         kTextAreaHeight;
}

// The constructor sets no fonts, so the cell needs the awakeFromNib call before its first layout,
// which reads the fonts' line heights.
std::shared_ptr<RQBigThemeCell> RQBigThemeCell::loadFromNib(std::string reuseIdentifier) {
  auto cell = kit::make<RQBigThemeCell>(std::move(reuseIdentifier));
  cell->awakeFromNib();
  return cell;
}

RQBigThemeCell::RQBigThemeCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  backImageView_ = kit::make<kit::ImageView>();
  backImageView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  backImageView_->setClipsToBounds(true);
  backImageView_->setImage(kit::Image::named(kPlaceholderImageName));
  shade_ = kit::make<kit::View>();
  shade_->setBackgroundColor(kit::Color::black().withAlpha(0.35));
  orderLabel_ = kit::make<kit::Label>();
  orderLabel_->setTextColor(kit::Color::whiteColor());
  orderLabel_->setBackgroundColor(kit::Color::rgb(254, 126, 0));
  orderLabel_->setTextAlignment(kit::TextAlignment::Center);
  lookNumberLabel_ = kit::make<kit::Label>();
  lookNumberLabel_->setTextColor(kit::Color::whiteColor());
  lookNumberLabel_->setTextAlignment(kit::TextAlignment::Right);
  videoNameLabel_ = kit::make<kit::Label>();
  videoNameLabel_->setTextColor(kit::Color::rgb(51, 51, 51));
  videoNameLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  videoDescribeLable_ = kit::make<kit::Label>();
  videoDescribeLable_->setTextColor(kit::Color::rgb(127, 127, 127));
  videoDescribeLable_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  // The order of adding is the drawing order: the shade lies inside the picture, and the number
  // labels come after the picture so that they are drawn over both.
  kit::View* content = contentView();
  content->addSubview(backImageView_);
  backImageView_->addSubview(shade_);
  content->addSubview(orderLabel_);
  content->addSubview(lookNumberLabel_);
  content->addSubview(videoNameLabel_);
  content->addSubview(videoDescribeLable_);
}

RQBigThemeCell::~RQBigThemeCell() = default;

void RQBigThemeCell::awakeFromNib() {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  PXMFont& fonts = PXMFont::shareFont();
  lookNumberLabel_->setFont(fonts.selectionMoviePicBottomTitleFont());
  orderLabel_->setFont(fonts.selectionMoviePicBottomTitleFont());
  videoDescribeLable_->setFont(fonts.userCenterDeviceNameFont());
  videoNameLabel_->setFont(fonts.selectionGamePicTopTitleFont());
}

// Reads the cell's tag for the order number, so the tag has to be set first; a later change of the
// tag does not reach the label. A null model is accepted and shows the values of a
// default-constructed one.
void RQBigThemeCell::setMovieModel(std::shared_ptr<PXMMovieModel> model) {
  movieModel_ = std::move(model);
  const PXMMovieModel empty;
  const PXMMovieModel& m = movieModel_ ? *movieModel_ : empty;
  const std::string count = NSString_PlayCount::stringWithPlayCount(m.play_count());
  // snprintf limits the text to 127 bytes and the terminating null.
  char watch[128];
  std::snprintf(watch, sizeof watch, kWatchFormat, count.c_str());
  lookNumberLabel_->setText(std::string(watch));
  orderLabel_->setText(std::to_string(tag()));
  videoDescribeLable_->setText(m.summary().value_or(""));
  videoNameLabel_->setText(m.name().value_or(""));
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  kit::setImageWithURLOrPlaceholder(*backImageView_, m.img(), placeholder);
  // The badge's width depends on the number just set, so the frames have to be worked out again.
  setNeedsLayout();
}

void RQBigThemeCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const double w = contentView()->bounds().width();
  const double pictureHeight = w / PXMImageScale::themeRoundImageScale();
  backImageView_->setFrame({0, 0, w, pictureHeight});
  // The shade covers the lowest 30 points of the picture. The 24-point labels start 27 points
  // above the picture's bottom edge, which leaves 3 points above and below them within the shade.
  shade_->setFrame({0, pictureHeight - 30, w, 30});
  // Five points of padding on either side, but never narrower than the badge is high: a number 9
  // points wide keeps the 24, one 20 points wide gets 30.
  const double badgeWidth = std::max(kBigThemeBadge, orderLabel_->sizeThatFits({0, 0}).width + 10);
  orderLabel_->setFrame(
      {kBigThemeSide, pictureHeight - kBigThemeBadge - 3, badgeWidth, kBigThemeBadge});
  // Takes the right half up to the side margin: at a width of 375 it runs from 187.5 to 363.
  lookNumberLabel_->setFrame(
      {w / 2, pictureHeight - kBigThemeBadge - 3, w / 2 - kBigThemeSide, kBigThemeBadge});
  const double nameHeight = std::ceil(videoNameLabel_->font().lineHeight());
  const double describeHeight = std::ceil(videoDescribeLable_->font().lineHeight());
  // Shares the free height equally above, between and below the two lines. Lines of 20 and 16
  // leave 48 - 36 = 12, so the gap is 4, the name starts at 4 and the summary at 28. Taller lines
  // get a gap of 0 rather than a negative one that would make them overlap.
  const double gap = std::max(0.0, (kTextAreaHeight - nameHeight - describeHeight) / 3);
  videoNameLabel_->setFrame(
      {kBigThemeSide, pictureHeight + gap, w - 2 * kBigThemeSide, nameHeight});
  videoDescribeLable_->setFrame(
      {kBigThemeSide, pictureHeight + 2 * gap + nameHeight, w - 2 * kBigThemeSide, describeHeight});
}
