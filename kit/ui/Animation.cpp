#include "kit/ui/Animation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/Dispatch.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/UpdateCycle.h"

namespace kit {

namespace {

using AnimValue = std::variant<Point, Rect, AffineTransform, double, std::optional<Color>>;

struct AnimationGroup {
  std::function<void(bool)> completion;
  int pending = 0;
  bool finished = true;
};

struct PropertyAnimation {
  bool active = false;
  AnimValue from;
  AnimValue to;
  double start = 0;  // clock time when it starts moving (after the delay)
  double duration = 0;
  unsigned options = 0;
  bool spring = false;
  double damping = 1;
  double velocity = 0;
  // Weak: the group (and the completion block it holds, which often captures the animated
  // views' owners) lives in the registry below, so a view never keeps itself alive through its
  // own animation.
  std::weak_ptr<AnimationGroup> group;

  double end() const {
    if (options & AnimationOption::Repeat) return std::numeric_limits<double>::infinity();
    return start + duration * ((options & AnimationOption::Autoreverse) ? 2 : 1);
  }
};

constexpr int kPropertyCount = 5;

struct Capture {
  double duration = 0;
  double delay = 0;
  unsigned options = 0;
  bool spring = false;
  double damping = 1;
  double velocity = 0;
  struct Change {
    Weak<View> view;
    AnimatedProperty property;
    AnimValue from;
  };
  std::vector<Change> changes;
};

std::vector<Capture*> gCaptures;
int gDisabled = 0;
bool gEnabled = true;
std::vector<Weak<View>> gAnimating;
std::shared_ptr<Timer> gTimer;

double cubicBezier(double p1x, double p1y, double p2x, double p2y, double x) {
  // Solve bx(t) = x by Newton steps, then return by(t).
  auto bx = [&](double t) { return 3 * (1 - t) * (1 - t) * t * p1x + 3 * (1 - t) * t * t * p2x + t * t * t; };
  auto by = [&](double t) { return 3 * (1 - t) * (1 - t) * t * p1y + 3 * (1 - t) * t * t * p2y + t * t * t; };
  auto dbx = [&](double t) {
    return 3 * (1 - t) * (1 - t) * p1x + 6 * (1 - t) * t * (p2x - p1x) + 3 * t * t * (1 - p2x);
  };
  double t = x;
  for (int i = 0; i < 8; ++i) {
    double err = bx(t) - x;
    if (std::fabs(err) < 1e-7) break;
    double d = dbx(t);
    if (std::fabs(d) < 1e-9) break;
    t = std::clamp(t - err / d, 0.0, 1.0);
  }
  // Fall back to bisection when Newton did not converge.
  if (std::fabs(bx(t) - x) > 1e-5) {
    double lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
      t = (lo + hi) / 2;
      (bx(t) < x ? lo : hi) = t;
    }
  }
  return by(t);
}

struct Decomposed {
  double tx, ty, sx, sy, angle;
};

Decomposed decompose(const AffineTransform& m) {
  double sx = std::hypot(m.a, m.b);
  double angle = std::atan2(m.b, m.a);
  double det = m.a * m.d - m.b * m.c;
  double sy = sx != 0 ? det / sx : std::hypot(m.c, m.d);
  return {m.tx, m.ty, sx, sy, angle};
}

AffineTransform compose(const Decomposed& d) {
  return AffineTransform::scale(d.sx, d.sy).concat(AffineTransform::rotation(d.angle)).concat(
      AffineTransform::translation(d.tx, d.ty));
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

AnimValue interpolate(const AnimValue& from, const AnimValue& to, double t) {
  if (from.index() != to.index()) return to;
  if (auto* p = std::get_if<Point>(&from)) {
    auto& q = std::get<Point>(to);
    return Point{lerp(p->x, q.x, t), lerp(p->y, q.y, t)};
  }
  if (auto* r = std::get_if<Rect>(&from)) {
    auto& s = std::get<Rect>(to);
    return Rect{lerp(r->x(), s.x(), t), lerp(r->y(), s.y(), t), lerp(r->width(), s.width(), t),
                lerp(r->height(), s.height(), t)};
  }
  if (auto* m = std::get_if<AffineTransform>(&from)) {
    Decomposed a = decompose(*m), b = decompose(std::get<AffineTransform>(to));
    double da = b.angle - a.angle;
    while (da > M_PI) da -= 2 * M_PI;
    while (da < -M_PI) da += 2 * M_PI;
    return compose({lerp(a.tx, b.tx, t), lerp(a.ty, b.ty, t), lerp(a.sx, b.sx, t), lerp(a.sy, b.sy, t),
                    a.angle + da * t});
  }
  if (auto* d = std::get_if<double>(&from)) return lerp(*d, std::get<double>(to), t);
  auto& c0 = std::get<std::optional<Color>>(from);
  auto& c1 = std::get<std::optional<Color>>(to);
  if ((c0 && c0->pattern) || (c1 && c1->pattern)) return t < 1 ? from : to;
  Color a = c0.value_or(c1 ? c1->withAlpha(0) : Color::clear());
  Color b = c1.value_or(a.withAlpha(0));
  if (!c0 && !c1) return to;
  // A spring that overshoots would push the channels past their range.
  Color c = a.mix(b, t);
  for (double* ch : {&c.r, &c.g, &c.b, &c.a}) *ch = std::clamp(*ch, 0.0, 1.0);
  return std::optional<Color>(c);
}

AnimValue modelValue(const View* v, AnimatedProperty p) {
  switch (p) {
    case AnimatedProperty::Center: return v->center();
    case AnimatedProperty::Bounds: return v->bounds();
    case AnimatedProperty::Transform: return v->transform();
    case AnimatedProperty::Alpha: return v->alpha();
    case AnimatedProperty::BackgroundColor: return v->backgroundColor();
  }
  return 0.0;
}

}  // namespace

// What an animating view showed when it was last marked for drawing: its animated properties
// as presented then.
using Shown = std::array<AnimValue, kPropertyCount>;

struct View::AnimationState {
  PropertyAnimation props[kPropertyCount];
  // Where the view was drawn at the last take of the display dirt while it animated.
  std::optional<Rect> lastExtent;
  // What it showed then.
  std::optional<Shown> lastShown;
};

namespace {

PropertyAnimation* running(const View* v, AnimatedProperty p) {
  auto* state = Animator::stateOf(v);
  if (!state) return nullptr;
  auto& a = state->props[int(p)];
  return a.active ? &a : nullptr;
}

double progressOf(const PropertyAnimation& a, double now) {
  if (now <= a.start || a.duration <= 0) return now <= a.start && a.duration > 0 ? 0.0 : 1.0;
  double t = (now - a.start) / a.duration;
  if (a.options & AnimationOption::Repeat) {
    if (a.options & AnimationOption::Autoreverse) {
      double cycle = std::fmod(t, 2.0);
      t = cycle <= 1 ? cycle : 2 - cycle;
    } else {
      t = std::fmod(t, 1.0);
    }
  } else if (a.options & AnimationOption::Autoreverse) {
    t = std::min(t, 2.0);
    t = t <= 1 ? t : 2 - t;
  } else {
    t = std::min(t, 1.0);
  }
  return a.spring ? Animator::spring(a.damping, a.velocity, t) : Animator::ease(a.options, t);
}

AnimValue presentation(const View* v, AnimatedProperty p) {
  PropertyAnimation* a = running(v, p);
  if (!a) return modelValue(v, p);
  double now = clock().now();
  if (now >= a->end()) {
    // Autoreversed animations end at their start value on screen for the last instant only;
    // the model value is what stays.
    return modelValue(v, p);
  }
  return interpolate(a->from, a->to, progressOf(*a, now));
}

Shown shownBy(const View* v) {
  Shown shown;
  for (int i = 0; i < kPropertyCount; ++i) shown[i] = presentation(v, AnimatedProperty(i));
  return shown;
}

// Groups whose animations are still running, with their completion blocks.
std::vector<std::shared_ptr<AnimationGroup>> gGroups;

void finishGroupMember(const std::weak_ptr<AnimationGroup>& weak, bool finished) {
  auto group = weak.lock();
  if (!group) return;
  if (!finished) group->finished = false;
  if (--group->pending > 0) return;
  std::erase(gGroups, group);
  if (group->completion) {
    auto completion = std::move(group->completion);
    bool ok = group->finished;
    dispatchMain([completion, ok] { completion(ok); });
  }
}

void scheduleTimer() {
  double next = std::numeric_limits<double>::infinity();
  for (auto& w : gAnimating) {
    View* v = w.get();
    if (!v || !v->isAnimating()) continue;
    for (int i = 0; i < kPropertyCount; ++i)
      if (auto* a = running(v, AnimatedProperty(i))) next = std::min(next, a->end());
  }
  if (gTimer) gTimer->invalidate();
  gTimer.reset();
  if (next == std::numeric_limits<double>::infinity()) return;
  gTimer = Timer::create(next, 0, false, [](Timer&) { Animator::tick(); });
  RunLoop::main().addTimer(gTimer, RunLoopMode::Common);
}

}  // namespace

View::AnimationState* Animator::stateOf(const View* view) { return view->animationState(); }

View::AnimationState& Animator::ensureStateOf(View* view) { return view->ensureAnimationState(); }

double Animator::ease(unsigned options, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch ((options >> 16) & 0xF) {
    case 0: return cubicBezier(0.42, 0, 0.58, 1, t);  // ease in-out
    case 1: return cubicBezier(0.42, 0, 1, 1, t);     // ease in
    case 2: return cubicBezier(0, 0, 0.58, 1, t);     // ease out
    case 3: return t;                                 // linear
    default: return cubicBezier(0.25, 0.1, 0.25, 1, t);  // other curve numbers (keyboard): the smooth default
  }
}

double Animator::spring(double dampingRatio, double initialVelocity, double t) {
  t = std::clamp(t, 0.0, 1.0);
  if (t >= 1) return 1;
  double zeta = std::clamp(dampingRatio, 0.05, 1.0);
  // Settle (to 0.1%) at the end of the duration.
  double omega = std::log(1000.0) / zeta;
  double v0 = -initialVelocity;
  if (zeta < 1) {
    double wd = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * t) *
                   (std::cos(wd * t) + ((zeta * omega + v0) / wd) * std::sin(wd * t));
  }
  return 1 - std::exp(-omega * t) * (1 + (omega + v0) * t);
}

