#include "kit/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "kit/core/Clock.h"
#include "kit/core/DisplayLink.h"
#include "kit/core/MainThread.h"
#include "kit/core/RunLoop.h"
#include "kit/render/GraphicsContext.h"
#include "kit/ui/Animation.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

// Critically damped spring of the bounce-back, per millisecond.
constexpr double kSpringOmega = 0.015;
// Below this speed (points per millisecond) a released drag does not decelerate.
constexpr double kMinimumVelocity = 0.02;
// A flick faster than this (points per millisecond) turns the page.
constexpr double kPagingFlickVelocity = 0.3;
constexpr double kIndicatorThickness = 2.5;
constexpr double kIndicatorMargin = 3;
constexpr double kIndicatorMinimumLength = 36;
constexpr double kIndicatorSquashedLength = 7;

// Scroll views that are being dragged or decelerate keep the main loop in its tracking mode.
int gTrackingScrollViews = 0;

double nowMs() { return clock().now() * 1000; }

// The scroll view's pan: fails when the movement goes along an axis that cannot scroll (so a
// horizontal swipe on a vertical list reaches an enclosing pager), reports touch-down and
// lift-off (a touch stops deceleration), and never keeps the scroll view's own pinch out.
class ScrollPan : public PanGestureRecognizer {
 public:
  ScrollView* scrollView() const { return dynamic_cast<ScrollView*>(view()); }
  void touchesBegan(const std::vector<Touch*>& touches, Event* event) override {
    if (ScrollView* sv = scrollView(); sv && numberOfTouches() == int(touches.size())) {
      bool wheel = !touches.empty();
      for (Touch* t : touches) wheel = wheel && t->isWheel();
      sv->panTouchesBegan(wheel);
    }
    PanGestureRecognizer::touchesBegan(touches, event);
  }
  void touchesEnded(const std::vector<Touch*>& touches, Event* event) override {
    bool last = numberOfTouches() <= int(touches.size());
    PanGestureRecognizer::touchesEnded(touches, event);
    if (ScrollView* sv = scrollView(); sv && last) sv->panTouchesEnded();
  }
  void touchesCancelled(const std::vector<Touch*>& touches, Event* event) override {
    bool last = numberOfTouches() <= int(touches.size());
    PanGestureRecognizer::touchesCancelled(touches, event);
    if (ScrollView* sv = scrollView(); sv && last) sv->panTouchesEnded();
  }
  bool canPrevent(GestureRecognizer* other) const override {
    return !(scrollView() && other == static_cast<GestureRecognizer*>(scrollView()->pinchGestureRecognizer()));
  }
  bool canBePreventedBy(GestureRecognizer* other) const override { return canPrevent(other); }

 protected:
  bool shouldBeginWithMovement(Point start, Point now) const override {
    if (!PanGestureRecognizer::shouldBeginWithMovement(start, now)) return false;
    ScrollView* sv = scrollView();
    if (sv && !sv->panMayBegin(start, now, trackedTouches())) {
      const_cast<ScrollPan*>(this)->setState(GestureState::Failed);
      return false;
    }
    return true;
  }
};

class ScrollPinch : public PinchGestureRecognizer {
 public:
  bool canPrevent(GestureRecognizer* other) const override {
    auto* sv = dynamic_cast<ScrollView*>(view());
    return !(sv && other == static_cast<GestureRecognizer*>(sv->panGestureRecognizer()));
  }
  bool canBePreventedBy(GestureRecognizer* other) const override { return canPrevent(other); }
};

}  // namespace

// A thin rounded bar showing which part of the content is visible.
class ScrollView::Indicator : public View {
 public:
  Indicator() {
    setUserInteractionEnabled(false);
    setOpaque(false);
    setAlpha(0);
  }
  void draw(GraphicsContext& ctx, const Rect& rect) override {
    (void)rect;
    Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    ctx.fillPath(Path::roundedRect(b, r), Color(0, 0, 0, 0.35));
  }
};

// One axis of the motion after a release: an exponential approach to a resting point (the
// platform's deceleration) or a critically damped spring towards an edge or a page.
struct ScrollView::Axis {
  enum class Mode { Idle, Exp, Spring } mode = Mode::Idle;
  double t0 = 0;
  double from = 0, distance = 0, to = 0, rate = kDecelerationRateNormal;
  double edge = 0, x0 = 0, v0 = 0;
  double min = 0, max = 0;
  bool bounces = true;
  double value = 0;

