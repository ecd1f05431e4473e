/*
 * Keeps the tree of layers, draws their own content and works out what their animations show at a
 * given clock time. Animations never write to a layer's properties: the animated getters take a
 * time, and where needed a base value, and compute the result through the animation's progress,
 * timing curve and interpolation. Layers given animations go into one process-wide list of weak
 * pointers, which tells whether anything is moving and which views to redraw. An animation with an
 * end also gets a timer on the main run loop that reports it. Changes to the tree and the
 * animations belong on the main thread.
 */
#include "kit/ui/Layer.h"

#include <algorithm>
#include <cmath>

#include "kit/core/Clock.h"
#include "kit/core/MainThread.h"
#include "kit/core/RunLoop.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/ui/Screen.h"
#include "kit/ui/UpdateCycle.h"
#include "kit/ui/View.h"

namespace kit {

namespace {
// A layer change shows where its view is drawn; a layer of no view is drawn nowhere (until it
// is added to one, which marks it then).
void markLayerDirty(const Layer& layer) {
  // Sublayers carry the view of the layer that hosts them, so a change deep in the tree marks that
  // same view.
  if (View* v = layer.view()) v->markExtentDirty();
}
}  // namespace

Layer::~Layer() {
  // Sublayers that outlive this layer (held elsewhere) no longer have a superlayer or a view.
  for (auto& sub : sublayers_) {
    // The back pointers are raw, so they would dangle in a sublayer that someone else still holds.
    sub->superlayer_ = nullptr;
    sub->setHostView(nullptr);
  }
}

// Runs down the whole subtree, so a layer that already has sublayers can be attached or detached
// in one step.
void Layer::setHostView(View* view) {
  view_ = view;
  for (auto& sub : sublayers_) sub->setHostView(view);
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), sublayers_.size()); }

// Moves the layer here from wherever it was; null and the layer itself are ignored. The index
// counts positions after that removal and is cut to the size. Adding the first of three sublayers
// again asks for index 3, finds two left after the removal and lands at 2, the end.
void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index) {
  KIT_ASSERT_MAIN_THREAD();
  if (!layer || layer.get() == this) return;
  auto keep = layer;
  layer->removeFromSuperlayer();
  sublayers_.insert(sublayers_.begin() + std::min(index, sublayers_.size()), layer);
  layer->superlayer_ = this;
  layer->setHostView(view_);
  markLayerDirty(*this);
}

void Layer::removeFromSuperlayer() {
  KIT_ASSERT_MAIN_THREAD();
  if (!superlayer_) return;
  // The superlayer may hold the last reference, so this one keeps the layer alive through the
  // erase and the two lines after it.
  auto self = shared_from_this();
  // Marked while the superlayer is still known; afterwards nothing here leads to the view that
  // showed the layer.
  markLayerDirty(*superlayer_);
  std::erase(superlayer_->sublayers_, self);
  superlayer_ = nullptr;
  setHostView(nullptr);
}

void Layer::setNeedsDisplay() {
  KIT_ASSERT_MAIN_THREAD();
  needsDisplay_ = true;
  // Dropping the picture frees its memory at once; the next displayContent with a positive scale
  // makes a new one.
  backing_.reset();
  markLayerDirty(*this);
}

void Layer::displayContent(GraphicsContext& context, const Rect& bounds) const {
  if (contentsScale <= 0) {
    drawContent(context, bounds);
    needsDisplay_ = false;
    return;
  }
  // Returns with needsDisplay_ untouched, so a request made while the layer has no area is still
  // met once it has one.
  if (bounds.isEmpty()) return;
  if (!backing_ || needsDisplay_ || backingSize_ != bounds.size || backingScale_ != contentsScale) {
    auto bitmap = GraphicsContext::bitmap(bounds.size, contentsScale);
    // Drawn at the origin, not at the place of the bounds, so a layer that only moves keeps its
    // picture: only the size is compared above.
    drawContent(*bitmap, Rect{Point{0, 0}, bounds.size});
    backing_ = bitmap->makeImage();
    backingSize_ = bounds.size;
    backingScale_ = contentsScale;
    needsDisplay_ = false;
  }
  context.drawImage(*backing_, bounds);
}

