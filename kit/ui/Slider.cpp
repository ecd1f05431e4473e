#include "kit/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "kit/render/GraphicsContext.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Touch.h"

namespace kit {

namespace {

constexpr double kDefaultHeight = 31;
constexpr double kTrackInset = 2;       // the track's ends sit under the thumb at the extremes
constexpr double kThumbTouchSlop = 10;  // a touch this close to the thumb takes it
constexpr double kAnimationDuration = 0.2;

// The thumb: its image when it has one, else the default white disc on a soft shadow.
class ThumbView : public ImageView {
 public:
  ThumbView() { setOpaque(false); }
  Color tint = Color::whiteColor();
  void draw(GraphicsContext& context, const Rect& rect) override {
    if (image()) return ImageView::draw(context, rect);
    Path disc = Path::ellipse(rect);
    context.drawShadow(disc, Color::white(0, 0.25), {0, 3}, 4);
    context.drawShadow(disc, Color::white(0, 0.12), {0, 0.5}, 0.5);
    context.fillPath(disc, tint);
    StrokeStyle edge;
    edge.width = 0.5;
    context.strokePath(Path::ellipse(rect.insetBy(0.25, 0.25)), Color::white(0, 0.06), edge);
  }
};

// A container that shows the part of a track image lying within it.
std::shared_ptr<View> makeClip(const std::shared_ptr<ImageView>& track) {
  auto clip = std::make_shared<View>();
  clip->setClipsToBounds(true);
  clip->setUserInteractionEnabled(false);
  clip->setOpaque(false);
  clip->addSubview(track);
  return clip;
}

}  // namespace

Slider::Slider() : Slider(Rect{}) {}

Slider::Slider(const Rect& frame) : Control(frame) {
  setOpaque(false);
  minTrack_ = std::make_shared<ImageView>();
  maxTrack_ = std::make_shared<ImageView>();
  minTrackClip_ = makeClip(minTrack_);
  maxTrackClip_ = makeClip(maxTrack_);
  thumb_ = std::make_shared<ThumbView>();
  addSubview(minTrackClip_);
  addSubview(maxTrackClip_);
  addSubview(thumb_);
  updateAppearance();
  placeParts();
}

// --- Value ---

void Slider::setValue(double value, bool animated) {
  value = std::clamp(value, min_, max_);
  if (value == value_) return;
  value_ = value;
  if (animated)
    View::animate(kAnimationDuration, 0, AnimationOption::BeginFromCurrentState,
                  [this] { placeParts(); });
  else
    View::performWithoutAnimation([this] { placeParts(); });
  setNeedsLayout();
}

void Slider::setMinimumValue(double value) {
  min_ = value;
  if (max_ < min_) max_ = min_;
  setValue(value_);
  placeParts();
}

void Slider::setMaximumValue(double value) {
  max_ = value;
  if (min_ > max_) min_ = max_;
  setValue(value_);
  placeParts();
}

// --- Appearance ---

Color Slider::minimumTrackTintColor() const {
  return minTint_.value_or(tintColor());
}

void Slider::setMinimumTrackTintColor(std::optional<Color> color) {
  minTint_ = std::move(color);
  updateAppearance();
}

void Slider::setMaximumTrackTintColor(std::optional<Color> color) {
  maxTint_ = std::move(color);
  updateAppearance();
}

void Slider::setThumbTintColor(std::optional<Color> color) {
  thumbTint_ = std::move(color);
  updateAppearance();
}

std::shared_ptr<const Image> Slider::forState(const ImageMap& map, unsigned state) {
  if (auto it = map.find(state); it != map.end() && it->second) return it->second;
  if (auto it = map.find(ControlState::Normal); it != map.end()) return it->second;
  return nullptr;
}

void Slider::setThumbImage(std::shared_ptr<const Image> image, unsigned state) {
  thumbImages_[state] = std::move(image);
  updateAppearance();
  if (superview()) superview()->setNeedsLayout();
}

std::shared_ptr<const Image> Slider::thumbImage(unsigned state) const {
  return forState(thumbImages_, state);
}

void Slider::setMinimumTrackImage(std::shared_ptr<const Image> image, unsigned state) {
  minTrackImages_[state] = std::move(image);
  updateAppearance();
}

std::shared_ptr<const Image> Slider::minimumTrackImage(unsigned state) const {
  return forState(minTrackImages_, state);
}

void Slider::setMaximumTrackImage(std::shared_ptr<const Image> image, unsigned state) {
  maxTrackImages_[state] = std::move(image);
  updateAppearance();
}

std::shared_ptr<const Image> Slider::maximumTrackImage(unsigned state) const {
  return forState(maxTrackImages_, state);
}

// --- Geometry ---

Size Slider::thumbSize() const {
  if (auto image = currentThumbImage()) return image->size();
  return {kThumbDiameter, kThumbDiameter};
}

Rect Slider::trackRectForBounds(const Rect& bounds) const {
  double h = kTrackHeight;
  if (auto image = currentMinimumTrackImage())
    h = image->size().height;
  else if (auto other = currentMaximumTrackImage())
    h = other->size().height;
  return {bounds.x() + kTrackInset, roundToPixel(bounds.midY() - h / 2),
          std::max(0.0, bounds.width() - 2 * kTrackInset), h};
}

Rect Slider::thumbRectForBounds(const Rect& bounds, const Rect& trackRect, double value) const {
  Size s = thumbSize();
  double range = max_ - min_;
  double t = range > 0 ? std::clamp((value - min_) / range, 0.0, 1.0) : 0;
  // The thumb travels so that its edges reach the ends of the control.
  double left = trackRect.minX() - kTrackInset;
  double travel = trackRect.width() + 2 * kTrackInset - s.width;
  (void)bounds;
  return {roundToPixel(left + travel * t), roundToPixel(trackRect.midY() - s.height / 2), s.width,
          s.height};
}

double Slider::valueForThumbX(double thumbMinX) const {
  Rect track = trackRectForBounds(bounds());
  Rect lo = thumbRectForBounds(bounds(), track, min_);
  Rect hi = thumbRectForBounds(bounds(), track, max_);
  double span = hi.minX() - lo.minX();
  if (span <= 0) return min_;
  double t = std::clamp((thumbMinX - lo.minX()) / span, 0.0, 1.0);
  return min_ + t * (max_ - min_);
}

Size Slider::intrinsicContentSize() const {
  double h = kDefaultHeight;
  if (currentThumbImage()) h = std::max(thumbSize().height, trackRectForBounds(bounds()).height());
  return {-1, h};
}

Size Slider::sizeThatFits(Size size) const {
  double w = size.width > 0 ? size.width : bounds().width();
  return {w, intrinsicContentSize().height};
}

// --- Parts ---

void Slider::updateAppearance() {
  auto minImage = currentMinimumTrackImage();
  auto maxImage = currentMaximumTrackImage();
  const double radius = kTrackHeight / 2;
  // Without images the tracks are plain colours with round ends.
  minTrack_->setImage(minImage);
  minTrack_->setBackgroundColor(minImage ? std::nullopt
                                         : std::optional<Color>(minimumTrackTintColor()));
  minTrack_->layer().cornerRadius = minImage ? 0 : radius;
  maxTrack_->setImage(maxImage);
  maxTrack_->setBackgroundColor(maxImage ? std::nullopt
                                         : std::optional<Color>(maximumTrackTintColor()));
  maxTrack_->layer().cornerRadius = maxImage ? 0 : radius;
  auto* thumb = static_cast<ThumbView*>(thumb_.get());
  thumb->setImage(currentThumbImage());
  thumb->tint = thumbTintColor();
  thumb->setNeedsDisplay();
  setNeedsLayout();
}

void Slider::placeParts() {
  const Rect b = bounds();
  const Rect track = trackRectForBounds(b);
  const Rect thumb = thumbRectForBounds(b, track, value_);
  const double split = std::clamp(thumb.midX(), track.minX(), track.maxX());
  minTrackClip_->setFrame({track.minX(), track.minY(), split - track.minX(), track.height()});
  minTrack_->setFrame({0, 0, track.width(), track.height()});
  maxTrackClip_->setFrame({split, track.minY(), track.maxX() - split, track.height()});
  maxTrack_->setFrame({track.minX() - split, 0, track.width(), track.height()});
  thumb_->setFrame(thumb);
}

void Slider::layoutSubviews() {
  Control::layoutSubviews();
  // An animated change of value in flight keeps its own targets.
  if (!thumb_->isAnimating()) placeParts();
}

void Slider::tintColorDidChange() {
  updateAppearance();
}

void Slider::setEnabled(bool enabled) {
  Control::setEnabled(enabled);
  updateAppearance();
}

void Slider::setSelected(bool selected) {
  Control::setSelected(selected);
  updateAppearance();
}

// --- Tracking ---

void Slider::setHighlighted(bool highlighted) {
  bool was = isHighlighted();
  Control::setHighlighted(highlighted && isTracking());
  if (was != isHighlighted()) updateAppearance();
}

bool Slider::beginTracking(Touch* touch, Event*) {
  Point p = touch->locationInView(this);
  Rect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), value_);
  if (!thumb.insetBy(-kThumbTouchSlop, -kThumbTouchSlop).contains(p)) return false;
  grabOffset_ = p.x - thumb.minX();
  valueAtStart_ = value_;
  return true;
}

bool Slider::continueTracking(Touch* touch, Event*) {
  Point p = touch->locationInView(this);
  double v = valueForThumbX(p.x - grabOffset_);
  if (v != value_) {
    setValue(v);
    if (continuous_) sendActionsForControlEvents(ControlEvent::ValueChanged);
  }
  return true;
}

void Slider::endTracking(Touch*, Event*) {
  if (!continuous_ && value_ != valueAtStart_)
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Slider::cancelTracking(Event*) {
  if (!continuous_ && value_ != valueAtStart_)
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

}  // namespace kit
