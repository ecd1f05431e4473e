/*
 * Turns window touches into gestures. GestureArena gathers the recognisers for a new touch from
 * the hit view upward, hands them each event's touches by phase and decides who may start; the
 * recogniser classes measure distance, time and finger count and ask for a state through setState.
 * The arena then refuses the request, parks it until other recognisers fail, or begins it, failing
 * rivals and cancelling the touches in the view. Once a finished recogniser has no touches left,
 * cleanup takes it out of the arena and resets it to Possible. collect has to come before deliver,
 * which reaches only recognisers in the active list.
 */
#include "kit/ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/GestureArena.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {
// Null while the recogniser has no view or its view is in no window; setState then applies states
// without arbitration.
GestureArena* arenaOf(const GestureRecognizer* r) {
  View* v = r->view();
  Window* w = v ? v->window() : nullptr;
  return w ? &w->gestureArena() : nullptr;
}

Point centroid(const std::vector<Point>& points) {
  // No points give the origin, which also avoids a division by zero below.
  if (points.empty()) return {};
  Point c;
  for (auto& p : points) c = c + p;
  return {c.x / points.size(), c.y / points.size()};
}

// Fires once on the main run loop. The caller keeps the returned timer so that it can invalidate
// it.
std::shared_ptr<Timer> startTimer(double delay, std::function<void()> fn) {
  auto t = Timer::create(clock().now() + delay, 0, false, [fn = std::move(fn)](Timer&) { fn(); });
  RunLoop::main().addTimer(t, RunLoopMode::Common);
  return t;
}
}  // namespace

// --- GestureArena ---

std::vector<std::shared_ptr<GestureRecognizer>> GestureArena::collect(View* hitView, Touch* touch) {
  std::vector<std::shared_ptr<GestureRecognizer>> result;
  for (View* v = hitView; v; v = v->superview()) {
    // The mouse wheel's drag only scrolls: it goes to the scroll views' own pans, never to a
    // tap, a press, a swipe or any other recogniser.
    const GestureRecognizer* scrollPan = nullptr;
    if (touch && touch->isWheel()) {
      auto* scroll = dynamic_cast<ScrollView*>(v);
      // Other views are passed over but the walk goes on, so nested scroll views each add their
      // own pan.
      if (!scroll) continue;
      scrollPan = scroll->panGestureRecognizer();
    }
    for (auto& r : v->gestureRecognizers()) {
      if (!r->isEnabled()) continue;
      if (touch && touch->isWheel() && r.get() != scrollPan) continue;
      if (auto* d = r->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(r.get(), touch)) continue;
      result.push_back(r);
      // A second finger may reach a recogniser that is already active; it keeps a single entry.
      if (std::find(active_.begin(), active_.end(), r) == active_.end()) active_.push_back(r);
    }
  }
  return result;
}

bool GestureArena::isActive(const GestureRecognizer* r) const {
  return std::any_of(active_.begin(), active_.end(), [&](auto& a) { return a.get() == r; });
}

void GestureArena::remove(GestureRecognizer* r) {
  // pending_ holds raw pointers, so an entry must not outlive the recogniser's place in active_,
  // which owns it.
  pending_.erase(r);
  std::erase_if(active_, [&](auto& a) { return a.get() == r; });
}