AffineTransform ReplicatorLayer::transformOfInstance(int index) const {
  AffineTransform t;
  // Index 0 skips the loop and leaves the starting transform. With a translation of (20, 0), index
  // 3 gives (60, 0).
  for (int i = 0; i < index; ++i) t = t.concat(instanceTransform);
  return t;
}

namespace {
// The layers that were given animations, each once: what the host and each frame look through.
// Those that went or have none left are dropped as another is added.
std::vector<std::weak_ptr<Layer>>& animatedLayers() {
  // Weak pointers, so being listed does not keep a layer alive; users of the list must lock each
  // entry and expect null.
  static std::vector<std::weak_ptr<Layer>> layers;
  return layers;
}
}  // namespace

// The layer must be held by a shared_ptr: without one weak_from_this is empty, and neither the
// list nor the timer could find the layer again.
void Layer::addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key) {
  KIT_ASSERT_MAIN_THREAD();
  if (!animation) return;
  double now = clock().now();
  // A delay is therefore given as an absolute clock time, such as now + 0.5, not as 0.5.
  if (animation->beginTime <= 0) animation->beginTime = now;
  // Taken before the animation of the same key is removed and before the new one is listed, so the
  // picture is of the view as it was until this call.
  if (auto* transition = dynamic_cast<Transition*>(animation.get())) captureTransitionStart(*transition);
  // A replaced animation gets didStop(false) here, before the new one is on the layer.
  if (!key.empty()) removeAnimation(key);
  animations_.emplace_back(key, animation);
  auto& layers = animatedLayers();
  // Comes after the animation was stored: this layer is no longer empty then, so the sweep cannot
  // drop it.
  std::erase_if(layers, [](const std::weak_ptr<Layer>& w) {
    auto l = w.lock();
    return !l || l->animations_.empty();
  });
  const auto listed = [this](const std::weak_ptr<Layer>& w) { return w.lock().get() == this; };
  if (std::none_of(layers.begin(), layers.end(), listed)) layers.push_back(weak_from_this());
  markLayerDirty(*this);
  // An endless animation has no end to report, so it gets no timer and stays until it is removed.
  if (std::isinf(animation->repeatCount)) return;
  double cycle = animation->autoreverses ? 2 * animation->duration : animation->duration;
  // A repeat count below 1 still plays one cycle. A duration of 0.25 with autoreverses and a count
  // of 2 has a cycle of 0.5 and ends 1.0 after its begin time.
  double end = animation->beginTime + cycle * std::max(animation->repeatCount, 1.0);
  // At the end: report the stop and, unless the animation fills forwards, drop it.
  std::weak_ptr<Layer> weak = weak_from_this();
  // The timer owns neither the layer nor the animation, so a pending end does not prolong the life
  // of either.
  std::weak_ptr<LayerAnimation> weakAnim = animation;
  auto timer = Timer::create(end, 0, false, [weak, weakAnim, key](Timer&) {
    auto self = weak.lock();
    auto anim = weakAnim.lock();
    if (!self || !anim) return;
    // Looked up by identity, since the key may be empty or belong to a newer animation by now. One
    // that was removed early is not found, so its didStop is not called a second time.
    auto it = std::find_if(self->animations_.begin(), self->animations_.end(),
                           [&](auto& p) { return p.second == anim; });
    if (it == self->animations_.end()) return;
    // Only removedOnCompletion decides here. An animation that stays on the layer still reports
    // its end.
    if (anim->removedOnCompletion) self->animations_.erase(it);
    self->markEndedAnimationDirty();
    if (anim->didStop) anim->didStop(true);
  });
  RunLoop::main().addTimer(timer, RunLoopMode::Common);
}

bool Layer::anyLayerAnimating() {
  double now = clock().now();
  for (auto& w : animatedLayers())
    if (auto l = w.lock(); l && l->hasRunningAnimations(now)) return true;
  return false;
}

