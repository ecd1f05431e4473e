/*
 * Turns the scroll view's offset into header states and moves the top inset to match. Dragging
 * switches between idle and pulling, and the first offset change after release starts refreshing.
 * The change to refreshing widens the inset and then runs the block; the change back to idle
 * stores the time and narrows it. The original inset is recorded only outside refreshing and
 * outside inset animations, since both directions compute their targets from it.
 */
#include "kit/widgets/RefreshHeader.h"

#include <algorithm>
#include <cmath>

#include "kit/core/Clock.h"
#include "kit/core/UserDefaults.h"

namespace kit {

void RefreshHeader::prepare() {
  RefreshComponent::prepare();
  Rect f = frame();
  setFrame(Rect{f.minX(), f.minY(), f.width(), kHeight});
}

void RefreshHeader::placeSubviews() {
  RefreshComponent::placeSubviews();
  Rect f = frame();
  // Bottom edge at content y 0; the test skips setFrame on layouts where nothing moved.
  if (f.minY() != -f.height()) setFrame(Rect{f.minX(), -f.height(), f.width(), f.height()});
}

std::optional<double> RefreshHeader::lastUpdatedTime() const {
  // Looks for the stored object first, so that a missing time is told apart from a stored number.
  auto value = UserDefaults::standard().objectForKey(lastUpdatedTimeKey_);
  if (!value) return std::nullopt;
  return UserDefaults::standard().doubleForKey(lastUpdatedTimeKey_);
}

void RefreshHeader::scrollViewContentOffsetDidChange() {
  RefreshComponent::scrollViewContentOffsetDidChange();
  ScrollView* scroll = scrollView();
  if (!scroll) return;
  if (state() == RefreshState::Refreshing) {
    // During the widening the animation alone sets the inset; following starts after it.
    if (!isAnimatingScrollView()) followInsetWhileRefreshing();
    return;
  }
  // Screens may change the inset at any time; an inset animation of ours is not theirs.
  if (!isAnimatingScrollView()) setScrollViewOriginalInset(scroll->contentInset());
  double offsetY = scroll->contentOffset().y;
  // With a top inset of 64 and a height of 54 this is -118: dragging to -119 starts pulling, and
  // going back to -118 returns to idle.
  double pullingOffsetY = -scrollViewOriginalInset().top - frame().height();
  if (scroll->isDragging()) {
    if (state() == RefreshState::Idle && offsetY < pullingOffsetY) {
      setState(RefreshState::Pulling);
    } else if (state() == RefreshState::Pulling && offsetY >= pullingOffsetY) {
      setState(RefreshState::Idle);
    }
  } else if (state() == RefreshState::Pulling) {
    // Released while pulling.
    beginRefreshing();
  }
}

void RefreshHeader::followInsetWhileRefreshing() {
  ScrollView* scroll = scrollView();
  double originalTop = scrollViewOriginalInset().top;
  // With an original top of 64 and a height of 54, offset -118 gives 118, -90 gives 90, and 0
  // gives 64.
  double top = std::clamp(-scroll->contentOffset().y, originalTop, originalTop + frame().height());
  EdgeInsets inset = scroll->contentInset();
  if (std::fabs(inset.top - top) < 1e-6) return;
  inset.top = top;
  scroll->setContentInset(inset);
}

void RefreshHeader::setState(RefreshState state) {
  RefreshState old = this->state();
  if (state == old) return;
  RefreshComponent::setState(state);
  ScrollView* scroll = scrollView();
  if (state == RefreshState::Idle) {
    // Coming from pulling or will-refresh, no inset was widened and no refresh ended, so there is
    // nothing to narrow or record.
    if (old != RefreshState::Refreshing) return;
    UserDefaults::standard().setDouble(lastUpdatedTimeKey_, clock().wallTime());
    // Starts from the current inset, which may be only partly widened or already narrowed by
    // scrolling.
    double from = scroll ? scroll->contentInset().top : 0;
    double to = scrollViewOriginalInset().top;
    animateScrollView(
        kSlowAnimationDuration,
        [this, from, to](double progress) {
          ScrollView* scroll = scrollView();
          if (!scroll) return;
          EdgeInsets inset = scroll->contentInset();
          inset.top = from + (to - from) * progress;
          scroll->setContentInset(inset);
          // The content follows the narrowing inset unless the finger holds it.
          Point offset = scroll->contentOffset();
          // Least offset under the inset just set; content resting above it is brought down to it
          // on each frame.
          double minY = scroll->minimumContentOffset().y;
          if (!scroll->isDragging() && offset.y < minY)
            scroll->setContentOffset({offset.x, minY}, false);
        },
        nullptr);
  } else if (state == RefreshState::Refreshing) {
    // Must come before fromY is read, or leftover bounce would compete with the animated offset.
    stopScrollViewMotion();
    double fromTop = scroll ? scroll->contentInset().top : 0;
    // Offset and inset end together: 64 + 54 gives an inset of 118 and an offset of -118, showing
    // the whole header.
    double toTop = scrollViewOriginalInset().top + frame().height();
    double fromY = scroll ? scroll->contentOffset().y : 0;
    animateScrollView(
        kFastAnimationDuration,
        [this, fromTop, toTop, fromY](double progress) {
          ScrollView* scroll = scrollView();
          if (!scroll) return;
          EdgeInsets inset = scroll->contentInset();
          inset.top = fromTop + (toTop - fromTop) * progress;
          scroll->setContentInset(inset);
          // Under a finger only the inset changes; the drag keeps control of the offset.
          if (!scroll->isDragging())
            scroll->setContentOffset(
                {scroll->contentOffset().x, fromY + (-toTop - fromY) * progress});
        },
        [this] { executeRefreshingCallback(); });
  }
}

}  // namespace kit
