#include "kit/ui/ProgressView.h"

#include <algorithm>

#include "kit/render/GraphicsContext.h"

namespace kit {

namespace {

constexpr double kAnimationDuration = 0.25;

// The filled part: the progress image stretched over it, or the progress colour.
class ProgressFillView : public View {
 public:
  ProgressFillView() {
    setUserInteractionEnabled(false);
    setOpaque(false);
  }
  std::shared_ptr<const Image> image;
  void draw(GraphicsContext& context, const Rect& rect) override {
    if (image) context.drawImage(*image, rect);
  }
};

}  // namespace

ProgressView::ProgressView(ProgressViewStyle style) : ProgressView(Rect{0, 0, 0, kHeight}) {
  style_ = style;
}

ProgressView::ProgressView(const Rect& frame) : View(frame) {
  setOpaque(false);
  fill_ = std::make_shared<ProgressFillView>();
  addSubview(fill_);
  fill_->setBackgroundColor(progressTintColor());
  placeFill(false);
}

void ProgressView::setProgressViewStyle(ProgressViewStyle style) {
  style_ = style;
  setNeedsDisplay();
}

void ProgressView::setProgress(double progress, bool animated) {
  progress_ = std::clamp(progress, 0.0, 1.0);
  placeFill(animated);
}

void ProgressView::setProgressTintColor(std::optional<Color> color) {
  progressTint_ = std::move(color);
  tintColorDidChange();
}

Color ProgressView::trackTintColor() const {
  if (trackTint_) return *trackTint_;
  // The bar style sits on a bar: its track is only a faint line.
  return style_ == ProgressViewStyle::Bar ? Color::white(0, 0.1) : Color::rgb(183, 183, 183);
}

void ProgressView::setTrackTintColor(std::optional<Color> color) {
  trackTint_ = std::move(color);
  setNeedsDisplay();
}

void ProgressView::setProgressImage(std::shared_ptr<const Image> image) {
  progressImage_ = std::move(image);
  auto* fill = static_cast<ProgressFillView*>(fill_.get());
  fill->image = progressImage_;
  tintColorDidChange();
}

void ProgressView::setTrackImage(std::shared_ptr<const Image> image) {
  trackImage_ = std::move(image);
  setNeedsDisplay();
}

void ProgressView::tintColorDidChange() {
  fill_->setBackgroundColor(progressImage_ ? std::nullopt
                                           : std::optional<Color>(progressTintColor()));
  fill_->setNeedsDisplay();
}

Rect ProgressView::fillRect() const {
  Rect b = bounds();
  return {b.x(), b.y(), b.width() * progress_, b.height()};
}

Rect ProgressView::presentedFillRect() const {
  Rect b = fill_->presentationBounds();
  Point c = fill_->presentationCenter();
  return {c.x - b.width() / 2, c.y - b.height() / 2, b.width(), b.height()};
}

void ProgressView::placeFill(bool animated) {
  Rect target = fillRect();
  auto apply = [&] { fill_->setFrame(target); };
  if (animated)
    View::animate(kAnimationDuration, 0, AnimationOption::BeginFromCurrentState, apply);
  else
    View::performWithoutAnimation(apply);
}

Size ProgressView::sizeThatFits(Size size) const {
  return {size.width > 0 ? size.width : bounds().width(), kHeight};
}

void ProgressView::layoutSubviews() {
  View::layoutSubviews();
  // A new width re-places the fill at once; an animation in flight keeps its own target.
  if (!fill_->isAnimating()) placeFill(false);
}

void ProgressView::draw(GraphicsContext& context, const Rect& rect) {
  if (trackImage_)
    context.drawImage(*trackImage_, rect);
  else
    context.fillRect(rect, trackTintColor());
}

}  // namespace kit