size_t Layer::animatedLayerCount() { return animatedLayers().size(); }

bool Layer::anyLayerAnimatingOnScreen() {
  double now = clock().now();
  for (auto& w : animatedLayers())
    if (auto l = w.lock(); l && l->view_ && l->hasRunningAnimations(now) && l->view_->isOnScreen()) return true;
  return false;
}

// Each view is marked twice, where it was at the previous call and where it is now; without the
// first mark, a moving view would leave its old picture behind.
void Layer::markAnimatingDirty() {
  double now = clock().now();
  for (auto& w : animatedLayers()) {
    auto l = w.lock();
    if (!l || !l->hasRunningAnimations(now) || !l->view_ || !l->view_->window()) continue;
    Rect extent = l->view_->screenExtent();
    if (l->lastExtent_) markDisplayDirty(*l->lastExtent_);
    markDisplayDirty(extent);
    l->lastExtent_ = extent;
  }
}

void Layer::markEndedAnimationDirty() {
  if (lastExtent_) markDisplayDirty(*lastExtent_);
  // Forgotten so that a later animation does not begin by marking a place the view left long ago.
  lastExtent_.reset();
  markLayerDirty(*this);
}

void Layer::removeAnimation(const std::string& key) {
  KIT_ASSERT_MAIN_THREAD();
  if (key.empty()) return;
  auto it = std::find_if(animations_.begin(), animations_.end(), [&](auto& p) { return p.first == key; });
  if (it == animations_.end()) return;
  // Holds the animation past the erase, because its callback runs last, when the layer no longer
  // lists it and may be given new animations.
  auto anim = it->second;
  animations_.erase(it);
  markEndedAnimationDirty();
  if (anim->didStop) anim->didStop(false);
}

void Layer::removeAllAnimations() {
  KIT_ASSERT_MAIN_THREAD();
  // The callbacks run over this moved-out list, so one that adds an animation to the layer does
  // not disturb the loop, and what it adds is kept.
  auto all = std::move(animations_);
  animations_.clear();
  markEndedAnimationDirty();
  for (auto& [key, anim] : all)
    if (anim->didStop) anim->didStop(false);
}

std::shared_ptr<LayerAnimation> Layer::animationForKey(const std::string& key) const {
  if (key.empty()) return nullptr;
  for (auto& [k, a] : animations_)
    if (k == key) return a;
  return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (auto& [k, a] : animations_)
    if (!k.empty()) keys.push_back(k);
  return keys;
}

std::vector<std::shared_ptr<LayerAnimation>> Layer::animations() const {
  std::vector<std::shared_ptr<LayerAnimation>> all;
  for (auto& [k, a] : animations_) all.push_back(a);
  return all;
}

void Layer::captureTransitionStart(Transition& transition) {
  // A transition object that is added again must not show the picture of its earlier run.
  transition.fromImage.reset();
  // Only a view's own layer has a picture to fade from; a free-standing layer keeps the record.
  if (!transition.isDrawn() || !view_ || &view_->layer() != this) return;
  Rect b = view_->bounds();
  if (b.isEmpty()) return;
  auto context = GraphicsContext::bitmap(b.size, Screen::main().scale());
  // Brings the origin of the bounds to the corner of the bitmap. With bounds starting at y = 300,
  // what lies at 300 is drawn at 0.
  context->translate(-b.x(), -b.y());
  view_->drawHierarchy(*context);
  transition.fromImage = context->makeImage();
}

// If several transitions run, the one added last is shown. A linear one of 0.5 seconds has
// progress 0.2 after 0.1 seconds, so its old picture has opacity 0.8.
std::pair<std::shared_ptr<const Image>, double> Layer::transitionOverlay(double now) const {
  std::pair<std::shared_ptr<const Image>, double> overlay{nullptr, 0};
  for (auto& [k, a] : animations_) {
    auto* transition = dynamic_cast<const Transition*>(a.get());
    if (!transition || !transition->fromImage) continue;
    if (auto progress = transition->scalarAt(now); progress && *progress < 1)
      overlay = {transition->fromImage, 1 - *progress};
  }
  return overlay;
}

