#pragma once

#include <memory>
#include <string>

#include "app/base/PXMForwardedAppearance.h"
#include "kit/ui/TabBarController.h"

namespace kit {
class NavigationController;
}

// The tab bar root of the window: five tabs, each a navigation stack whose first screen is a
// tab root screen. It is rebuilt, never reused, and decides nothing about status bar and
// rotation itself: each question goes to the selected tab.
class PXMMainViewController : public PXMForwardedAppearance<kit::TabBarController> {
 public:
  // A new tab root with its five tabs, the first one selected.
  static std::shared_ptr<PXMMainViewController> mainViewController();

  // The titles raised by this many points above the platform's position.
  static constexpr double kTitleRaise = 3;

  // Whether `screen`, on top of `navigation`, offers a way back: a visible navigation bar with
  // the platform's back button or the app's back button among its left items. A tab root shows
  // its title there instead.
  static bool showsBackButton(const kit::NavigationController& navigation,
                              kit::ViewController& screen);
  // A screen pushed where the app never pushes it (a tab root that --open put on a tab's
  // stack) and that has no back button: Escape takes it off while it is on top.
  void setEscapeLeaves(const std::shared_ptr<kit::ViewController>& screen);
  kit::ViewController* escapeLeaves() const { return escapeLeaves_.lock().get(); }
  void keyCommand(const std::string& key) override;

 protected:
  kit::ViewController* answeringChild() const override { return selectedViewController(); }

 private:
  std::weak_ptr<kit::ViewController> escapeLeaves_;
};