void GestureArena::deliver(Event& event) {
  auto recognizers = active_;  // state changes may reset or remove entries
  for (auto& r : recognizers) {
    std::vector<Touch*> began, moved, ended, cancelled;
    for (Touch* t : event.allTouches()) {
      auto& list = t->gestureRecognizers();
      // The touch's own list decides: a recogniser that is active because of another finger does
      // not get this one.
      if (std::find(list.begin(), list.end(), r) == list.end()) continue;
      switch (t->phase()) {
        case TouchPhase::Began: began.push_back(t); break;
        case TouchPhase::Moved: moved.push_back(t); break;
        case TouchPhase::Ended: ended.push_back(t); break;
        case TouchPhase::Cancelled: cancelled.push_back(t); break;
        case TouchPhase::Stationary: break;
      }
    }
    // A reference, so touches dropped by a handler, through ignoreTouch or by disabling the
    // recogniser, are gone for the steps below.
    auto& tracked = r->touches_;
    // New touches are tracked before touchesBegan runs, so the handler's finger count includes
    // them: the second finger of a two-finger tap sees 2.
    if (!began.empty()) {
      for (Touch* t : began)
        if (std::find(tracked.begin(), tracked.end(), t) == tracked.end()) tracked.push_back(t);
    }
    auto remember = [&] {
      std::vector<Point> pts;
      for (Touch* t : tracked) pts.push_back(t->windowLocation());
      // With no touches left the last locations stay, so locationInView and locationOfTouch still
      // answer after the lift.
      if (!pts.empty()) {
        r->lastLocations_ = pts;
        r->lastCentroid_ = centroid(pts);
      }
    };
    remember();
    if (!began.empty()) r->touchesBegan(began, &event);
    remember();
    if (!moved.empty()) r->touchesMoved(moved, &event);
    remember();
    if (!ended.empty()) r->touchesEnded(ended, &event);
    if (!cancelled.empty()) r->touchesCancelled(cancelled, &event);
    // Lifted touches leave only after the handlers, which is why a touchesEnded can compare the
    // tracked count with the number of ended touches to learn whether other fingers are still
    // down.
    for (Touch* t : ended) std::erase(tracked, t);
    for (Touch* t : cancelled) std::erase(tracked, t);
  }
  cleanup();
}

void GestureArena::cleanup() {
  auto recognizers = active_;
  for (auto& r : recognizers) {
    // A recogniser that failed with a finger still down stays failed until the finger lifts, so it
    // cannot start again in the middle of a touch.
    if (!r->touches_.empty() || pending_.count(r.get())) continue;
    GestureState s = r->state();
    // One that is still Possible stays active without touches: a double tap between its two taps
    // needs that.
    if (s == GestureState::Ended || s == GestureState::Cancelled || s == GestureState::Failed) {
      remove(r.get());
      r->reset();
    }
  }
}

bool GestureArena::simultaneous(GestureRecognizer* a, GestureRecognizer* b) const {
  // One delegate's consent is enough; each is asked with its own recogniser first.
  if (auto* d = a->delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneously(a, b)) return true;
  if (auto* d = b->delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneously(b, a)) return true;
  return false;
}

bool GestureArena::needsFailureOf(GestureRecognizer* r, GestureRecognizer* other) const {
  // The requirement can come from four places: the explicit list, the recogniser itself, its
  // delegate, or the other's delegate. An expired entry locks to null and matches no live
  // recogniser.
  for (auto& w : r->requiredToFail_)
    if (w.lock().get() == other) return true;
  if (r->shouldRequireFailureOf(other)) return true;
  if (auto* d = r->delegate(); d && d->gestureRecognizerShouldRequireFailureOf(r, other)) return true;
  if (auto* d = other->delegate(); d && d->gestureRecognizerShouldBeRequiredToFailBy(other, r)) return true;
  return false;
}

bool GestureArena::allowedToBegin(GestureRecognizer* r) {
  if (auto* d = r->delegate(); d && !d->gestureRecognizerShouldBegin(r)) return false;
  // The touched view and the views up to the recogniser's own may refuse (controls keep their
  // taps from the recognisers of their ancestors).
  for (Touch* t : r->touches_) {
    // The recogniser's own view is asked too before the walk stops.
    for (View* v = t->view(); v; v = v->superview()) {
      if (!v->gestureRecognizerShouldBegin(r)) return false;
      if (v == r->view()) break;
    }
  }
  // A parked recogniser may get its turn after its fingers have lifted, such as a single tap that
  // waited for a double tap; then only its own view is asked.
  if (r->touches_.empty() && r->view() && !r->view()->gestureRecognizerShouldBegin(r)) return false;
  for (auto& x : active_) {
    if (x.get() == r) continue;
    GestureState s = x->state();
    // A gesture that has ended still blocks others while its fingers are down, so one touch does
    // not give a second gesture right after the first.
    bool won = s == GestureState::Began || s == GestureState::Changed ||
               (s == GestureState::Ended && !x->touches_.empty());
    if (won && !simultaneous(r, x.get()) && x->canPrevent(r) && r->canBePreventedBy(x.get())) return false;
  }
  return true;
}