  void decelerate(double start, double target, double r, double now) {
    mode = Mode::Exp;
    from = start;
    to = target;
    distance = target - start;
    rate = r;
    t0 = now;
    value = start;
    if (std::fabs(distance) < 0.25) {
      value = target;
      mode = Mode::Idle;
    }
  }
  void spring(double start, double target, double velocity, double now) {
    mode = Mode::Spring;
    edge = target;
    x0 = start - target;
    v0 = velocity;
    t0 = now;
    value = start;
    if (std::fabs(x0) < 0.25 && std::fabs(v0) < kMinimumVelocity) {
      value = target;
      mode = Mode::Idle;
    }
  }
  void step(double now) {
    double dt = std::max(0.0, now - t0);
    if (mode == Mode::Exp) {
      double k = std::pow(rate, dt);
      value = from + distance * (1 - k);
      double velocity = distance * -std::log(rate) * k;
      if (std::fabs(distance * k) < 0.5) {
        value = to;
        mode = Mode::Idle;
      }
      bool outward = (value < min && velocity < 0) || (value > max && velocity > 0);
      if (outward) {
        double bound = value < min ? min : max;
        if (bounces && mode != Mode::Idle) {
          spring(value, bound, velocity, now);
        } else {
          value = bound;
          mode = Mode::Idle;
        }
      }
    } else if (mode == Mode::Spring) {
      double c = v0 + kSpringOmega * x0;
      double e = std::exp(-kSpringOmega * dt);
      double x = (x0 + c * dt) * e;
      double v = (c - kSpringOmega * (x0 + c * dt)) * e;
      value = edge + x;
      if (!bounces) value = std::clamp(value, min, max);
      if (std::fabs(x) < 0.25 && std::fabs(v) < kMinimumVelocity) {
        value = edge;
        mode = Mode::Idle;
      }
    }
  }
};

ScrollView::ScrollView() : ScrollView(Rect{}) {}

ScrollView::ScrollView(const Rect& frame) : View(frame) { init(); }

void ScrollView::init() {
  setClipsToBounds(true);
  axisX_ = std::make_unique<Axis>();
  axisY_ = std::make_unique<Axis>();
  pan_ = std::make_shared<ScrollPan>();
  pan_->addTarget([this](GestureRecognizer& g) { handlePan(static_cast<PanGestureRecognizer&>(g)); }, this);
  addGestureRecognizer(pan_);
}

ScrollView::~ScrollView() {
  if (link_) link_->invalidate();
  setTrackingMode(false);
}

// --- Content ---

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
  Point min = minimumContentOffset();
  Size b = bounds().size;
  return {std::max(min.x, contentSize_.width + contentInset_.right - b.width),
          std::max(min.y, contentSize_.height + contentInset_.bottom - b.height)};
}

Point ScrollView::clampOffset(Point p) const {
  Point min = minimumContentOffset(), max = maximumContentOffset();
  return {std::clamp(p.x, min.x, max.x), std::clamp(p.y, min.y, max.y)};
}

bool ScrollView::canScrollHorizontally() const {
  return maximumContentOffset().x > minimumContentOffset().x || (bounces_ && alwaysBounceHorizontal_);
}

bool ScrollView::canScrollVertically() const {
  return maximumContentOffset().y > minimumContentOffset().y || (bounces_ && alwaysBounceVertical_);
}

void ScrollView::setBounds(const Rect& b) {
  Point old = bounds().origin;
  View::setBounds(b);
  if (old == bounds().origin) return;
  contentOffsetDidChange(old);
  updateIndicators();
  if (auto* d = scrollDelegate_.get()) d->scrollViewDidScroll(this);
  notifyObservers(ScrollViewChange::ContentOffset);
}

void ScrollView::setContentOffset(Point offset) { setBounds(Rect{offset, bounds().size}); }

void ScrollView::setContentOffset(Point offset, bool animated) {
  // Either way whatever motion is under way stops here (the platform's way to stop a fling).
  stopScrolling();
  if (!animated) return setContentOffset(offset);
  if (offset == contentOffset()) return;
  motion_ = Motion::Animate;
  animZoom_ = false;
  animFrom_ = contentOffset();
  animTo_ = offset;
  animStart_ = clock().now();
  startMotion();
}

void ScrollView::setContentSize(Size size) {
  KIT_ASSERT_MAIN_THREAD();
  if (size == contentSize_) return;
  contentSize_ = size;
  updateIndicators();
  notifyObservers(ScrollViewChange::ContentSize);
}

