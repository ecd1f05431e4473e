/*
 * Looks up a tab's navigation controller by index and takes the first screen from its stack; the
 * variants for the selected tab pass selectedIndex through the same checks. The returned pointers
 * do not own their controllers.
 */
#include "shell/UITabBarController+RQViewController.h"

#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"

namespace UITabBarController_RQViewController {

kit::NavigationController* getTabBarIndexNavigationVC(const kit::TabBarController& tabs, long index) {
  const auto& controllers = tabs.viewControllers();
  // Checked while still signed: a negative index cast to size_t would become a huge one.
  if (index < 0 || index >= static_cast<long>(controllers.size())) return nullptr;
  return dynamic_cast<kit::NavigationController*>(controllers[static_cast<size_t>(index)].get());
}

kit::NavigationController* getTabBarSelectedNavigationVC(const kit::TabBarController& tabs) {
  return getTabBarIndexNavigationVC(tabs, tabs.selectedIndex());
}

kit::ViewController* getTabBarIndexRootVC(const kit::TabBarController& tabs, long index) {
  kit::NavigationController* nav = getTabBarIndexNavigationVC(tabs, index);
  // front() on an empty list is undefined, so emptiness is tested first.
  if (!nav || nav->viewControllers().empty()) return nullptr;
  return nav->viewControllers().front().get();
}

kit::ViewController* getTabBarSelectedRootVC(const kit::TabBarController& tabs) {
  return getTabBarIndexRootVC(tabs, tabs.selectedIndex());
}

}  // namespace UITabBarController_RQViewController
