#include "player/BDWVideoSlider.h"

#include "app/controls/UIImage+Color.h"
#include "kit/ui/ImageView.h"

namespace {
// How far the thumb reaches past the track's ends at the minimum and the maximum.
constexpr double kThumbOvershoot = 5;
}  // namespace

BDWVideoSlider::BDWVideoSlider() : BDWVideoSlider(kit::Rect{}) {}

BDWVideoSlider::BDWVideoSlider(const kit::Rect& frame) : kit::Slider(frame) {}

BDWVideoSlider::~BDWVideoSlider() = default;

void BDWVideoSlider::setBufferValue(double bufferValue) {
  bufferValue_ = bufferValue;
  updateBufferFrame();
  setNeedsLayout();
  layoutIfNeeded();
}

void BDWVideoSlider::updateBufferFrame() {
  const double height = bufferSuperView_ ? bufferSuperView_->bounds().height() : 0;
  const double width = bufferValue_ > value() ? (bufferValue_ - value()) * bounds().width() : 0;
  bufferFrame_ = {0, 0, width, height};
}

void BDWVideoSlider::setBufferImage(std::shared_ptr<const kit::Image> image) {
  bufferImage_ = std::move(image);
  bufferView()->setImage(bufferImage_);
  // Sized to the image until the next layout pass gives it the bar's rectangle.
  bufferView()->sizeToFit();
}

void BDWVideoSlider::setBufferTrackImage(std::shared_ptr<const kit::Image> image, unsigned) {
  bufferView()->setImage(std::move(image));
  bufferView()->sizeToFit();
}

void BDWVideoSlider::setBufferTintColor(const kit::Color& color) {
  bufferTintColor_ = color;
  setBufferImage(creatImageFromColor(color));
}

void BDWVideoSlider::setMinimumTrackTintColor(const kit::Color& color) {
  setMinimumTrackImage(creatImageFromColor(color), kit::ControlState::Normal);
}

void BDWVideoSlider::setMaximumTrackTintColor(const kit::Color& color) {
  setMaximumTrackImage(creatImageFromColor(color), kit::ControlState::Normal);
}

kit::ImageView* BDWVideoSlider::bufferView() {
  if (!bufferView_) {
    bufferView_ = std::make_shared<kit::ImageView>();
    bufferView_->setUserInteractionEnabled(false);
  }
  return bufferView_.get();
}

std::shared_ptr<kit::Image> BDWVideoSlider::creatImageFromColor(const kit::Color& color) {
  return UIImage_Color::imageFromContextWithColor(color, {2, 2});
}

kit::Rect BDWVideoSlider::thumbRectForBounds(const kit::Rect& bounds, const kit::Rect& trackRect,
                                             double value) const {
  kit::Rect rect = kit::Slider::thumbRectForBounds(bounds, trackRect, value);
  if (value == minimumValue())
    rect.origin.x -= kThumbOvershoot;
  else if (value == maximumValue())
    rect.origin.x += kThumbOvershoot;
  return rect;
}

void BDWVideoSlider::layoutSubviews() {
  kit::Slider::layoutSubviews();
  if (!bufferSuperView_) {
    // Once per slider: the bar goes on top of the unplayed track, so it starts at the thumb
    // and stays under it.
    bufferSuperView_ = maximumTrackContainer();
    if (!bufferSuperView_) return;
    bufferView();
    bufferSuperView_->addSubview(bufferView_);
  }
  // The value and the width may have changed since the buffered end was given.
  updateBufferFrame();
  bufferView()->setFrame(bufferFrame_);
}
