/*
 * Shows one video as a card whose height follows from its width, its fonts and its summary.
 * loadFromNib constructs the views and then calls awakeFromNib for the fonts and the line's
 * thickness, both of which enter the height, so they must be set before the row is measured.
 * setModel fills the labels and the poster. After that, sizeThatFits and layoutSubviews both go
 * through place(), once to measure and once to set frames, which keeps the row's height and its
 * contents in step.
 */
#include "catalogue/PXMSpecialLandVideoCell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "util/PXMFont.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "records/PXMMovieModel.h"

namespace {

constexpr double kSVidSide = 10;
constexpr double kSVidTop = 10;
constexpr double kSVidGap = 8;
constexpr double kSVidScoreWidth = 40;
constexpr double kSVidBottom = 12;

}  // namespace

std::shared_ptr<PXMSpecialLandVideoCell> PXMSpecialLandVideoCell::loadFromNib(
    std::string reuseIdentifier) {
  auto cell = std::make_shared<PXMSpecialLandVideoCell>(std::move(reuseIdentifier));
  cell->awakeFromNib();
  return cell;
}

std::string PXMSpecialLandVideoCell::scoreText(const std::optional<std::string>& rating) {
  const float score = static_cast<float>(kit::doubleValue(rating.value_or("")));
  char text[64];
  // The widest finite float has 39 digits before the point, so 64 characters hold the sign, the
  // digits and one decimal.
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(score));
  return text;
}

PXMSpecialLandVideoCell::PXMSpecialLandVideoCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  // A white card on the page's grey, the poster filling its width.
  card_ = std::make_shared<kit::View>();
  card_->setBackgroundColor(kit::Color::whiteColor());
  videoIconView_ = std::make_shared<kit::ImageView>();
  videoIconView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  videoIconView_->setClipsToBounds(true);
  videoIconView_->setImage(kit::Image::named(kPlaceholderImageName));
  videoNameLabel_ = std::make_shared<kit::Label>();
  videoNameLabel_->setTextColor(kit::Color::rgb(51, 51, 51));
  videoNameLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  scroeLabel_ = std::make_shared<kit::Label>();
  scroeLabel_->setTextColor(kit::Color::rgb(254, 126, 0));
  scroeLabel_->setTextAlignment(kit::TextAlignment::Right);
  videoSummaryLabel_ = std::make_shared<kit::Label>();
  videoSummaryLabel_->setTextColor(kit::Color::rgb(127, 127, 127));
  videoSummaryLabel_->setNumberOfLines(2);
  videoSummaryLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  line_ = std::make_shared<kit::View>();
  line_->setBackgroundColor(kit::Color::rgb(221, 221, 221));
  kit::View* content = contentView();
  // The line is a sibling of the card, not its child, so it can run the full width of the row
  // while the card is inset at both sides.
  content->addSubview(card_);
  card_->addSubview(videoIconView_);
  card_->addSubview(videoNameLabel_);
  card_->addSubview(scroeLabel_);
  card_->addSubview(videoSummaryLabel_);
  content->addSubview(line_);
}

PXMSpecialLandVideoCell::~PXMSpecialLandVideoCell() = default;

void PXMSpecialLandVideoCell::awakeFromNib() {
  // Replaces the member's initial 1; place() adds it to the row's height and layoutSubviews draws
  // the line with it.
  lineHeight_ = 0.5;
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  PXMFont& fonts = PXMFont::shareFont();
  videoNameLabel_->setFont(fonts.videoPlayerTimeLabelFont());
  videoSummaryLabel_->setFont(fonts.videoHorSumFont());
  scroeLabel_->setFont(fonts.videoVerMarkFont());
}

void PXMSpecialLandVideoCell::setModel(std::shared_ptr<PXMMovieModel> model) {
  model_ = std::move(model);
  // Stands in for a null video, so each field is still written and a reused row keeps nothing of
  // its last video.
  const PXMMovieModel empty;
  const PXMMovieModel& m = model_ ? *model_ : empty;
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  kit::setImageWithURLOrPlaceholder(*videoIconView_, m.img(), placeholder);
  videoNameLabel_->setText(m.name().value_or(""));
  scroeLabel_->setText(scoreText(m.rating()));
  videoSummaryLabel_->setText(m.summary().value_or(""));
  setNeedsLayout();
}

// Walks down the card with y in the card's own coordinates. With `apply` false it moves no view
// and just adds up the height, so any change to the spacing here reaches measuring and layout
// together.
double PXMSpecialLandVideoCell::place(double width, bool apply) const {
  const double inner = std::max(0.0, width - 2 * kSVidSide);
  // At width 320 the card is 300 wide and the poster round(168.75) = 169 high, so the name starts
  // at 177.
  const double posterHeight = std::round(inner / kPosterAspect);
  double y = 0;
  if (apply) videoIconView_->setFrame({0, 0, inner, posterHeight});
  y += posterHeight + kSVidGap;
  // Taken from the font, not the text, so a video without a name still leaves room for its score.
  const double nameHeight = std::ceil(videoNameLabel_->font().lineHeight());
  if (apply) {
    // On a card 300 wide the name gets 240 points from 10, and the score the 40 points from 250 to
    // 290, so the two cannot overlap.
    videoNameLabel_->setFrame(
        {kSVidSide, y, std::max(0.0, inner - 2 * kSVidSide - kSVidScoreWidth), nameHeight});
    scroeLabel_->setFrame({inner - kSVidSide - kSVidScoreWidth, y, kSVidScoreWidth, nameHeight});
  }
  y += nameHeight + 4;
  const double textWidth = std::max(0.0, inner - 2 * kSVidSide);
  // An empty summary takes no height, though the 4 points above it and the bottom gap remain.
  const double summaryHeight =
      videoSummaryLabel_->text().empty()
          ? 0
          : std::ceil(videoSummaryLabel_->sizeThatFits({textWidth, 0}).height);
  if (apply) videoSummaryLabel_->setFrame({kSVidSide, y, textWidth, summaryHeight});
  y += summaryHeight + kSVidBottom;
  // The card's height is known only now that y has passed its last view.
  if (apply) card_->setFrame({kSVidSide, kSVidTop, inner, y});
  // For width 320, a name 20 high and a summary 34 high, y ends at 177 + 20 + 4 + 34 + 12 = 247
  // and the row is 10 + 247 + 0.5 = 257.5.
  return kSVidTop + y + lineHeight_;
}

kit::Size PXMSpecialLandVideoCell::sizeThatFits(kit::Size size) const {
  return {size.width, place(size.width, false)};
}

void PXMSpecialLandVideoCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const double w = contentView()->bounds().width();
  place(w, true);
  // Tied to the content view's bottom rather than to the height place() returns, so the line stays
  // at the row's edge even if the table gives the row another height.
  line_->setFrame({0, contentView()->bounds().height() - lineHeight_, w, lineHeight_});
}