bool GestureArena::waitsForFailure(GestureRecognizer* r) {
  for (auto& x : active_) {
    if (x.get() == r) continue;
    // A parked recogniser is still Possible, so it holds back those that wait for it: with three
    // taps before two before one, each waits for the next longer. Recognisers outside active_ are
    // not waited for.
    bool undecided = x->state() == GestureState::Possible;
    if (undecided && needsFailureOf(r, x.get())) return true;
  }
  return false;
}

void GestureArena::requestState(GestureRecognizer* r, GestureState state) {
  GestureState current = r->state();
  bool starting = current == GestureState::Possible &&
                  (state == GestureState::Began || state == GestureState::Ended);
  if (starting) {
    // Permission comes before waiting, so a refused recogniser fails at once and releases those
    // that wait for it. failed() asks again when a parked one gets its turn.
    if (!allowedToBegin(r)) {
      pending_.erase(r);
      r->applyState(GestureState::Failed);
      failed(r);
      return;
    }
    if (waitsForFailure(r)) {
      // The state stays Possible and no action is sent; only the wished state is kept. A single
      // tap that requires a double tap to fail waits here until the double tap's timer runs out.
      pending_[r] = state;
      return;
    }
    pending_.erase(r);
    begin(r, state);
    return;
  }
  // Only an undecided gesture can fail. Once it has begun, the request is ignored and it has to
  // end or be cancelled.
  if (state == GestureState::Failed) {
    pending_.erase(r);
    if (current == GestureState::Possible) {
      r->applyState(GestureState::Failed);
      failed(r);
    }
    return;
  }
  if (current == GestureState::Possible) {
    // Changed or Cancelled before beginning: a pending start is dropped.
    if (state == GestureState::Cancelled) {
      pending_.erase(r);
      r->applyState(GestureState::Failed);
      failed(r);
    }
    return;
  }
  // Final states hold until reset, so late moves or lifts cause no further actions.
  if (current == GestureState::Ended || current == GestureState::Cancelled || current == GestureState::Failed) return;
  r->applyState(state);
  r->sendActions();
}

void GestureArena::begin(GestureRecognizer* r, GestureState state) {
  // The actions and view callbacks below may release the last other reference.
  auto keep = r->shared_from_this();
  // Set before any callback, so arbitration started from one of them already counts this
  // recogniser as begun.
  r->applyState(state);
  // Prevent the others that were still deciding.
  auto others = active_;
  for (auto& x : others) {
    if (x.get() == r || x->state() != GestureState::Possible) continue;
    if (simultaneous(r, x.get()) || !r->canPrevent(x.get()) || !x->canBePreventedBy(r)) continue;
    // Its parked start has to go as well, or failed() could still begin it later.
    pending_.erase(x.get());
    x->applyState(GestureState::Failed);
  }
  // The view loses touches that the recogniser took.
  if (r->cancelsTouchesInView()) {
    for (Touch* t : r->touches_) {
      // Clearing the flag before the call gives the view one cancel per touch, even when a second,
      // simultaneous recogniser begins on it.
      if (!t->deliveredToView_) continue;
      t->deliveredToView_ = false;
      if (View* v = t->view()) {
        TouchSet set{t};
        // The view sees a cancelled touch during the call. The real phase returns afterwards
        // because deliver still sorts this touch by phase for the remaining recognisers.
        TouchPhase saved = t->phase_;
        t->phase_ = TouchPhase::Cancelled;
        v->touchesCancelled(set, nullptr);
        t->phase_ = saved;
      }
    }
  }
  // Sent after the rivals have failed and the view has lost its touches, so the handlers find the
  // arbitration settled.
  r->sendActions();
  // Recognisers waiting for this one to fail will not get their turn.
  for (auto it = pending_.begin(); it != pending_.end();) {
    GestureRecognizer* p = it->first;
    // This one succeeded, so the failure that the parked recogniser waited for will not come.
    if (needsFailureOf(p, r)) {
      it = pending_.erase(it);
      p->applyState(GestureState::Failed);
    } else {
      ++it;
    }
  }
  cleanup();
}

