#pragma once

#include <memory>

#include "app/base/PXMForwardedAppearance.h"
#include "kit/ui/TabBarController.h"

// The tab bar root of the window: five tabs, each a navigation stack whose first screen is a
// tab root screen. It is rebuilt, never reused, and decides nothing about status bar and
// rotation itself: each question goes to the selected tab.
class PXMMainViewController : public PXMForwardedAppearance<kit::TabBarController> {
 public:
  // A new tab root with its five tabs, the first one selected.
  static std::shared_ptr<PXMMainViewController> mainViewController();

  // The titles raised by this many points above the platform's position.
  static constexpr double kTitleRaise = 3;

 protected:
  kit::ViewController* answeringChild() const override { return selectedViewController(); }
};
