#include "app/feedback/PXMNoNetworkView.h"

#include <gtest/gtest.h>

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

}  // namespace
