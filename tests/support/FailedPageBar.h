#pragma once

// The bar of a page that shows a failure while its bar items are white: it must read on the
// failed page. Include from tests only.

#include <gtest/gtest.h>

#include "app/base/PXMBaseViewController.h"
#include "app/base/PXMFailureBarVeil.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"

namespace test_support {

// The failed page's veil lies in its bar over the bar and the status bar, and the window shows
// the bar dark where its white items and the status bar stand.
inline void expectFailedPageBarReadable(PXMBaseViewController& page) {
  EXPECT_TRUE(page.showsFailure());
  PXMFailureBarVeil* veil = page.failureBarVeil();
  ASSERT_NE(veil, nullptr) << "no veil under the bar";
  ASSERT_NE(page.navigationController(), nullptr);
  kit::NavigationBar& bar = page.navigationController()->navigationBar();
  EXPECT_EQ(veil->superview(), &bar);
  EXPECT_FALSE(veil->isHidden());
  EXPECT_LE(veil->frame().minY(), -20) << "the status bar too";
  EXPECT_GE(veil->frame().width(), bar.bounds().width());
  ASSERT_NE(page.view()->window(), nullptr);
  auto shot = kit::testing::renderSnapshot(*page.view()->window());
  ASSERT_NE(shot, nullptr);
  // Beside the status bar's clock, and between the back item and the right items.
  for (kit::Point at : {kit::Point{130, 10}, kit::Point{120, 28}}) {
    const kit::Color under = kit::testing::pixelAt(*shot, at);
    EXPECT_LT(under.r + under.g + under.b, 1.5)
        << "the bar is too light for its white items at (" << at.x << ", " << at.y << ")";
  }
}

}  // namespace test_support