void GestureArena::failed(GestureRecognizer* r) {
  (void)r;
  // Any recogniser that was waiting may now go ahead.
  bool progressed = true;
  while (progressed) {
    progressed = false;
    // One entry is handled per pass and the search starts over, because begin and its actions may
    // change pending_ and make the iterator invalid.
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      GestureRecognizer* p = it->first;
      if (waitsForFailure(p)) continue;
      GestureState wanted = it->second;
      pending_.erase(it);
      // Asked anew because another recogniser may have won during the wait.
      if (allowedToBegin(p)) begin(p, wanted);
      else p->applyState(GestureState::Failed);
      progressed = true;
      break;
    }
  }
  cleanup();
}

// --- GestureRecognizer ---

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(Action action, const Object* target) {
  // hasTarget is needed because an action without a target and one whose target is gone both have
  // an expired token; only the second is to be skipped.
  targets_.push_back(Target{std::move(action), target, target ? target->lifeToken() : std::weak_ptr<void>{},
                            target != nullptr});
}

void GestureRecognizer::removeTarget(const Object* target) {
  // A null target removes every action, including those added without a target.
  std::erase_if(targets_, [&](const Target& t) { return !target || (t.hasTarget && t.target == target); });
}

void GestureRecognizer::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled) {
    // A running gesture tells its targets that it was cancelled, while the state still says so.
    // One that is undecided goes back to Possible silently.
    if (state_ == GestureState::Began || state_ == GestureState::Changed) {
      applyState(GestureState::Cancelled);
      sendActions();
    }
    if (auto* arena = arenaOf(this)) arena->remove(this);
    touches_.clear();
    reset();
  }
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
  // Kept weakly: the requirement ends with the other recogniser, and two that name each other do
  // not keep both alive.
  if (other && other.get() != this) requiredToFail_.push_back(other);
}

Point GestureRecognizer::locationInView(const View* view) const {
  // Used once the fingers are up, as when an action is sent after a wait.
  Point w = lastCentroid_;
  if (!touches_.empty()) {
    std::vector<Point> pts;
    for (Touch* t : touches_) pts.push_back(t->windowLocation());
    w = centroid(pts);
  }
  return view ? view->convertPointFrom(w, nullptr) : w;
}

Point GestureRecognizer::locationOfTouch(int index, const View* view) const {
  Point w;
  // Live touches come first, then the remembered locations; an index beyond both gives the
  // window's origin, converted to the view.
  if (index >= 0 && index < int(touches_.size())) w = touches_[size_t(index)]->windowLocation();
  else if (index >= 0 && index < int(lastLocations_.size())) w = lastLocations_[size_t(index)];
  return view ? view->convertPointFrom(w, nullptr) : w;
}

void GestureRecognizer::touchesBegan(const std::vector<Touch*>&, Event*) {}
void GestureRecognizer::touchesMoved(const std::vector<Touch*>&, Event*) {}
void GestureRecognizer::touchesEnded(const std::vector<Touch*>&, Event*) {}
void GestureRecognizer::touchesCancelled(const std::vector<Touch*>&, Event*) {
  // A begun gesture reports its cancellation; an undecided one fails without an action.
  if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
  else if (state_ == GestureState::Possible) setState(GestureState::Failed);
}

// Written directly, because the arena would refuse to leave a final state.
void GestureRecognizer::reset() { state_ = GestureState::Possible; }

void GestureRecognizer::setState(GestureState state) {
  if (auto* arena = arenaOf(this); arena && arena->isActive(this)) {
    arena->requestState(this, state);
    return;
  }
  // Not in a window's arbitration (e.g. driven directly): apply as asked.
  bool wasPossible = state_ == GestureState::Possible;
  // The same rule as in the arena: a final state holds until reset.
  if (!wasPossible && (state_ == GestureState::Ended || state_ == GestureState::Failed ||
                       state_ == GestureState::Cancelled))
    return;
  applyState(state);
  if (state != GestureState::Failed && state != GestureState::Possible) sendActions();
}

void GestureRecognizer::ignoreTouch(Touch* touch) { std::erase(touches_, touch); }