void Animator::willChange(View* view, AnimatedProperty property) {
  if (gCaptures.empty() || gCaptures.back()->duration <= 0 || gDisabled > 0 || !gEnabled) {
    // A change without animation (a zero-length one included) stops a running one on that
    // property.
    if (PropertyAnimation* a = running(view, property)) {
      a->active = false;
      finishGroupMember(a->group, false);
      a->group.reset();
    }
    return;
  }
  Capture* cap = gCaptures.back();
  for (auto& c : cap->changes)
    if (c.view.get() == view && c.property == property) return;
  cap->changes.push_back({Weak<View>(view), property, presentation(view, property)});
}

void Animator::markAnimatingDirty() {
  for (auto& w : gAnimating) {
    View* v = w.get();
    if (!v || !v->isAnimating() || !v->window()) continue;
    auto& state = *v->animationState();
    Rect now = v->screenExtent();
    // Where it shows exactly what it did when last drawn, it is not drawn again (a change of a
    // fraction of a point still changes the blended edges; the wait before an animation starts,
    // and a spring come to rest before its end, change nothing). What moves it besides its own
    // animations, its superviews, marks what they move.
    Shown shown = shownBy(v);
    if (state.lastExtent && *state.lastExtent == now && state.lastShown == shown) continue;
    if (state.lastExtent) markDisplayDirty(*state.lastExtent);
    markDisplayDirty(now);
    state.lastExtent = now;
    state.lastShown = std::move(shown);
  }
}