void ScrollView::setContentInset(const EdgeInsets& inset) {
  if (inset == contentInset_) return;
  contentInset_ = inset;
  updateIndicators();
  notifyObservers(ScrollViewChange::ContentInset);
}

void ScrollView::setScrollIndicatorInsets(const EdgeInsets& inset) {
  indicatorInsets_ = inset;
  updateIndicators();
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
  Rect visible = bounds().inset(contentInset_);
  Point o = contentOffset();
  auto fit = [](double lo, double hi, double vlo, double vhi, double cur) {
    if (hi - lo > vhi - vlo) return cur + (lo - vlo);  // larger than the view: show its start
    if (lo < vlo) return cur + (lo - vlo);
    if (hi > vhi) return cur + (hi - vhi);
    return cur;
  };
  Point target{fit(rect.minX(), rect.maxX(), visible.minX(), visible.maxX(), o.x),
               fit(rect.minY(), rect.maxY(), visible.minY(), visible.maxY(), o.y)};
  setContentOffset(clampOffset(target), animated);
}

// --- Behaviour ---

void ScrollView::setScrollEnabled(bool enabled) {
  scrollEnabled_ = enabled;
  pan_->setEnabled(enabled);
}

void ScrollView::setShowsVerticalScrollIndicator(bool v) {
  showsVertical_ = v;
  if (!v && vIndicator_) vIndicator_->setAlpha(0);
}

void ScrollView::setShowsHorizontalScrollIndicator(bool v) {
  showsHorizontal_ = v;
  if (!v && hIndicator_) hIndicator_->setAlpha(0);
}

void ScrollView::setDecelerationRate(double rate) { decelerationRate_ = std::clamp(rate, 0.5, 0.9999); }

bool ScrollView::scrollToTop() {
  if (!scrollsToTop_) return false;
  if (auto* d = scrollDelegate_.get(); d && !d->scrollViewShouldScrollToTop(this)) return false;
  Point target{contentOffset().x, minimumContentOffset().y};
  if (target == contentOffset()) return false;
  setContentOffset(target, true);
  scrollingToTop_ = true;
  return true;
}

void ScrollView::layoutSubviews() {
  View::layoutSubviews();
  updateIndicators();
}

// --- Touches and dragging ---

void ScrollView::panTouchesBegan(bool wheel) {
  tracking_ = true;
  wheelDrag_ = wheel;
  touchStoppedScrolling_ = motion_ == Motion::Decelerate;
  if (touchStoppedScrolling_) stopScrolling();
}

void ScrollView::panTouchesEnded() {
  if (dragging_) return;  // the pan's end takes care of it
  tracking_ = false;
  if (touchStoppedScrolling_ && motion_ == Motion::None) settleAfterTouch();
  if (motion_ == Motion::None) setTrackingMode(false);
}

bool ScrollView::panMayBegin(Point startWindow, Point nowWindow, const std::vector<Touch*>& touches) {
  for (Touch* t : touches) {
    View* v = t->view();
    if (!v || v == this || !v->isDescendantOf(this)) continue;
    if (!canCancelContentTouches_ || !touchesShouldCancelInContentView(v)) return false;
  }
  Point a = convertPointFrom(startWindow, nullptr), b = convertPointFrom(nowWindow, nullptr);
  double dx = std::fabs(b.x - a.x), dy = std::fabs(b.y - a.y);
  bool h = canScrollHorizontally(), v = canScrollVertically();
  if (!h && !v) return false;
  if (h && v) return true;
  return h ? dx >= dy : dy >= dx;
}

void ScrollView::setTrackingMode(bool on) {
  if (on == inTrackingMode_) return;
  inTrackingMode_ = on;
  gTrackingScrollViews += on ? 1 : -1;
  if (gTrackingScrollViews < 0) gTrackingScrollViews = 0;
  RunLoop::main().setTracking(gTrackingScrollViews > 0);
}

namespace {
// Offset on one axis for a drag: the finger's movement, halved beyond the edges.
double dragAxis(double start, double delta, double min, double max, bool bounces) {
  double f = start;
  if (start < min) f = min - (min - start) * 2;
  else if (start > max) f = max + (start - max) * 2;
  f += delta;
  if (f < min) return bounces ? min - (min - f) / 2 : min;
  if (f > max) return bounces ? max + (f - max) / 2 : max;
  return f;
}
}  // namespace