void GestureRecognizer::applyState(GestureState state) { state_ = state; }

void GestureRecognizer::sendActions() {
  if (state_ == GestureState::Possible || state_ == GestureState::Failed) return;
  // An action may release the recogniser or change its targets, so both are held for the round.
  // shared_from_this needs the recogniser to be owned by a shared_ptr.
  auto self = shared_from_this();
  auto targets = targets_;
  for (auto& t : targets) {
    // The target died after registering, so its action may no longer run.
    if (t.hasTarget && t.life.expired()) continue;
    if (t.action) t.action(*this);
  }
}

// --- Tap ---

void TapGestureRecognizer::touchesBegan(const std::vector<Touch*>& touches, Event*) {
  // The next tap came in time; the timer would otherwise fail the gesture in the middle of it.
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
  // The highest finger count of this tap, kept because fingers may lift one after another.
  maxTouches_ = std::max(maxTouches_, numberOfTouches());
  if (numberOfTouches() > numberOfTouchesRequired) {
    setState(GestureState::Failed);
    return;
  }
  Point p = locationInView(nullptr);
  // Later taps are measured from the first: 30 across and 40 down is 50 away, more than 45, and
  // fails.
  if (taps_ == 0) start_ = p;
  else if (std::hypot(p.x - start_.x, p.y - start_.y) > 45) setState(GestureState::Failed);
  (void)touches;
}

void TapGestureRecognizer::touchesMoved(const std::vector<Touch*>&, Event*) {
  Point p = locationInView(nullptr);
  if (std::hypot(p.x - start_.x, p.y - start_.y) > kAllowedMovement && state() == GestureState::Possible)
    setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const std::vector<Touch*>& touches, Event*) {
  if (state() != GestureState::Possible) return;
  // Ended touches still count here: with two fingers down and one lifting, 2 > 1 and the tap waits
  // for the last.
  if (numberOfTouches() > int(touches.size())) return;  // other fingers still down
  if (maxTouches_ != numberOfTouchesRequired) {
    setState(GestureState::Failed);
    return;
  }
  ++taps_;
  // The next tap counts its fingers afresh.
  maxTouches_ = 0;
  if (taps_ >= numberOfTapsRequired) {
    setState(kGestureRecognized);
  } else {
    failLater();
  }
}

