#include "kit/widgets/RefreshBackFooter.h"

#include <algorithm>

namespace kit {

void RefreshBackFooter::willMoveToSuperview(View* newSuperview) {
  RefreshFooter::willMoveToSuperview(newSuperview);
  placeUnderContent();
}

void RefreshBackFooter::placeSubviews() {
  RefreshFooter::placeSubviews();
  // The scroll view may have changed its height since the content size last changed.
  placeUnderContent();
}

void RefreshBackFooter::scrollViewContentSizeDidChange() {
  RefreshFooter::scrollViewContentSizeDidChange();
  placeUnderContent();
}

void RefreshBackFooter::placeUnderContent() {
  ScrollView* scroll = scrollView();
  if (!scroll) return;
  EdgeInsets inset = scrollViewOriginalInset();
  double contentHeight = scroll->contentSize().height;
  double visibleHeight = scroll->bounds().height() - inset.top - inset.bottom;
  Rect f = frame();
  double y = std::max(contentHeight, visibleHeight);
  if (f.minY() != y) setFrame(Rect{f.minX(), y, f.width(), f.height()});
}

double RefreshBackFooter::heightForContentBreakView() const {
  ScrollView* scroll = scrollView();
  EdgeInsets inset = scrollViewOriginalInset();
  double visibleHeight = scroll->bounds().height() - inset.bottom - inset.top;
  return scroll->contentSize().height - visibleHeight;
}

double RefreshBackFooter::happenOffsetY() const {
  double deltaH = heightForContentBreakView();
  double top = scrollViewOriginalInset().top;
  return deltaH > 0 ? deltaH - top : -top;
}

void RefreshBackFooter::scrollViewContentOffsetDidChange() {
  RefreshFooter::scrollViewContentOffsetDidChange();
  ScrollView* scroll = scrollView();
  if (!scroll || state() == RefreshState::Refreshing) return;
  if (!isAnimatingScrollView()) setScrollViewOriginalInset(scroll->contentInset());
  double offsetY = scroll->contentOffset().y;
  double happen = happenOffsetY();
  // Pulling starts nothing once there is no more data, nor while the footer is out of sight.
  if (state() == RefreshState::NoMoreData) return;
  double pullingOffsetY = happen + frame().height();
  if (scroll->isWheelDragging()) {
    // The wheel has no release to wait for: turned until the footer shows, it loads, also
    // while the wheel still turns (which then scrolls on into what came).
    if (offsetY > happen) beginRefreshing();
  } else if (scroll->isDragging()) {
    if (state() == RefreshState::Idle && offsetY > pullingOffsetY) {
      setState(RefreshState::Pulling);
    } else if (state() == RefreshState::Pulling && offsetY <= pullingOffsetY) {
      setState(RefreshState::Idle);
    }
  } else if (state() == RefreshState::Pulling) {
    // Released while pulling.
    beginRefreshing();
  }
}

void RefreshBackFooter::setState(RefreshState state) {
  RefreshState old = this->state();
  if (state == old) return;
  RefreshFooter::setState(state);
  ScrollView* scroll = scrollView();
  if (state == RefreshState::NoMoreData || state == RefreshState::Idle) {
    if (old != RefreshState::Refreshing) return;
    double from = scroll ? scroll->contentInset().bottom : 0;
    double to = scrollViewOriginalInset().bottom;
    animateScrollView(
        kSlowAnimationDuration,
        [this, from, to](double progress) {
          ScrollView* scroll = scrollView();
          if (!scroll) return;
          EdgeInsets inset = scroll->contentInset();
          inset.bottom = from + (to - from) * progress;
          scroll->setContentInset(inset);
          // Content that did not grow follows the narrowing inset unless the finger holds it.
          // A list reloaded just before refreshing ended has its new size only once laid out.
          scroll->layoutIfNeeded();
          Point offset = scroll->contentOffset();
          double maxY = scroll->maximumContentOffset().y;
          if (!scroll->isDragging() && offset.y > maxY)
            scroll->setContentOffset({offset.x, maxY}, false);
        },
        nullptr);
  } else if (state == RefreshState::Refreshing) {
    stopScrollViewMotion();
    double fromBottom = scroll ? scroll->contentInset().bottom : 0;
    double toBottom = scrollViewOriginalInset().bottom + frame().height();
    double fromY = scroll ? scroll->contentOffset().y : 0;
    double toY = fromY;
    if (scroll) {
      // Short content: the footer sits under the visible area, so the inset also covers the gap.
      double deltaH = heightForContentBreakView();
      if (deltaH < 0) toBottom -= deltaH;
      toY = happenOffsetY() + frame().height();
    }
    animateScrollView(
        kFastAnimationDuration,
        [this, fromBottom, toBottom, fromY, toY](double progress) {
          ScrollView* scroll = scrollView();
          if (!scroll) return;
          EdgeInsets inset = scroll->contentInset();
          inset.bottom = fromBottom + (toBottom - fromBottom) * progress;
          scroll->setContentInset(inset);
          if (!scroll->isDragging())
            scroll->setContentOffset({scroll->contentOffset().x, fromY + (toY - fromY) * progress});
        },
        [this] { executeRefreshingCallback(); });
  }
}

}  // namespace kit