double ScrollView::wheelAxis(double& want, double turned, double min, double max) const {
  // Where the content shows at most: a little past the end, which shows what lies under the
  // content there (a list's load-more footer).
  double pulled = bounces_ ? max + kWheelPullLimit : max;
  // Turned back from past that, the content moves at once.
  if (turned < 0 && want > pulled) want = pulled;
  // The turns past the end are kept while the wheel turns: content that comes in meanwhile
  // (the next page of a list) is scrolled into as far as they reach. None are kept at the top.
  want = std::max(min, want + turned);
  return std::min(want, pulled);
}

void ScrollView::handlePan(PanGestureRecognizer& pan) {
  switch (pan.state()) {
    case GestureState::Began: {
      stopScrolling();
      dragging_ = true;
      tracking_ = true;
      dragStartOffset_ = contentOffset();
      wheelOffset_ = dragStartOffset_;
      wheelTranslation_ = {};
      lockedAxis_ = 0;
      if (directionalLock_) {
        Point t = pan.translationInView(this);
        if (std::fabs(t.x) > 2 * std::fabs(t.y)) lockedAxis_ = 1;
        else if (std::fabs(t.y) > 2 * std::fabs(t.x)) lockedAxis_ = 2;
      }
      setTrackingMode(true);
      if (keyboardDismissMode_ == ScrollViewKeyboardDismissMode::OnDrag && window()) window()->endEditing(true);
      if (auto* d = scrollDelegate_.get()) d->scrollViewWillBeginDragging(this);
      notifyObservers(ScrollViewChange::PanState);
      showIndicators();
      [[fallthrough]];
    }
    case GestureState::Changed: {
      if (!dragging_) return;
      Point t = pan.translationInView(this);
      if (zooming_) {
        // The pinch moves the content; the drag continues from here afterwards.
        dragStartOffset_ = contentOffset() + t;
        wheelOffset_ = contentOffset();
        wheelTranslation_ = t;
        return;
      }
      Point min = minimumContentOffset(), max = maximumContentOffset();
      Point o = contentOffset();
      Point next = o;
      // What the wheel turned since its last report, in the direction the offset moves.
      Point turned{wheelTranslation_.x - t.x, wheelTranslation_.y - t.y};
      wheelTranslation_ = t;
      if (canScrollHorizontally() && lockedAxis_ != 2)
        next.x = wheelDrag_ ? wheelAxis(wheelOffset_.x, turned.x, min.x, max.x)
                            : dragAxis(dragStartOffset_.x, -t.x, min.x, max.x, bounces_);
      if (canScrollVertically() && lockedAxis_ != 1)
        next.y = wheelDrag_ ? wheelAxis(wheelOffset_.y, turned.y, min.y, max.y)
                            : dragAxis(dragStartOffset_.y, -t.y, min.y, max.y, bounces_);
      if (pan.state() == GestureState::Changed) notifyObservers(ScrollViewChange::PanState);
      setBounds(Rect{next, bounds().size});
      break;
    }
    case GestureState::Ended:
      // The wheel's drag lifts at rest, where the content is to stay: it never flings.
      if (dragging_) endDragging(zooming_ || wheelDrag_ ? Point{} : pan.velocityInView(this));
      break;
    case GestureState::Cancelled:
      if (dragging_) endDragging({});
      break;
    default: break;
  }
}

Point ScrollView::pageTarget(Point offset, Point velocity) const {
  Size page = bounds().size;
  auto axis = [](double p, double v, double size, double startPage) {
    if (size <= 0) return p;
    double index = p / size;
    double target;
    if (v > kPagingFlickVelocity) target = std::ceil(index - 1e-6);
    else if (v < -kPagingFlickVelocity) target = std::floor(index + 1e-6);
    else target = std::round(index);
    // A flick turns one page at most.
    target = std::clamp(target, startPage - 1, startPage + 1);
    return target * size;
  };
  Point target{axis(offset.x, velocity.x, page.width, std::round(dragStartOffset_.x / std::max(1.0, page.width))),
               axis(offset.y, velocity.y, page.height, std::round(dragStartOffset_.y / std::max(1.0, page.height)))};
  return clampOffset(target);
}