void TapGestureRecognizer::touchesCancelled(const std::vector<Touch*>&, Event*) {
  if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void TapGestureRecognizer::failLater() {
  // A weak reference, so a waiting timer does not keep the recogniser alive.
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  timer_ = startTimer(kMaxTapInterval, [weak] {
    if (auto self = weak.lock(); self && self->state() == GestureState::Possible) {
      // Through the arena this failure also lets a parked single tap go ahead.
      self->setState(GestureState::Failed);
      if (auto* arena = arenaOf(self.get())) arena->cleanup();
    }
  });
}

void TapGestureRecognizer::reset() {
  GestureRecognizer::reset();
  taps_ = 0;
  maxTouches_ = 0;
  if (timer_) timer_->invalidate();
  timer_.reset();
}

// --- Long press ---

void LongPressGestureRecognizer::touchesBegan(const std::vector<Touch*>&, Event*) {
  // An extra finger fails a press that has not begun; after that it is ignored.
  if (numberOfTouches() > numberOfTouchesRequired) {
    if (state() == GestureState::Possible) setState(GestureState::Failed);
    return;
  }
  // The clock starts once, when the required fingers are all down.
  if (numberOfTouches() < numberOfTouchesRequired || timer_) return;
  start_ = locationInView(nullptr);
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  timer_ = startTimer(minimumPressDuration, [weak] {
    // The press begins from the timer, with no touch event needed, unless it failed or was
    // disabled meanwhile.
    if (auto self = weak.lock(); self && self->state() == GestureState::Possible) self->setState(GestureState::Began);
  });
}

void LongPressGestureRecognizer::touchesMoved(const std::vector<Touch*>&, Event*) {
  Point p = locationInView(nullptr);
  if (state() == GestureState::Possible) {
    // Movement counts against the press only before it begins; afterwards each move is reported as
    // a change.
    if (std::hypot(p.x - start_.x, p.y - start_.y) > allowableMovement) {
      if (timer_) timer_->invalidate();
      setState(GestureState::Failed);
    }
  } else if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Changed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const std::vector<Touch*>&, Event*) {
  if (timer_) timer_->invalidate();
  if (state() == GestureState::Possible) setState(GestureState::Failed);
  else if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
}

void LongPressGestureRecognizer::touchesCancelled(const std::vector<Touch*>& t, Event* e) {
  // Stopped first, so the press cannot begin after its touches were cancelled.
  if (timer_) timer_->invalidate();
  GestureRecognizer::touchesCancelled(t, e);
}

void LongPressGestureRecognizer::reset() {
  GestureRecognizer::reset();
  if (timer_) timer_->invalidate();
  // touchesBegan takes a non-null timer to mean that a press is under way, so it must be cleared
  // for the next one.
  timer_.reset();
}

// --- Pan ---

Point PanGestureRecognizer::centroidWindow() const { return locationInView(nullptr); }

bool PanGestureRecognizer::shouldBeginWithMovement(Point startWindow, Point nowWindow) const {
  return std::hypot(nowWindow.x - startWindow.x, nowWindow.y - startWindow.y) >= kHysteresis;
}

void PanGestureRecognizer::touchesBegan(const std::vector<Touch*>&, Event*) {
  if (numberOfTouches() > maximumNumberOfTouches) {
    if (state() == GestureState::Possible) setState(GestureState::Failed);
    return;
  }
  Point c = centroidWindow();
  // Until the pan begins, each new finger restarts the measurement from the new centroid.
  if (state() == GestureState::Possible) {
    startWindow_ = c;
    base_ = c;
    offset_ = {};
  } else {
    // A finger joined: keep the translation continuous.
    offset_ = offset_ + (lastCentroid_ - base_);
    base_ = c;
  }
  // Another finger moves the centroid at once, which the velocity would otherwise take for
  // movement.
  samples_.clear();
  samples_.push_back({clock().now(), c});
}

void PanGestureRecognizer::touchesMoved(const std::vector<Touch*>&, Event*) {
  Point c = centroidWindow();
  double now = clock().now();
  samples_.push_back({now, c});
  // Only samples within 0.1 of the newest on the clock count, so the velocity reflects the latest
  // movement and not the whole drag.
  std::erase_if(samples_, [&](const Sample& s) { return now - s.time > 0.1; });
  if (state() == GestureState::Possible) {
    if (numberOfTouches() >= minimumNumberOfTouches && shouldBeginWithMovement(startWindow_, c))
      setState(GestureState::Began);
  } else if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Changed);
  }
}

void PanGestureRecognizer::touchesEnded(const std::vector<Touch*>& touches, Event*) {
  if (numberOfTouches() > int(touches.size())) {
    // A finger lifted, others remain: rebase so the translation does not jump.
    return;
  }
  // The lift-off counts as a sample: a finger that rested before lifting has no velocity.
  double now = clock().now();
  samples_.push_back({now, centroidWindow()});
  // After a longer rest only the lift-off sample is left, and velocityInView gives zero for fewer
  // than two.
  std::erase_if(samples_, [&](const Sample& s) { return now - s.time > 0.1; });
  if (state() == GestureState::Possible) setState(GestureState::Failed);
  else if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
}

void PanGestureRecognizer::touchesCancelled(const std::vector<Touch*>& t, Event* e) {
  GestureRecognizer::touchesCancelled(t, e);
}

