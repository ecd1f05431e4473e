/*
 * Draws a rating as two rows of star images, one over the other, and turns touches into a new
 * rating. A touch goes through touchAt(), percentAt() and setScorePercent(), which stores the
 * normalised fraction. placeStars() turns that fraction into frames, either in a layout pass or
 * directly inside an animation. The delegate hears of changes made by touch, not of those made by
 * calling setScorePercent().
 */
#include "app/controls/PXMStarRateView.h"

#include <algorithm>
#include <cmath>

#include "kit/render/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Touch.h"

PXMStarRateView::PXMStarRateView(const kit::Rect& frame, int numberOfStars)
    : PXMStarRateView(frame, numberOfStars, nullptr, nullptr) {}

PXMStarRateView::PXMStarRateView(const kit::Rect& frame, int numberOfStars,
                                 std::shared_ptr<const kit::Image> foregroundStar,
                                 std::shared_ptr<const kit::Image> backgroundStar)
    : kit::View(frame), numberOfStars_(std::max(1, numberOfStars)) {
  // Both pictures have to be in place before build(), which makes the image views from them.
  foreground_ =
      foregroundStar ? std::move(foregroundStar) : kit::Image::named(kForegroundStarImage);
  background_ =
      backgroundStar ? std::move(backgroundStar) : kit::Image::named(kBackgroundStarImage);
  build();
}

PXMStarRateView::~PXMStarRateView() = default;

double PXMStarRateView::normalizedPercent(double percent) {
  // 0.35 becomes floor(3.5 + 0.5) / 10 = 0.4, while 0.04 comes out as 0 and is kept as the
  // minimum.
  double tenths = std::floor(percent * 10 + 0.5) / 10;
  if (tenths <= 0) return kMinimumPercent;
  if (tenths > 1) return 1;
  return tenths;
}

void PXMStarRateView::build() {
  setBackgroundColor(kit::Color::clear());
  backgroundView_ = kit::make<kit::View>();
  // Neither row takes touches itself, so they are left to this view, which does the tracking.
  backgroundView_->setUserInteractionEnabled(false);
  addSubview(backgroundView_);
  foregroundView_ = kit::make<kit::View>();
  foregroundView_->setUserInteractionEnabled(false);
  foregroundView_->setClipsToBounds(true);
  // Added after the empty row so that the filled stars lie on top of it.
  addSubview(foregroundView_);
  fillStars(*backgroundView_, background_);
  fillStars(*foregroundView_, foreground_);
}

void PXMStarRateView::fillStars(kit::View& row, const std::shared_ptr<const kit::Image>& image) {
  while (!row.subviews().empty()) row.subviews().back()->removeFromSuperview();
  for (int i = 0; i < numberOfStars_; ++i) {
    auto star = kit::make<kit::ImageView>(image);
    star->setContentMode(kit::ContentMode::ScaleAspectFit);
    row.addSubview(star);
  }
}

void PXMStarRateView::setStarImages(std::shared_ptr<const kit::Image> foregroundStar,
                                    std::shared_ptr<const kit::Image> backgroundStar) {
  if (foregroundStar) {
    foreground_ = std::move(foregroundStar);
    fillStars(*foregroundView_, foreground_);
  }
  if (backgroundStar) {
    background_ = std::move(backgroundStar);
    fillStars(*backgroundView_, background_);
  }
  // New image views have no frame yet; the layout pass places them through placeStars().
  setNeedsLayout();
}

void PXMStarRateView::setScorePercent(double scorePercent) {
  if (scorePercent == scorePercent_) return;
  scorePercent_ = normalizedPercent(scorePercent);
  if (hasAnimation_) {
    // The block holds the view weakly and does nothing if the view is gone by the time it runs.
    kit::Weak<PXMStarRateView> weak(this);
    kit::View::animate(kAnimationDuration, [weak] {
      if (auto* self = weak.get()) self->placeStars();
    });
  } else {
    setNeedsLayout();
  }
}

void PXMStarRateView::placeStars() {
  const kit::Rect b = bounds();
  // The constructor keeps the number of stars at 1 or more, so this never divides by zero.
  const double starWidth = b.width() / numberOfStars_;
  // The empty row is the full width; the filled row shows its fraction of it, its stars at the
  // same places so that the clip cuts through a star rather than squeezing it.
  backgroundView_->setFrame({0, 0, b.width(), b.height()});
  // With five stars, a width of 100 and a score of 0.5 this is 50 wide, so the third star, from 40
  // to 60, is cut in half.
  foregroundView_->setFrame({0, 0, b.width() * scorePercent_, b.height()});
  for (kit::View* row : {backgroundView_.get(), foregroundView_.get()}) {
    const auto& stars = row->subviews();
    for (size_t i = 0; i < stars.size(); ++i)
      stars[i]->setFrame({double(i) * starWidth, 0, starWidth, b.height()});
  }
}

void PXMStarRateView::layoutSubviews() {
  kit::View::layoutSubviews();
  placeStars();
}

double PXMStarRateView::percentAt(double x) const {
  const double width = bounds().width();
  // Without a width there is no star to measure against, and the division below would be by zero.
  if (width <= 0) return 0;
  const double starWidth = width / numberOfStars_;
  const double stars = std::clamp(x, 0.0, width) / starWidth;
  // With five stars over a width of 100, x = 50 is 2.5 stars: 0.5 with partial stars, otherwise 3
  // whole stars or 0.6.
  return (allowIncompleteStar_ ? stars : std::ceil(stars)) / numberOfStars_;
}

void PXMStarRateView::touchAt(const kit::TouchSet& touches, bool finished) {
  if (touches.empty()) return;
  const kit::Touch* touch = *touches.begin();
  setScorePercent(percentAt(touch->locationInView(this).x));
  // Passes on the stored fraction, already normalised, and does so even when the touch left it
  // unchanged.
  if (auto* listener = delegate_.get())
    listener->starRateViewScorePercentDidChange(this, scorePercent_, finished);
}

void PXMStarRateView::touchesBegan(const kit::TouchSet&, kit::Event*) {
  // A touch that only lands changes nothing until it moves or lifts.
}

void PXMStarRateView::touchesMoved(const kit::TouchSet& touches, kit::Event*) {
  touchAt(touches, false);
}

void PXMStarRateView::touchesEnded(const kit::TouchSet& touches, kit::Event*) {
  touchAt(touches, true);
}

void PXMStarRateView::touchesCancelled(const kit::TouchSet&, kit::Event*) {}