void ScrollView::endDragging(Point fingerVelocity) {
  // Points per millisecond, in the direction the content offset moves.
  Point v{-fingerVelocity.x / 1000, -fingerVelocity.y / 1000};
  if (!canScrollHorizontally() || lockedAxis_ == 2) v.x = 0;
  if (!canScrollVertically() || lockedAxis_ == 1) v.y = 0;
  Point p = contentOffset();
  Point min = minimumContentOffset(), max = maximumContentOffset();
  auto project = [&](double pos, double vel) {
    if (std::fabs(vel) < kMinimumVelocity) return pos;
    return roundToPixel(pos + vel / -std::log(decelerationRate_));
  };
  Point natural{project(p.x, v.x), project(p.y, v.y)};
  Point given = pagingEnabled_ ? pageTarget(p, v) : clampOffset(natural);
  Point target = given;
  if (auto* d = scrollDelegate_.get()) d->scrollViewWillEndDragging(this, v, &target);
  bool changed = target != given;
  target = clampOffset(target);

  dragging_ = false;
  tracking_ = false;
  double now = nowMs();
  auto setup = [&](Axis& axis, double pos, double vel, double nat, double tgt, double lo, double hi) {
    axis.min = lo;
    axis.max = hi;
    axis.bounces = bounces_;
    axis.mode = Axis::Mode::Idle;
    axis.value = pos;
    if (pagingEnabled_ || changed) {
      axis.decelerate(pos, tgt, pagingEnabled_ ? kDecelerationRateFast : decelerationRate_, now);
    } else if (pos < lo || pos > hi) {
      axis.spring(pos, pos < lo ? lo : hi, vel, now);
    } else if (nat != pos) {
      axis.decelerate(pos, nat, decelerationRate_, now);
    }
  };
  setup(*axisX_, p.x, v.x, natural.x, target.x, min.x, max.x);
  setup(*axisY_, p.y, v.y, natural.y, target.y, min.y, max.y);
  bool willDecelerate = axisX_->mode != Axis::Mode::Idle || axisY_->mode != Axis::Mode::Idle;
  if (!willDecelerate && (axisX_->value != p.x || axisY_->value != p.y))
    setBounds(Rect{Point{axisX_->value, axisY_->value}, bounds().size});

  auto keep = shared();
  if (auto* d = scrollDelegate_.get()) d->scrollViewDidEndDragging(this, willDecelerate);
  notifyObservers(ScrollViewChange::PanState);
  if (willDecelerate) {
    motion_ = Motion::Decelerate;
    decelerating_ = true;
    if (auto* d = scrollDelegate_.get()) d->scrollViewWillBeginDecelerating(this);
    if (motion_ == Motion::Decelerate) startMotion();
  } else {
    setTrackingMode(false);
    hideIndicatorsLater();
  }
}

void ScrollView::settleAfterTouch() {
  Point p = contentOffset();
  Point target = pagingEnabled_ ? pageTarget(p, {}) : clampOffset(p);
  if (target == p) return;
  double now = nowMs();
  Point min = minimumContentOffset(), max = maximumContentOffset();
  for (auto [axis, pos, tgt, lo, hi] : {std::tuple{axisX_.get(), p.x, target.x, min.x, max.x},
                                        std::tuple{axisY_.get(), p.y, target.y, min.y, max.y}}) {
    axis->min = lo;
    axis->max = hi;
    axis->bounces = bounces_;
    if (pagingEnabled_) axis->decelerate(pos, tgt, kDecelerationRateFast, now);
    else axis->spring(pos, tgt, 0, now);
  }
  motion_ = Motion::Decelerate;
  decelerating_ = true;
  setTrackingMode(true);
  startMotion();
}

// --- Motion on the clock ---

void ScrollView::startMotion() {
  if (link_) link_->invalidate();
  Weak<ScrollView> weak(this);
  link_ = DisplayLink::create([weak](DisplayLink&) {
    if (ScrollView* self = weak.get()) self->tick();
  });
  link_->start();
}

void ScrollView::stopScrolling() {
  if (link_) link_->invalidate();
  link_.reset();
  if (motion_ == Motion::Decelerate) {
    decelerating_ = false;
    axisX_->mode = axisY_->mode = Axis::Mode::Idle;
    if (!dragging_) setTrackingMode(false);
    hideIndicatorsLater();
  }
  if (motion_ == Motion::Animate && animZoom_) zoomBouncing_ = false;
  motion_ = Motion::None;
  scrollingToTop_ = false;
}

