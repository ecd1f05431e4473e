#pragma once

#include <memory>

#include "kit/widgets/RefreshFooter.h"

namespace kit {

// A pull-up footer that waits below the content, out of sight, and is revealed by pulling
// past the end of the list (under the scroll view's visible area when the content is
// shorter). Pulled its height past the end it becomes pulling; released there it refreshes,
// with the bottom inset widened so that it stays in view until refreshing ends. The mouse
// wheel, which has no release, refreshes it as soon as it shows it.
class RefreshBackFooter : public RefreshFooter {
 public:
  static std::shared_ptr<RefreshBackFooter> footerWithRefreshingBlock(RefreshingBlock block) {
    return withRefreshingBlock<RefreshBackFooter>(std::move(block));
  }

  void willMoveToSuperview(View* newSuperview) override;
  void setState(RefreshState state) override;

 protected:
  void placeSubviews() override;
  void scrollViewContentOffsetDidChange() override;
  void scrollViewContentSizeDidChange() override;

 private:
  // How far the content reaches below the visible area (negative when it is shorter).
  double heightForContentBreakView() const;
  // The content offset at which the footer starts to show.
  double happenOffsetY() const;
  void placeUnderContent();
};

}  // namespace kit
