#include "topics/RQTopicDetailGradedCell.h"

#include <algorithm>
#include <cstdio>

#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "records/PXMMovieDetailModel.h"

namespace {

const kit::Color kGradedScoreColour = kit::Color::rgb(254, 126, 0);
const kit::Color kGradedTipColour = kit::Color::rgb(127, 127, 127);

}  // namespace

std::shared_ptr<RQTopicDetailGradedCell> RQTopicDetailGradedCell::loadFromNib(
    std::string reuseIdentifier) {
  return kit::make<RQTopicDetailGradedCell>(std::move(reuseIdentifier));
}

double RQTopicDetailGradedCell::rowHeight(double width) {
  return width * kRowHeightRatio;
}

RQTopicDetailGradedCell::RQTopicDetailGradedCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setBackgroundColor(kit::Color::whiteColor());
  contentView()->setBackgroundColor(kit::Color::whiteColor());

  starRateView_ = kit::make<PXMStarRateView>(
      kit::Rect{0, 0, kStarSide * PXMStarRateView::kDefaultNumberOfStars, kStarSide},
      PXMStarRateView::kDefaultNumberOfStars, kit::Image::named(kStarSelectedImage),
      kit::Image::named(kStarNormalImage));
  contentView()->addSubview(starRateView_);

  soreLabel_ = kit::make<kit::Label>();
  soreLabel_->setFont(kit::Font::systemFont(20, kit::FontWeight::Medium));
  soreLabel_->setTextColor(kGradedScoreColour);
  contentView()->addSubview(soreLabel_);

  countLabel_ = kit::make<kit::Label>();
  countLabel_->setFont(kit::Font::systemFont(12));
  countLabel_->setTextColor(kGradedTipColour);
  contentView()->addSubview(countLabel_);

  starTipLabel_ = kit::make<kit::Label>();
  starTipLabel_->setFont(kit::Font::systemFont(13));
  starTipLabel_->setTextColor(kGradedTipColour);
  contentView()->addSubview(starTipLabel_);
  awakeFromNib();
}

RQTopicDetailGradedCell::~RQTopicDetailGradedCell() = default;

void RQTopicDetailGradedCell::awakeFromNib() {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  starRateView_->setDelegate(kit::Weak<PXMStarRateViewDelegate>(this));
  starRateView_->setScorePercent(0);
  starRateView_->setAllowIncompleteStar(true);
}

std::string RQTopicDetailGradedCell::stringFromeScore(double stars) {
  if (stars < 0.5) return "";
  if (stars <= 1) return "很差，浪费时间";
  if (stars <= 2) return "平庸之作，不看也罢";
  if (stars <= 3) return "一般，不妨一看";
  if (stars <= 4) return "很好，公认的佳作";
  if (stars <= 5) return "完美，绝对不容错过";
  return "";
}

void RQTopicDetailGradedCell::setRating(double rating) {
  rating_ = rating;
  if (rating < 0.5) {
    soreLabel_->setText(kNoScoreText);
  } else {
    char score[32];
    std::snprintf(score, sizeof score, kScoreFormat, rating * 2);
    soreLabel_->setText(score);
  }
  starRateView_->setScorePercent(rating / 5);
  starTipLabel_->setText(stringFromeScore(rating));
  setDetailModel(detailModel_);
}

void RQTopicDetailGradedCell::setDetailModel(std::shared_ptr<PXMMovieDetailModel> detailModel) {
  detailModel_ = std::move(detailModel);
  starRateView_->setUserInteractionEnabled(true);
  starRateView_->setHasAnimation(true);
  const int64_t raters =
      detailModel_
          ? std::max<int64_t>(0, kit::integerValue(detailModel_->rating_user_count().value_or("")))
          : 0;
  char count[64];
  std::snprintf(count, sizeof count, kCountFormat,
                static_cast<long long>(raters + (rating_ >= 0.1 ? 1 : 0)));
  countLabel_->setText(count);
  setNeedsLayout();
}

void RQTopicDetailGradedCell::starRateViewScorePercentDidChange(PXMStarRateView*,
                                                                double scorePercent,
                                                                bool finished) {
  // While the finger moves the stars follow it; the page hears only where it lifted.
  if (!finished || !gradedBlock_) return;
  gradedBlock_(scorePercent * 5);
}

void RQTopicDetailGradedCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  const double starsWidth = kStarSide * starRateView_->numberOfStars();
  const double top = std::max(0.0, (b.height() - kStarSide - 6 - 16) / 2);
  starRateView_->setFrame({kMargin, top, starsWidth, kStarSide});
  starTipLabel_->setFrame({kMargin, top + kStarSide + 6, starsWidth + 40, 16});
  const double scoreLeft = kMargin + starsWidth + 14;
  const double scoreWidth = std::ceil(soreLabel_->sizeThatFits({0, 0}).width);
  soreLabel_->setFrame({scoreLeft, top, scoreWidth, kStarSide});
  const double countLeft = scoreLeft + scoreWidth + 6;
  countLabel_->setFrame(
      {countLeft, top + 4, std::max(0.0, b.width() - countLeft - kMargin), kStarSide - 4});
}