void ScrollView::tick() {
  auto keep = shared();
  if (motion_ == Motion::Decelerate) {
    double now = nowMs();
    axisX_->step(now);
    axisY_->step(now);
    setBounds(Rect{Point{axisX_->value, axisY_->value}, bounds().size});
    if (motion_ == Motion::Decelerate && axisX_->mode == Axis::Mode::Idle && axisY_->mode == Axis::Mode::Idle)
      finishMotion();
  } else if (motion_ == Motion::Animate) {
    double t = (clock().now() - animStart_) / kScrollAnimationDuration;
    double e = Animator::ease(AnimationOption::CurveEaseInOut, std::min(1.0, t));
    if (animZoom_) {
      double s = t >= 1 ? animToScale_ : animFromScale_ + (animToScale_ - animFromScale_) * e;
      setZoomScale(s);
      // Aim from where the zoomed view sits now: a subclass may move it as the scale changes
      // (to centre it), and the anchor has to land where it moved.
      if (View* z = zoomView()) animTo_ = zoomTarget(z->frame().origin);
    }
    Point o{animFrom_.x + (animTo_.x - animFrom_.x) * e, animFrom_.y + (animTo_.y - animFrom_.y) * e};
    if (t >= 1) o = animTo_;
    setBounds(Rect{animZoom_ ? clampOffset(o) : o, bounds().size});
    if (t >= 1 && motion_ == Motion::Animate) finishMotion();
  } else if (link_) {
    link_->invalidate();
    link_.reset();
  }
}

void ScrollView::finishMotion() {
  Motion was = motion_;
  bool zoom = animZoom_;
  bool toTop = scrollingToTop_;
  if (link_) link_->invalidate();
  link_.reset();
  motion_ = Motion::None;
  animZoom_ = false;
  scrollingToTop_ = false;
  auto* d = scrollDelegate_.get();
  if (was == Motion::Decelerate) {
    decelerating_ = false;
    setTrackingMode(false);
    hideIndicatorsLater();
    if (d) d->scrollViewDidEndDecelerating(this);
  } else if (was == Motion::Animate) {
    if (zoom) {
      if (d) d->scrollViewDidEndZooming(this, zoomView(), zoomScale_);
    } else {
      if (d) d->scrollViewDidEndScrollingAnimation(this);
      if (toTop && (d = scrollDelegate_.get())) d->scrollViewDidScrollToTop(this);
    }
  }
}

// --- Zooming ---

View* ScrollView::zoomView() {
  auto* d = scrollDelegate_.get();
  return d ? d->viewForZooming(this) : nullptr;
}

void ScrollView::setMinimumZoomScale(double scale) {
  minZoom_ = scale;
  updatePinchRecognizer();
}

void ScrollView::setMaximumZoomScale(double scale) {
  maxZoom_ = scale;
  updatePinchRecognizer();
}

void ScrollView::updatePinchRecognizer() {
  bool wanted = minZoom_ < maxZoom_;
  if (wanted && !pinch_) {
    pinch_ = std::make_shared<ScrollPinch>();
    pinch_->addTarget([this](GestureRecognizer& g) { handlePinch(static_cast<PinchGestureRecognizer&>(g)); }, this);
    addGestureRecognizer(pinch_);
  } else if (!wanted && pinch_) {
    removeGestureRecognizer(pinch_.get());
    pinch_.reset();
  }
}

void ScrollView::applyZoom(double scale, Point anchorContent, Point anchorView) {
  View* z = zoomView();
  if (!z) return;
  setZoomScale(scale);
  Point origin = z->frame().origin;
  Point o{origin.x + anchorContent.x * zoomScale_ - anchorView.x, origin.y + anchorContent.y * zoomScale_ - anchorView.y};
  setBounds(Rect{clampOffset(o), bounds().size});
}

void ScrollView::setZoomScale(double scale) {
  View* z = zoomView();
  scale = std::clamp(scale, std::min(minZoom_, maxZoom_), std::max(minZoom_, maxZoom_));
  if (!z) {
    zoomScale_ = scale;
    return;
  }
  // Keep the point at the centre of the visible area where it is.
  Size b = bounds().size;
  Point old = z->frame().origin;
  Point centerView{b.width / 2, b.height / 2};
  Point o = contentOffset();
  double k0 = zoomScale_ > 0 ? zoomScale_ : 1;
  Point anchor{(o.x + centerView.x - old.x) / k0, (o.y + centerView.y - old.y) / k0};

  Size base = z->bounds().size;
  z->setTransform(AffineTransform::scale(scale, scale));
  Point a = z->anchorPoint();
  z->setCenter(Point{old.x + base.width * scale * a.x, old.y + base.height * scale * a.y});
  zoomScale_ = scale;
  setContentSize(Size{base.width * scale, base.height * scale});
  if (!zooming_ && motion_ != Motion::Animate) {
    Point origin = z->frame().origin;
    Point next{origin.x + anchor.x * scale - centerView.x, origin.y + anchor.y * scale - centerView.y};
    setBounds(Rect{clampOffset(next), b});
  }
  if (auto* d = scrollDelegate_.get()) d->scrollViewDidZoom(this);
}