void Layer::drawContent(GraphicsContext& context, const Rect& bounds) const {
  if (contents) context.drawImage(*contents, bounds);
}

Path Layer::shape(const Rect& bounds) const {
  if (cornerRadius > 0) return Path::roundedRect(bounds, cornerRadius);
  return Path::rect(bounds);
}

// The animated value replaces the base instead of multiplying it, and of several running opacity
// animations the one added last counts.
double Layer::animatedOpacity(double base, double now) const {
  double v = base;
  for (auto& [k, a] : animations_)
    if (a->keyPath == "opacity")
      if (auto s = a->scalarAt(now)) v = *s;
  return v;
}

// Each matching animation starts again from `base`, not from the result so far, so the one added
// last decides the whole transform.
AffineTransform Layer::animatedTransform(const AffineTransform& base, double now) const {
  AffineTransform t = base;
  for (auto& [k, a] : animations_) {
    auto s = a->scalarAt(now);
    if (!s) continue;
    const std::string& p = a->keyPath;
    // The order of the product matters: rotations and scales are concatenated with the base, while
    // for translations the base is concatenated with them.
    if (p == "transform.rotation.z" || p == "transform.rotation") t = AffineTransform::rotation(*s).concat(base);
    else if (p == "transform.scale") t = AffineTransform::scale(*s, *s).concat(base);
    else if (p == "transform.scale.x") t = AffineTransform::scale(*s, 1).concat(base);
    else if (p == "transform.scale.y") t = AffineTransform::scale(1, *s).concat(base);
    else if (p == "transform.translation.x") t = base.concat(AffineTransform::translation(*s, 0));
    else if (p == "transform.translation.y") t = base.concat(AffineTransform::translation(0, *s));
  }
  return t;
}

std::optional<Point> Layer::animatedPosition(double now) const {
  std::optional<Point> result;
  for (auto& [k, a] : animations_) {
    if (a->keyPath == "position") {
      if (auto p = a->pointAt(now)) result = p;
    } else if (a->keyPath == "position.x" || a->keyPath == "position.y") {
      if (auto s = a->scalarAt(now)) {
        // Starts from the point found so far, so animations of x and y work together. With a
        // centre of (50, 80), x at 120 and then y at 10 give (120, 10). A "position" animation
        // added after them replaces both.
        Point base = result.value_or(view_ ? view_->center() : frame.center());
        if (a->keyPath == "position.x") base.x = *s;
        else base.y = *s;
        result = base;
      }
    }
  }
  return result;
}

// Animations that have not begun count as running, and so do those that hold their last value
// after the end, until they are removed.
bool Layer::hasRunningAnimations(double now) const {
  for (auto& [k, a] : animations_)
    if (!a->isFinished(now)) return true;
  return false;
}

// --- Transitions ---

std::shared_ptr<Transition> Transition::make(std::string type, double duration) {
  auto t = std::make_shared<Transition>();
  t->type = std::move(type);
  t->duration = duration;
  return t;
}

bool Transition::isDrawn() const {
  return type == "fade" || type == "push" || type == "moveIn" || type == "reveal";
}

// --- Gradient and shape layers ---

void GradientLayer::drawContent(GraphicsContext& context, const Rect& bounds) const {
  if (colors.empty()) return;
  context.save();
  context.clipToRect(bounds);
  // Maps unit coordinates to the bounds: in bounds at (10, 20) of size 100 x 40, a start point of
  // (0.5, 0) becomes (60, 20).
  Point s{bounds.x() + startPoint.x * bounds.width(), bounds.y() + startPoint.y * bounds.height()};
  Point e{bounds.x() + endPoint.x * bounds.width(), bounds.y() + endPoint.y * bounds.height()};
  context.drawLinearGradient(colors, locations, s, e);
  context.restore();
}

