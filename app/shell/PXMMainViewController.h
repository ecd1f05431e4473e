#pragma once

#include <memory>

#include "kit/ui/TabBarController.h"

// The tab bar root of the window: five tabs, each a navigation stack whose first screen is a
// tab root screen. It is rebuilt, never reused, and decides nothing about status bar and
// rotation itself: each question goes to the selected tab.
class PXMMainViewController : public kit::TabBarController {
 public:
  // A new tab root with its five tabs, the first one selected.
  static std::shared_ptr<PXMMainViewController> mainViewController();

  kit::StatusBarStyle preferredStatusBarStyle() const override;
  kit::ViewController* childViewControllerForStatusBarStyle() const override;
  kit::Size preferredContentSize() const override;
  kit::View* preferredFocusedView() const override;
  kit::StatusBarAnimation preferredStatusBarUpdateAnimation() const override;
  unsigned supportedInterfaceOrientations() const override;
  kit::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
  bool prefersStatusBarHidden() const override;
  // The selected tab's orientation mask decides, not its own autorotation answer.
  bool shouldAutorotate() const override;

  // The titles raised by this many points above the platform's position.
  static constexpr double kTitleRaise = 3;
};