void Animator::forget(View* view) {
  if (!view->animationState()) return;
  for (auto& a : view->animationState()->props) {
    if (!a.active) continue;
    a.active = false;
    finishGroupMember(a.group, false);
    a.group.reset();
  }
}

void Animator::tick() {
  double now = clock().now();
  std::vector<std::weak_ptr<AnimationGroup>> done;
  for (auto& w : gAnimating) {
    View* v = w.get();
    if (!v || !v->animationState()) continue;
    for (auto& a : v->animationState()->props) {
      // With the run loop's tolerance: its timer fires when the end is due within it, and an
      // animation left running would reschedule that timer for the same instant forever.
      if (a.active && now + 1e-9 >= a.end()) {
        a.active = false;
        done.push_back(std::move(a.group));
      }
    }
  }
  // A finished view is drawn once more where it ends, and no longer where it was last drawn.
  for (auto& w : gAnimating) {
    View* v = w.get();
    if (!v || v->isAnimating()) continue;
    if (auto* state = v->animationState(); state && state->lastExtent) {
      markDisplayDirty(*state->lastExtent);
      state->lastExtent.reset();
      state->lastShown.reset();
    }
    v->markExtentDirty();
  }
  std::erase_if(gAnimating, [](const Weak<View>& w) { return !w.get() || !w.get()->isAnimating(); });
  for (auto& g : done) finishGroupMember(g, true);
  scheduleTimer();
}