Point PanGestureRecognizer::translationInView(const View* view) const {
  Point c = numberOfTouches() > 0 ? centroidWindow() : lastCentroid_;
  // The offset plus the movement since the base: with offset (5, 0), base (100, 200) and the
  // finger at (110, 230), this is (15, 30).
  Point d = offset_ + (c - base_);
  if (const View* v = view ? view : this->view()) {
    // Translations are vectors: convert two points and subtract.
    Point a = v->convertPointFrom(Point{0, 0}, nullptr), b = v->convertPointFrom(d, nullptr);
    return b - a;
  }
  return d;
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
  const View* v = view ? view : this->view();
  Point t = translation;
  // The difference of two converted points drops the view's position and keeps its scale and
  // rotation.
  if (v) t = v->convertPointTo(translation, nullptr) - v->convertPointTo(Point{0, 0}, nullptr);
  // Measuring restarts at the current position, so translationInView gives the value just set
  // until the finger moves.
  base_ = numberOfTouches() > 0 ? centroidWindow() : lastCentroid_;
  offset_ = t;
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
  if (samples_.size() < 2) return {};
  const Sample& a = samples_.front();
  const Sample& b = samples_.back();
  // The average from the oldest to the newest sample: 30 points in 0.1 give 300. Equal times give
  // zero instead of a division by zero.
  double dt = b.time - a.time;
  if (dt <= 0) return {};
  Point v{(b.p.x - a.p.x) / dt, (b.p.y - a.p.y) / dt};
  if (const View* target = view ? view : this->view()) {
    Point o = target->convertPointFrom(Point{0, 0}, nullptr), q = target->convertPointFrom(v, nullptr);
    return q - o;
  }
  return v;
}

void PanGestureRecognizer::reset() {
  GestureRecognizer::reset();
  // startWindow_ and base_ can stay, since the next touchesBegan sets them while the state is
  // Possible.
  samples_.clear();
  offset_ = {};
}

bool ScreenEdgePanGestureRecognizer::shouldBeginWithMovement(Point start, Point now) const {
  View* v = view();
  Window* w = v ? v->window() : nullptr;
  Rect screen = w ? w->bounds() : Rect{};
  unsigned e = unsigned(edges);
  double dx = now.x - start.x, dy = now.y - start.y;
  bool fromEdge = false;
  // Each edge needs a start within kEdgeWidth of it and a movement inward that is larger than the
  // one across: from the left, dx 12 with dy 5 passes and dx 5 with dy 12 does not.
  if ((e & unsigned(RectEdge::Left)) && start.x <= screen.minX() + kEdgeWidth && dx > std::fabs(dy)) fromEdge = true;
  if ((e & unsigned(RectEdge::Right)) && start.x >= screen.maxX() - kEdgeWidth && -dx > std::fabs(dy)) fromEdge = true;
  if ((e & unsigned(RectEdge::Top)) && start.y <= screen.minY() + kEdgeWidth && dy > std::fabs(dx)) fromEdge = true;
  if ((e & unsigned(RectEdge::Bottom)) && start.y >= screen.maxY() - kEdgeWidth && -dy > std::fabs(dx)) fromEdge = true;
  if (!fromEdge) {
    // A short movement stays undecided because its direction may still become clear; past the
    // hysteresis it fails, which frees recognisers waiting for it. The cast is needed because this
    // hook is const.
    if (std::hypot(dx, dy) >= kHysteresis) const_cast<ScreenEdgePanGestureRecognizer*>(this)->setState(GestureState::Failed);
    return false;
  }
  // The edge rules settle only place and direction; the distance is still the plain pan's to
  // decide.
  return PanGestureRecognizer::shouldBeginWithMovement(start, now);
}

// --- Swipe ---

void SwipeGestureRecognizer::touchesBegan(const std::vector<Touch*>&, Event*) {
  if (numberOfTouches() > numberOfTouchesRequired) {
    setState(GestureState::Failed);
    return;
  }
  // Each further finger restarts both place and time, so the swipe is measured from the last one
  // down.
  start_ = locationInView(nullptr);
  startTime_ = clock().now();
}