// The path is drawn in its own coordinates and is not scaled to the bounds. The fill comes first
// so that the stroke lies over it.
void ShapeLayer::drawContent(GraphicsContext& context, const Rect&) const {
  if (!path) return;
  if (fillColor && !fillColor->isClear()) context.fillPath(*path, *fillColor);
  if (strokeColor && lineWidth > 0 && strokeEnd > strokeStart) {
    StrokeStyle style;
    style.width = lineWidth;
    // Any other name gives the butt cap.
    style.cap = lineCap == "round" ? LineCap::Round : lineCap == "square" ? LineCap::Square : LineCap::Butt;
    style.dash = lineDashPattern;
    if (strokeStart > 0 || strokeEnd < 1) {
      // Partial strokes (progress rings): approximate the path length by flattening, then
      // show only [start, end] through a dash pattern.
      double length = 0;
      Point cur, startPt;
      Path flat = path->withoutArcs();
      for (auto& el : flat.elements()) {
        switch (el.op) {
          // The start of the subpath is remembered because Close measures the line back to it.
          case Path::Op::Move: cur = startPt = el.p[0]; break;
          case Path::Op::Line: length += std::hypot(el.p[0].x - cur.x, el.p[0].y - cur.y); cur = el.p[0]; break;
          case Path::Op::Quad:
          case Path::Op::Cubic: {
            Point end = el.op == Path::Op::Quad ? el.p[1] : el.p[2];
            Point c1 = el.p[0], c2 = el.op == Path::Op::Quad ? el.p[0] : el.p[1];
            // `prev` walks along the 16 sample points while `cur` stays at the start of the
            // segment, which the curve formula needs until the loop ends.
            Point prev = cur;
            for (int i = 1; i <= 16; ++i) {
              double t = i / 16.0, u = 1 - t;
              Point q{u * u * u * cur.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * end.x,
                      u * u * u * cur.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * end.y};
              length += std::hypot(q.x - prev.x, q.y - prev.y);
              prev = q;
            }
            cur = end;
            break;
          }
          case Path::Op::Close: length += std::hypot(startPt.x - cur.x, startPt.y - cur.y); cur = startPt; break;
          case Path::Op::ArcTo: break;  // written out above
        }
      }
      double visible = std::max(0.0, (strokeEnd - strokeStart) * length);
      // One dash covers the visible part, and a gap longer than the whole path keeps a second dash
      // from starting. For a length of 200 from 0.25 to 0.75, the dash is 100, the gap 201 and the
      // phase -50, so the stroke runs from 50 to 150. This takes the place of lineDashPattern.
      style.dash = {visible, length + 1};
      style.dashPhase = -strokeStart * length;
    }
    context.strokePath(*path, *strokeColor, style);
  }
}

Path ShapeLayer::shape(const Rect& bounds) const { return path ? *path : Layer::shape(bounds); }

// --- Layer animations ---

namespace {
double timingCurve(MediaTiming timing, double t) {
  // Finds the curve parameter whose x equals the elapsed fraction by halving the interval 30
  // times, then returns the curve's y there. This works because x only grows along these curves.
  // Ease-in-ease-out is symmetric, so 0.5 gives 0.5.
  auto bez = [](double p1x, double p1y, double p2x, double p2y, double x) {
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 30; ++i) {
      t = (lo + hi) / 2;
      double bx = 3 * (1 - t) * (1 - t) * t * p1x + 3 * (1 - t) * t * t * p2x + t * t * t;
      (bx < x ? lo : hi) = t;
    }
    return 3 * (1 - t) * (1 - t) * t * p1y + 3 * (1 - t) * t * t * p2y + t * t * t;
  };
  switch (timing) {
    case MediaTiming::Linear: return t;
    case MediaTiming::EaseIn: return bez(0.42, 0, 1, 1, t);
    case MediaTiming::EaseOut: return bez(0, 0, 0.58, 1, t);
    case MediaTiming::EaseInEaseOut: return bez(0.42, 0, 0.58, 1, t);
    case MediaTiming::Default: return bez(0.25, 0.1, 0.25, 1, t);
  }
  return t;
}
}  // namespace