void ScrollView::setZoomScale(double scale, bool animated) {
  if (!animated || !zoomView()) return setZoomScale(scale);
  scale = std::clamp(scale, std::min(minZoom_, maxZoom_), std::max(minZoom_, maxZoom_));
  View* z = zoomView();
  Size b = bounds().size;
  Point origin = z->frame().origin, o = contentOffset();
  double k0 = zoomScale_;
  Point anchor{(o.x + b.width / 2 - origin.x) / k0, (o.y + b.height / 2 - origin.y) / k0};
  zoomAnimated(scale, anchor, Point{b.width / 2, b.height / 2});
}

void ScrollView::zoomToRect(const Rect& rect, bool animated) {
  View* z = zoomView();
  if (!z || rect.width() <= 0 || rect.height() <= 0) return;
  Size b = bounds().size;
  double scale = std::min(b.width / rect.width(), b.height / rect.height());
  scale = std::clamp(scale, std::min(minZoom_, maxZoom_), std::max(minZoom_, maxZoom_));
  if (animated) return zoomAnimated(scale, rect.center(), Point{b.width / 2, b.height / 2});
  zooming_ = true;  // place the content here, not about the centre
  setZoomScale(scale);
  zooming_ = false;
  // From where the zoomed view sits at the new scale (a subclass may have moved it).
  Point origin = z->frame().origin;
  Point target{origin.x + rect.midX() * scale - b.width / 2, origin.y + rect.midY() * scale - b.height / 2};
  setBounds(Rect{clampOffset(target), b});
  if (auto* d = scrollDelegate_.get()) d->scrollViewDidEndZooming(this, z, zoomScale_);
}

Point ScrollView::zoomTarget(Point zoomedOrigin) const {
  return {zoomedOrigin.x + animAnchorContent_.x * animToScale_ - animAnchorView_.x,
          zoomedOrigin.y + animAnchorContent_.y * animToScale_ - animAnchorView_.y};
}

void ScrollView::zoomAnimated(double scale, Point anchorContent, Point anchorView) {
  stopScrolling();
  motion_ = Motion::Animate;
  animZoom_ = true;
  animFrom_ = contentOffset();
  animFromScale_ = zoomScale_;
  animToScale_ = scale;
  animAnchorContent_ = anchorContent;
  animAnchorView_ = anchorView;
  View* z = zoomView();
  animTo_ = zoomTarget(z ? z->frame().origin : Point{});
  animStart_ = clock().now();
  startMotion();
}

