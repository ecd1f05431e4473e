/*
 * Drives a pull-to-refresh control from its scroll view's notifications and the clock. Entering a
 * scroll view registers one observer, which passes offset, size and pan changes to the subclass
 * hooks; those hooks and beginRefreshing lead to the virtual setState, where subclasses start
 * inset animations. One animation slot is shared by them all, so starting a second animation first
 * finishes the one that is running. Callbacks may drop the last outside reference to the control,
 * so the paths that run them hold a shared pointer to it.
 */
#include "kit/widgets/RefreshComponent.h"

#include <algorithm>

#include "kit/core/Clock.h"
#include "kit/core/DisplayLink.h"
#include "kit/core/MainThread.h"
#include "kit/ui/Animation.h"

namespace kit {

// The one running inset animation; its presence in animation_ is what isAnimatingScrollView
// reports. start is a clock().now() time, and both it and duration are in seconds.
struct RefreshComponent::Animation {
  std::shared_ptr<DisplayLink> link;
  double start = 0;
  double duration = 0;
  std::function<void(double)> step;
  std::function<void()> completion;
};

RefreshComponent::RefreshComponent() {
  setAutoresizingMask(Autoresizing::FlexibleWidth);
  setBackgroundColor(Color::clear());
  setOpaque(false);
}

RefreshComponent::~RefreshComponent() {
  // Stops the ticks; the completion of an unfinished animation is dropped, not run.
  if (animation_ && animation_->link) animation_->link->invalidate();
  // A control still observing lives in its scroll view, which removes it before letting it go;
  // if the scroll view is being destroyed its observers are gone already.
}

void RefreshComponent::ensurePrepared() {
  if (prepared_) return;
  // Set before the call, so that a prepare which reaches setState or layout does not enter prepare
  // again.
  prepared_ = true;
  prepare();
}

void RefreshComponent::prepare() {}

// --- State ---

void RefreshComponent::setState(RefreshState state) {
  ensurePrepared();
  state_ = state;
  setNeedsLayout();
}

void RefreshComponent::beginRefreshing() {
  KIT_ASSERT_MAIN_THREAD();
  ensurePrepared();
  if (window()) {
    setState(RefreshState::Refreshing);
  } else if (state_ != RefreshState::Refreshing) {
    // Parked here until didMoveToWindow finds a window and moves on to Refreshing; a control
    // already refreshing keeps its state.
    setState(RefreshState::WillRefresh);
  }
}

void RefreshComponent::endRefreshing() {
  KIT_ASSERT_MAIN_THREAD();
  setState(RefreshState::Idle);
}

bool RefreshComponent::isRefreshing() const {
  return state_ == RefreshState::Refreshing || state_ == RefreshState::WillRefresh;
}

void RefreshComponent::executeRefreshingCallback() {
  auto keep = shared<RefreshComponent>();
  // Runs a copy, so the block may replace or clear refreshingBlock_ while it runs.
  if (auto block = refreshingBlock_) block();
}

// --- View ---

void RefreshComponent::layoutSubviews() {
  ensurePrepared();
  placeSubviews();
  View::layoutSubviews();
}

void RefreshComponent::willMoveToSuperview(View* newSuperview) {
  ensurePrepared();
  View::willMoveToSuperview(newSuperview);
  // Leaves the old scroll view before looking at the new parent, so the control observes one
  // scroll view at most, and none under a parent of another kind.
  if (ScrollView* old = scrollView_.get()) old->removeObserver(observerId_);
  scrollView_.reset();
  observerId_ = 0;
  auto* scroll = dynamic_cast<ScrollView*>(newSuperview);
  if (!scroll) return;
  scrollView_.reset(scroll);
  // As wide as the scroll view, from its left edge; pulling works even on short content.
  Rect f = frame();
  // Content starts right of the left inset, so the x is negated: with a left inset of 10 the
  // control starts at -10.
  setFrame(Rect{-scroll->contentInset().left, f.minY(), scroll->bounds().width(), f.height()});
  scroll->setAlwaysBounceVertical(true);
  originalInset_ = scroll->contentInset();
  observerId_ = scroll->addObserver(
      [this](ScrollView&, ScrollViewChange change) { scrollViewDidChange(change); });
}

void RefreshComponent::didMoveToWindow() {
  View::didMoveToWindow();
  if (window() && state_ == RefreshState::WillRefresh) setState(RefreshState::Refreshing);
}

void RefreshComponent::scrollViewDidChange(ScrollViewChange change) {
  if (!isUserInteractionEnabled()) return;
  // A hook can end in the refreshing block, which may remove the control from its scroll view.
  auto keep = shared<RefreshComponent>();
  switch (change) {
    case ScrollViewChange::ContentSize:
      scrollViewContentSizeDidChange();
      break;
    case ScrollViewChange::ContentOffset:
      if (!isHidden()) scrollViewContentOffsetDidChange();
      break;
    case ScrollViewChange::PanState:
      if (!isHidden()) scrollViewPanStateDidChange();
      break;
    // Inset changes have no hook, as the control's own animations make them too.
    case ScrollViewChange::ContentInset:
      break;
  }
}

// --- Inset animations ---

void RefreshComponent::stopScrollViewMotion() {
  if (ScrollView* scroll = scrollView()) scroll->setContentOffset(scroll->contentOffset(), false);
}

void RefreshComponent::animateScrollView(double duration, std::function<void(double)> step,
                                         std::function<void()> completion) {
  auto keep = shared<RefreshComponent>();
  // Leaves the inset where the last frame put it but still runs the old completion. Ending a
  // refresh 0.1 s into the widening thus runs the refreshing block first, then starts narrowing.
  if (animation_) finishAnimation(false);
  animation_ = std::make_unique<Animation>();
  animation_->start = clock().now();
  animation_->duration = duration;
  animation_->step = std::move(step);
  animation_->completion = std::move(completion);
  // The link's callback holds the control weakly, so a running animation does not keep it alive.
  Weak<RefreshComponent> weak(this);
  animation_->link = DisplayLink::create([weak](DisplayLink&) {
    if (RefreshComponent* self = weak.get()) self->stepAnimation();
  });
  animation_->link->start();
}

void RefreshComponent::stepAnimation() {
  if (!animation_) return;
  double t =
      animation_->duration > 0 ? (clock().now() - animation_->start) / animation_->duration : 1;
  if (t >= 1) return finishAnimation(true);
  // Copied because a step moves the scroll view, whose observers may replace the animation and
  // destroy the original function mid-call.
  auto step = animation_->step;
  if (step) step(Animator::ease(AnimationOption::CurveEaseInOut, std::max(0.0, t)));
}

void RefreshComponent::finishAnimation(bool jumpToEnd) {
  auto keep = shared<RefreshComponent>();
  // Emptying the slot first means isAnimatingScrollView is already false during the last step and
  // the completion, and that the completion can start a new animation.
  std::unique_ptr<Animation> done = std::move(animation_);
  if (done->link) done->link->invalidate();
  if (jumpToEnd && done->step) done->step(1);
  if (done->completion) done->completion();
}

}  // namespace kit