void Animator::reset() {
  for (auto& w : gAnimating)
    if (View* v = w.get(); v && v->animationState())
      for (auto& a : v->animationState()->props) {
        a.active = false;
        a.group.reset();
      }
  gAnimating.clear();
  gGroups.clear();
  if (gTimer) gTimer->invalidate();
  gTimer.reset();
  gCaptures.clear();
  gDisabled = 0;
  gEnabled = true;
}

bool Animator::hasRunningAnimations() {
  for (auto& w : gAnimating)
    if (View* v = w.get(); v && v->isAnimating()) return true;
  return false;
}

bool Animator::hasAnimationsOnScreen() {
  for (auto& w : gAnimating)
    if (View* v = w.get(); v && v->isAnimating() && v->isOnScreen()) return true;
  return false;
}

// --- View's animation API ---

static void runAnimation(double duration, double delay, unsigned options, bool spring, double damping,
                         double velocity, const std::function<void()>& animations,
                         std::function<void(bool)> completion) {
  Capture cap{duration, delay, options, spring, damping, velocity, {}};
  gCaptures.push_back(&cap);
  if (animations) animations();
  gCaptures.pop_back();

  auto group = std::make_shared<AnimationGroup>();
  group->completion = std::move(completion);
  group->pending = 1;  // held until every property is registered
  gGroups.push_back(group);
  double now = clock().now();
  bool animate = duration > 0 && gEnabled && gDisabled == 0;
  for (auto& change : cap.changes) {
    View* v = change.view.get();
    if (!v) continue;
    AnimValue to = modelValue(v, change.property);
    if (!animate || to == change.from) continue;
    PropertyAnimation& a = Animator::ensureStateOf(v).props[int(change.property)];
    if (a.active) finishGroupMember(a.group, false);  // replaced: starts from what is on screen
    a.active = true;
    a.from = change.from;
    a.to = to;
    a.start = now + std::max(0.0, delay);
    a.duration = duration;
    a.options = options;
    a.spring = spring;
    a.damping = damping;
    a.velocity = velocity;
    a.group = group;
    ++group->pending;
    bool listed = false;
    for (auto& w : gAnimating) listed |= w.get() == v;
    if (!listed) gAnimating.emplace_back(v);
  }
  finishGroupMember(group, true);
  scheduleTimer();
}

