#include "app/feedback/PXMNoNetworkView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace {

class PXMNoNetworkViewTest : public kit::testing::UiTest {};

TEST_F(PXMNoNetworkViewTest, RetryRunsTheBlockWhenThereIsOne) {
  auto view = PXMNoNetworkView::noNetworkView();
  view->setFrame({0, 64, 375, 603});
  window_->addSubview(view);
  window_->layoutIfNeeded();
  EXPECT_NE(view->imageView()->image(), nullptr);
  EXPECT_EQ(view->messageLabel()->text(), PXMNoNetworkView::kMessage);
  EXPECT_LT(view->messageLabel()->frame().maxY(), view->refreshButton()->frame().y());

  driver().tap(view->refreshButton());  // no block: nothing
  int retries = 0;
  view->setConvenienceRefreshBlock([&] { ++retries; });
  driver().tap(view->refreshButton());
  EXPECT_EQ(retries, 1);
  kit::testing::writeSnapshot(*view, "no-network-view");
}

// A retry whose block takes the view down, as a page's retry does when its loading shade takes
// the view's place, still runs the block to its end with what the block holds.
TEST_F(PXMNoNetworkViewTest, ARetryThatTakesTheViewDownRunsItsBlockToTheEnd) {
  auto view = PXMNoNetworkView::noNetworkView();
  view->setFrame({0, 64, 375, 603});
  window_->addSubview(view);
  window_->layoutIfNeeded();
  std::weak_ptr<PXMNoNetworkView> shown = view;
  std::string asked;
  view->setConvenienceRefreshBlock([&asked, shown, page = std::string("page 1")] {
    if (auto self = shown.lock()) self->removeFromSuperview();
    asked = page;
  });
  kit::Button* retry = view->refreshButton();
  view.reset();  // the window holds the view, as a page's slot does
  ASSERT_TRUE(driver().tap(retry));
  EXPECT_TRUE(shown.expired());
  EXPECT_EQ(asked, "page 1");
}

}  // namespace
