/*
 * Gives pull-up footers their fixed height on preparation and enters or leaves no-more-data
 * through the virtual setState, where subclasses adjust the inset.
 */
#include "kit/widgets/RefreshFooter.h"

#include "kit/core/MainThread.h"

namespace kit {

void RefreshFooter::prepare() {
  RefreshComponent::prepare();
  Rect f = frame();
  setFrame(Rect{f.minX(), f.minY(), f.width(), kHeight});
}

void RefreshFooter::endRefreshingWithNoMoreData() {
  KIT_ASSERT_MAIN_THREAD();
  setState(RefreshState::NoMoreData);
}

void RefreshFooter::resetNoMoreData() {
  KIT_ASSERT_MAIN_THREAD();
  setState(RefreshState::Idle);
}

}  // namespace kit
