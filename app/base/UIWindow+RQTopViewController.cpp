/*
 * Finds the controller on top by walking down a tree of controllers, one recursive step per
 * container, presented controller or embedded child. The order of the tests decides the result:
 * containers come first, then presentation, then the video tab root, then child views. A tab bar
 * whose selected controller is a navigation controller thus leads to that one's visible screen,
 * and from there to whatever that screen presents.
 */
#include "app/base/UIWindow+RQTopViewController.h"

#include "app/base/PXMScreenRegistry.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace UIWindow_RQTopViewController {

kit::ViewController* topViewController(const kit::Window& window) {
  return topViewControllerWithRootViewController(window.rootViewController().get());
}

kit::ViewController* topViewControllerWithRootViewController(kit::ViewController* controller) {
  // This also ends the walk for a container with nothing selected or visible, so the result is
  // then null and not the container.
  if (!controller) return nullptr;
  if (auto* tab = dynamic_cast<kit::TabBarController*>(controller))
    return topViewControllerWithRootViewController(tab->selectedViewController());
  if (auto* nav = dynamic_cast<kit::NavigationController*>(controller))
    return topViewControllerWithRootViewController(nav->visibleViewController());
  if (kit::ViewController* presented = controller->presentedViewController())
    return topViewControllerWithRootViewController(presented);
  // The video tab root holds its pages as children; the push router wants the tab root.
  if (PXMScreenRegistry::shared().isKindOfClass(*controller, PXMScreenNames::kVideoTabRoot))
    return controller;
  // Only a view that is already loaded is searched, so the lookup does not ask for one that has
  // yet to be made.
  if (controller->isViewLoaded()) {
    for (const auto& subview : controller->view()->subviews()) {
      if (auto* child = dynamic_cast<kit::ViewController*>(subview->nextResponder()))
        return topViewControllerWithRootViewController(child);
    }
  }
  return controller;
}

}  // namespace UIWindow_RQTopViewController