void View::animate(double duration, std::function<void()> animations, std::function<void(bool)> completion) {
  runAnimation(duration, 0, AnimationOption::CurveEaseInOut, false, 1, 0, animations, std::move(completion));
}

void View::animate(double duration, double delay, unsigned options, std::function<void()> animations,
                   std::function<void(bool)> completion) {
  runAnimation(duration, delay, options, false, 1, 0, animations, std::move(completion));
}

void View::animateWithSpring(double duration, double delay, double dampingRatio, double initialVelocity,
                             unsigned options, std::function<void()> animations,
                             std::function<void(bool)> completion) {
  runAnimation(duration, delay, options, true, dampingRatio, initialVelocity, animations, std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
  ++gDisabled;
  changes();
  --gDisabled;
}

bool View::areAnimationsEnabled() { return gEnabled; }
void View::setAnimationsEnabled(bool enabled) { gEnabled = enabled; }

Point View::presentationCenter() const { return std::get<Point>(presentation(this, AnimatedProperty::Center)); }
Rect View::presentationBounds() const { return std::get<Rect>(presentation(this, AnimatedProperty::Bounds)); }
AffineTransform View::presentationTransform() const {
  return std::get<AffineTransform>(presentation(this, AnimatedProperty::Transform));
}
double View::presentationAlpha() const { return std::get<double>(presentation(this, AnimatedProperty::Alpha)); }
std::optional<Color> View::presentationBackgroundColor() const {
  return std::get<std::optional<Color>>(presentation(this, AnimatedProperty::BackgroundColor));
}

void View::AnimationStateDeleter::operator()(AnimationState* state) const { delete state; }

View::AnimationState& View::ensureAnimationState() {
  if (!anim_) anim_.reset(new AnimationState());
  return *anim_;
}

bool View::isAnimating() const {
  if (!anim_) return false;
  for (auto& a : anim_->props)
    if (a.active) return true;
  return false;
}

// --- Update cycle flags ---

namespace {
bool gLayoutDirty = true;
DisplayDirt gDisplayDirt{true, {}};
constexpr size_t kMaxDirtyRects = 24;
}  // namespace

void DisplayDirt::add(const Rect& rect) {
  if (everything || rect.isEmpty()) return;
  for (const Rect& r : rects)
    if (r.intersection(rect) == rect) return;  // already covered
  std::erase_if(rects, [&](const Rect& r) { return rect.intersection(r) == r; });
  rects.push_back(rect);
  if (rects.size() > kMaxDirtyRects) {
    Rect all;
    for (const Rect& r : rects) all = all.united(r);
    rects.assign(1, all);
  }
}

void DisplayDirt::add(const DisplayDirt& other) {
  offscreen = offscreen || other.offscreen;
  if (other.everything) {
    everything = true;
    rects.clear();
    return;
  }
  for (const Rect& r : other.rects) add(r);
}

void markLayoutDirty() { gLayoutDirty = true; }
bool takeLayoutDirty() { return std::exchange(gLayoutDirty, false); }

void markDisplayDirty() {
  gDisplayDirt.everything = true;
  gDisplayDirt.rects.clear();
}

void markDisplayDirty(const Rect& screenRect) { gDisplayDirt.add(screenRect); }
void markOffscreenDirty() { gDisplayDirt.offscreen = true; }

DisplayDirt takeDisplayDirt() {
  Animator::markAnimatingDirty();
  Layer::markAnimatingDirty();
  return std::exchange(gDisplayDirt, DisplayDirt{});
}

bool takeDisplayDirty() {
  bool animating = Animator::hasRunningAnimations() || Layer::anyLayerAnimating();
  DisplayDirt dirt = takeDisplayDirt();
  return !dirt.isEmpty() || dirt.offscreen || animating;
}

}  // namespace kit