double LayerAnimation::progressAt(double now, bool* active) const {
  *active = false;
  // An animation without a duration is never active, so it supplies no value at any time.
  if (duration <= 0 || now < beginTime) return 0;
  double cycle = autoreverses ? 2 * duration : duration;
  // The infinite total makes the end test below false at every moment.
  double total = std::isinf(repeatCount) ? HUGE_VAL : cycle * std::max(repeatCount, 1.0);
  double elapsed = now - beginTime;
  if (elapsed >= total) {
    // The 1 is not used as a value: scalarAt and pointAt return nothing while `active` is false.
    if (!fillForwards || removedOnCompletion) return 1;
    *active = true;
    // An autoreversing animation ends where it began, so that is the value it holds.
    return autoreverses ? 0 : 1;
  }
  *active = true;
  double inCycle = std::fmod(elapsed, cycle);
  double t = inCycle / duration;
  // The second half of an autoreversing cycle runs backwards. With a duration of 2 and 3 seconds
  // elapsed, t is 1.5 and becomes 0.5. The timing curve is applied after this, so the way back
  // retraces the way out.
  if (t > 1) t = 2 - t;
  return timingCurve(timing, t);
}

bool LayerAnimation::isFinished(double now) const {
  if (now < beginTime) return false;
  if (std::isinf(repeatCount)) return false;
  double cycle = autoreverses ? 2 * duration : duration;
  // An animation that holds its last value is never finished, in step with progressAt, which keeps
  // it active after the end.
  return now - beginTime >= cycle * std::max(repeatCount, 1.0) && (removedOnCompletion || !fillForwards);
}

std::optional<double> LayerAnimation::scalarAt(double now) const {
  bool active;
  double p = progressAt(now, &active);
  if (!active) return std::nullopt;
  return interpolate(p);
}

std::optional<Point> LayerAnimation::pointAt(double now) const {
  bool active;
  double p = progressAt(now, &active);
  if (!active) return std::nullopt;
  return interpolatePoint(p);
}

std::shared_ptr<BasicAnimation> BasicAnimation::make(std::string keyPath, double from, double to, double duration) {
  auto a = std::make_shared<BasicAnimation>();
  a->keyPath = std::move(keyPath);
  a->fromValue = from;
  a->toValue = to;
  a->duration = duration;
  return a;
}

double BasicAnimation::interpolate(double p) const { return fromValue + (toValue - fromValue) * p; }

Point BasicAnimation::interpolatePoint(double p) const {
  return {fromPoint.x + (toPoint.x - fromPoint.x) * p, fromPoint.y + (toPoint.y - fromPoint.y) * p};
}

namespace {
template <class T, class Lerp>
T keyframeAt(const std::vector<T>& values, const std::vector<double>& keyTimes, double p, Lerp lerp) {
  // Without values the result is zero, or the point (0, 0).
  if (values.empty()) return T{};
  if (values.size() == 1) return values[0];
  size_t n = values.size();
  // Key times count only if there is one for each value; otherwise the values are spread evenly,
  // three of them at 0, 0.5 and 1.
  auto timeOf = [&](size_t i) { return keyTimes.size() == n ? keyTimes[i] : double(i) / double(n - 1); };
  if (p <= timeOf(0)) return values[0];
  for (size_t i = 1; i < n; ++i) {
    double t0 = timeOf(i - 1), t1 = timeOf(i);
    // Values 0, 10 and 30 without key times give 20 at p = 0.75, halfway through the second span.
    // Two equal key times make a jump: the earlier value holds at that time, and the later one
    // starts the next span.
    if (p <= t1) return lerp(values[i - 1], values[i], t1 > t0 ? (p - t0) / (t1 - t0) : 1.0);
  }
  // Reached when the last key time is below p: the last value then holds to the end.
  return values.back();
}
}  // namespace

double KeyframeAnimation::interpolate(double p) const {
  return keyframeAt(values, keyTimes, p, [](double a, double b, double t) { return a + (b - a) * t; });
}

Point KeyframeAnimation::interpolatePoint(double p) const {
  return keyframeAt(points, keyTimes, p,
                    [](Point a, Point b, double t) { return Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; });
}

}  // namespace kit
