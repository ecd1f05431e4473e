/*
 * Drives two activity indicators as one spinner. Start and stop act on both together, while the
 * play model and distortion setters just store their value and request a layout, so layoutSubviews
 * is the one place that works out the centres.
 */
#include "player/PXMLoadingCircleView.h"

#include "kit/ui/ActivityIndicatorView.h"
#include "player/PXMOverlayEyes.h"

PXMLoadingCircleView::PXMLoadingCircleView() {
  leftActivity_ =
      std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::White);
  rightActivity_ =
      std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::White);
  leftActivity_->setHidesWhenStopped(true);
  rightActivity_->setHidesWhenStopped(true);
  addSubview(leftActivity_);
  addSubview(rightActivity_);
  setBackgroundColor(kit::Color::clear());
}

PXMLoadingCircleView::~PXMLoadingCircleView() = default;

void PXMLoadingCircleView::startAnimation() {
  leftActivity_->startAnimating();
  rightActivity_->startAnimating();
  setAlpha(1.0);
}

void PXMLoadingCircleView::stopAnimation() {
  leftActivity_->stopAnimating();
  rightActivity_->stopAnimating();
  // The flag is false by default, so unless it was set a stopped view keeps its alpha.
  if (hidesWhenStopped_) setAlpha(0);
}

bool PXMLoadingCircleView::isAnimation() const {
  return leftActivity_->isAnimating() || rightActivity_->isAnimating();
}

void PXMLoadingCircleView::setPlayModel(int playModel) {
  playModel_ = playModel;
  setNeedsLayout();
}

void PXMLoadingCircleView::setDistorition(bool distorition) {
  distorition_ = distorition;
  setNeedsLayout();
}

void PXMLoadingCircleView::layoutSubviews() {
  kit::View::layoutSubviews();
  // In the flat play model both centres are the same point, so the two indicators lie on top of
  // each other.
  const PXMOverlayEyes::Centres eyes =
      PXMOverlayEyes::centres(playModel_, distorition_, bounds().size);
  leftActivity_->setCenter(eyes.left);
  rightActivity_->setCenter(eyes.right);
}
