#include "kit/ui/Switch.h"

#include <algorithm>
#include <cmath>

#include "kit/render/GraphicsContext.h"
#include "kit/ui/Touch.h"

namespace kit {

namespace {

constexpr double kInset = 2;           // between the track's edge and the thumb
constexpr double kThumb = 27;          // the thumb's diameter
constexpr double kPressedStretch = 6;  // a pressed thumb widens towards the middle
constexpr double kOutlineWidth = 1.5;
constexpr double kAnimationDuration = 0.25;
constexpr double kDragThreshold = 4;

}  // namespace

Switch::Switch() : Switch(Rect{}) {}

Switch::Switch(const Rect& frame) : Control(frame) {
  setOpaque(false);
  setFrame(frame);
  thumb_ = std::make_shared<View>(Rect{kInset, kInset, kThumb, kThumb});
  thumb_->setUserInteractionEnabled(false);
  thumb_->setBackgroundColor(thumbTintColor());
  Layer& l = thumb_->layer();
  l.cornerRadius = kThumb / 2;
  l.shadowColor = Color::black();
  l.shadowOpacity = 0.28;
  l.shadowOffset = {0, 2.5};
  l.shadowRadius = 2.5;
  addSubview(thumb_);
}

void Switch::setFrame(const Rect& frame) {
  Control::setFrame(Rect{frame.standardized().origin, kSize});
}

void Switch::setBounds(const Rect& bounds) {
  Control::setBounds(Rect{bounds.origin, kSize});
}

void Switch::setOnTintColor(std::optional<Color> color) {
  onTint_ = std::move(color);
  setNeedsDisplay();
}

void Switch::setThumbTintColor(std::optional<Color> color) {
  thumbTint_ = std::move(color);
  thumb_->setBackgroundColor(thumbTintColor());
}

void Switch::setTintColor(std::optional<Color> color) {
  outlineTint_ = std::move(color);
  setNeedsDisplay();
}

Point Switch::thumbCenter(bool on) const {
  double x = on ? kSize.width - kInset - kThumb / 2 : kInset + kThumb / 2;
  return {bounds().x() + x, bounds().y() + kSize.height / 2};
}

void Switch::placeThumb(bool on, bool animated) {
  double w = kThumb + (isHighlighted() ? kPressedStretch : 0);
  double x = on ? kSize.width - kInset - w : kInset;
  Rect frame{bounds().x() + x, bounds().y() + kInset, w, kThumb};
  auto apply = [&] { thumb_->setFrame(frame); };
  if (animated)
    View::animate(kAnimationDuration, 0, AnimationOption::BeginFromCurrentState, apply);
  else
    View::performWithoutAnimation(apply);
  setNeedsDisplay();
}

void Switch::setOn(bool on, bool animated) {
  on_ = on;
  dragSide_ = on;
  placeThumb(on, animated);
}

double Switch::presentedPosition() const {
  Rect b = thumb_->presentationBounds();
  Point c = thumb_->presentationCenter();
  double left = c.x - b.width() / 2 - bounds().x();
  double travel = kSize.width - 2 * kInset - b.width();
  if (travel <= 0) return on_ ? 1 : 0;
  return std::clamp((left - kInset) / travel, 0.0, 1.0);
}

void Switch::setHighlighted(bool highlighted) {
  if (highlighted == isHighlighted()) return;
  Control::setHighlighted(highlighted);
  placeThumb(isTracking() ? dragSide_ : on_, true);  // a pressed thumb stretches
}

void Switch::layoutSubviews() {
  Control::layoutSubviews();
  placeThumb(isTracking() ? dragSide_ : on_, false);
}

void Switch::draw(GraphicsContext& context, const Rect& rect) {
  Rect track{rect.x(), rect.y(), kSize.width, kSize.height};
  double radius = track.height() / 2;
  double p = presentedPosition();
  // Off: a thin outline; on: the filled track. In between, one fades into the other.
  if (p < 1) {
    Color outline = tintColor();
    outline.a *= 1 - p;
    StrokeStyle s;
    s.width = kOutlineWidth;
    Rect r = track.insetBy(kOutlineWidth / 2, kOutlineWidth / 2);
    context.strokePath(Path::roundedRect(r, radius - kOutlineWidth / 2), outline, s);
  }
  if (p > 0) {
    Color fill = onTintColor();
    fill.a *= p;
    context.fillPath(Path::roundedRect(track, radius), fill);
  }
}

bool Switch::beginTracking(Touch* touch, Event*) {
  touchStart_ = touch->locationInView(this);
  dragged_ = false;
  dragSide_ = on_;
  return true;
}

bool Switch::continueTracking(Touch* touch, Event*) {
  Point p = touch->locationInView(this);
  if (!dragged_ && std::abs(p.x - touchStart_.x) < kDragThreshold) return true;
  dragged_ = true;
  bool side = p.x >= bounds().midX();
  if (side != dragSide_) {
    dragSide_ = side;
    placeThumb(side, true);
  }
  return true;
}

void Switch::endTracking(Touch*, Event*) {
  bool target = dragged_ ? dragSide_ : (isTouchInside() ? !on_ : on_);
  bool changed = target != on_;
  setOn(target, true);
  if (changed) sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::cancelTracking(Event*) {
  dragged_ = false;
  setOn(on_, true);
}

}  // namespace kit