void ScrollView::handlePinch(PinchGestureRecognizer& pinch) {
  View* z = zoomView();
  if (!z) return;
  Point location = pinch.locationInView(this);  // content coordinates
  Point offset = contentOffset();
  switch (pinch.state()) {
    case GestureState::Began: {
      stopScrolling();
      zooming_ = true;
      pinchStartScale_ = zoomScale_;
      Point origin = z->frame().origin;
      pinchAnchor_ = {(location.x - origin.x) / zoomScale_, (location.y - origin.y) / zoomScale_};
      if (auto* d = scrollDelegate_.get()) d->scrollViewWillBeginZooming(this, z);
      [[fallthrough]];
    }
    case GestureState::Changed: {
      if (!zooming_) return;
      Point anchorView{location.x - offset.x, location.y - offset.y};
      applyZoom(pinchStartScale_ * pinch.scale(), pinchAnchor_, anchorView);
      break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled:
      if (!zooming_) return;
      zooming_ = false;
      if (auto* d = scrollDelegate_.get()) d->scrollViewDidEndZooming(this, z, zoomScale_);
      break;
    default: break;
  }
}

// --- Gestures and observers ---

PanGestureRecognizer* ScrollView::panGestureRecognizer() const { return pan_.get(); }

PinchGestureRecognizer* ScrollView::pinchGestureRecognizer() const { return pinch_.get(); }

int ScrollView::addObserver(Observer observer) {
  int id = nextObserverId_++;
  observers_.emplace_back(id, std::move(observer));
  return id;
}

void ScrollView::removeObserver(int id) {
  std::erase_if(observers_, [&](auto& o) { return o.first == id; });
}

void ScrollView::notifyObservers(ScrollViewChange change) {
  if (observers_.empty()) return;
  auto copy = observers_;
  for (auto& [id, fn] : copy) {
    bool still = std::any_of(observers_.begin(), observers_.end(),
                             [&, id = id](auto& o) { return o.first == id; });
    if (still && fn) fn(*this, change);
  }
}

// --- Pull to refresh ---

bool ScrollView::placeAccessory(std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
  if (view == slot) return false;
  if (slot && slot->superview() == this) slot->removeFromSuperview();
  slot = std::move(view);
  if (slot) insertSubview(slot, 0);
  return true;
}

// --- Indicators ---

void ScrollView::showIndicators() {
  ++indicatorGeneration_;
  bool h = showsHorizontal_ && maximumContentOffset().x > minimumContentOffset().x;
  bool v = showsVertical_ && maximumContentOffset().y > minimumContentOffset().y;
  auto show = [&](std::shared_ptr<Indicator>& ind, bool wanted) {
    if (!wanted) {
      if (ind) View::performWithoutAnimation([&] { ind->setAlpha(0); });
      return;
    }
    if (!ind) ind = make<Indicator>();
    if (ind->superview() != this) addSubview(ind);
    else bringSubviewToFront(ind.get());
    View::performWithoutAnimation([&] { ind->setAlpha(1); });
  };
  show(hIndicator_, h);
  show(vIndicator_, v);
  updateIndicators();
}

void ScrollView::hideIndicatorsLater() {
  for (auto* ind : {hIndicator_.get(), vIndicator_.get()}) {
    if (!ind || ind->alpha() <= 0) continue;
    View::animate(0.25, 0.4, AnimationOption::CurveEaseOut, [ind] { ind->setAlpha(0); });
  }
}

void ScrollView::flashScrollIndicators() {
  showIndicators();
  hideIndicatorsLater();
}

void ScrollView::keepIndicatorsInFront() {
  for (auto* ind : {hIndicator_.get(), vIndicator_.get()})
    if (ind && ind->superview() == this && subviews().back().get() != ind) bringSubviewToFront(ind);
}

void ScrollView::updateIndicators() {
  if (!vIndicator_ && !hIndicator_) return;
  Rect b = bounds();
  Point o = b.origin;
  Point min = minimumContentOffset(), max = maximumContentOffset();
  bool both = vIndicator_ && hIndicator_ && vIndicator_->alpha() > 0 && hIndicator_->alpha() > 0;
  const EdgeInsets& in = indicatorInsets_;
  auto place = [&](double pos, double lo, double hi, double viewLen, double contentLen, double trackStart,
                   double trackLen) {
    // Returns (start, length) of the knob along the track.
    double length = contentLen > 0 ? trackLen * std::min(1.0, viewLen / contentLen) : trackLen;
    length = std::max(std::min(kIndicatorMinimumLength, trackLen), length);
    double over = pos < lo ? lo - pos : pos > hi ? pos - hi : 0;
    length = std::max(kIndicatorSquashedLength, length - over);
    double progress = hi > lo ? std::clamp((pos - lo) / (hi - lo), 0.0, 1.0) : 0;
    return std::pair{trackStart + progress * (trackLen - length), length};
  };
  if (vIndicator_) {
    double trackLen = b.height() - in.top - in.bottom - 2 * kIndicatorMargin - (both ? kIndicatorThickness + 2 : 0);
    auto [start, len] = place(o.y, min.y, max.y, b.height(), contentSize_.height + contentInset_.top + contentInset_.bottom,
                              in.top + kIndicatorMargin, std::max(0.0, trackLen));
    vIndicator_->setFrame(Rect{o.x + b.width() - in.right - kIndicatorMargin + 0.5 - kIndicatorThickness, o.y + start,
                               kIndicatorThickness, len});
  }
  if (hIndicator_) {
    double trackLen = b.width() - in.left - in.right - 2 * kIndicatorMargin - (both ? kIndicatorThickness + 2 : 0);
    auto [start, len] = place(o.x, min.x, max.x, b.width(), contentSize_.width + contentInset_.left + contentInset_.right,
                              in.left + kIndicatorMargin, std::max(0.0, trackLen));
    hIndicator_->setFrame(Rect{o.x + start, o.y + b.height() - in.bottom - kIndicatorMargin + 0.5 - kIndicatorThickness,
                               len, kIndicatorThickness});
  }
}

}  // namespace kit