void SwipeGestureRecognizer::touchesMoved(const std::vector<Touch*>&, Event*) {
  if (state() != GestureState::Possible) return;
  if (clock().now() - startTime_ > kMaximumDuration) {
    setState(GestureState::Failed);
    return;
  }
  if (numberOfTouches() != numberOfTouchesRequired) return;
  Point p = locationInView(nullptr);
  double dx = p.x - start_.x, dy = p.y - start_.y;
  // The sideways test below applies when only one axis is allowed. For a horizontal swipe, dy 40
  // with dx 20 exceeds the limit of 30 and fails, while dx 50 raises the limit to 50 and it stays
  // undecided.
  bool horizontal = direction & (SwipeRight | SwipeLeft);
  bool vertical = direction & (SwipeUp | SwipeDown);
  // Too far across the allowed axis: not a swipe.
  if (horizontal && !vertical && std::fabs(dy) > std::max(30.0, std::fabs(dx))) return setState(GestureState::Failed);
  if (vertical && !horizontal && std::fabs(dx) > std::max(30.0, std::fabs(dy))) return setState(GestureState::Failed);
  // Recognised during the move, as soon as the distance is reached along the larger axis; no lift
  // is needed.
  bool ok = ((direction & SwipeRight) && dx >= kMinimumDistance && std::fabs(dx) > std::fabs(dy)) ||
            ((direction & SwipeLeft) && -dx >= kMinimumDistance && std::fabs(dx) > std::fabs(dy)) ||
            ((direction & SwipeDown) && dy >= kMinimumDistance && std::fabs(dy) > std::fabs(dx)) ||
            ((direction & SwipeUp) && -dy >= kMinimumDistance && std::fabs(dy) > std::fabs(dx));
  if (ok) setState(kGestureRecognized);
}

void SwipeGestureRecognizer::touchesEnded(const std::vector<Touch*>&, Event*) {
  // A swipe that succeeded has left Possible by now, so a lift here means it was too short.
  if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void SwipeGestureRecognizer::touchesCancelled(const std::vector<Touch*>&, Event*) {
  if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void SwipeGestureRecognizer::reset() { GestureRecognizer::reset(); }

// --- Pinch ---

double PinchGestureRecognizer::spread() const {
  auto& t = trackedTouches();
  // The first two tracked touches set the spread; further fingers do not affect it.
  if (t.size() < 2) return 0;
  Point a = t[0]->windowLocation(), b = t[1]->windowLocation();
  return std::hypot(a.x - b.x, a.y - b.y);
}

void PinchGestureRecognizer::setScale(double scale) {
  base_ = scale;
  // Later moves are measured from the present spread: with scale 1 set at 200 points, opening to
  // 300 gives 1 × 300 / 200 = 1.5.
  initialSpread_ = spread();
  scale_ = scale;
}

void PinchGestureRecognizer::touchesBegan(const std::vector<Touch*>&, Event*) {
  if (numberOfTouches() == 2) {
    initialSpread_ = spread();
    // Starting from the present scale keeps it from jumping when the second finger comes down.
    base_ = scale_;
    lastTime_ = clock().now();
    lastScale_ = scale_;
  }
}

void PinchGestureRecognizer::touchesMoved(const std::vector<Touch*>&, Event*) {
  // Without a starting spread the division below has no meaning, as when both fingers came down on
  // the same point.
  if (numberOfTouches() < 2 || initialSpread_ <= 0) return;
  double s = base_ * spread() / initialSpread_;
  double now = clock().now();
  // Moves with the same time keep the previous velocity.
  if (now > lastTime_) velocity_ = (s - lastScale_) / (now - lastTime_);
  lastTime_ = now;
  lastScale_ = s;
  scale_ = s;
  if (state() == GestureState::Possible) {
    // The scale is updated even before the pinch begins, so the first action already has the full
    // change, including these 8 points.
    if (std::fabs(spread() - initialSpread_) >= 8) setState(GestureState::Began);
  } else if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Changed);
  }
}

void PinchGestureRecognizer::touchesEnded(const std::vector<Touch*>&, Event*) {
  // One lifted finger ends a running pinch. An undecided one fails only with its last finger, so a
  // second finger may still come down.
  if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
  else if (state() == GestureState::Possible && numberOfTouches() <= 1) setState(GestureState::Failed);
}

void PinchGestureRecognizer::touchesCancelled(const std::vector<Touch*>& t, Event* e) {
  GestureRecognizer::touchesCancelled(t, e);
}

void PinchGestureRecognizer::reset() {
  GestureRecognizer::reset();
  scale_ = 1;
  base_ = 1;
  velocity_ = 0;
  // A zero spread makes touchesMoved do nothing until two fingers set a new one.
  initialSpread_ = 0;
}

}  // namespace kit
