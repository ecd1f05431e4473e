#pragma once

namespace kit {
class NavigationController;
class TabBarController;
class ViewController;
}  // namespace kit

// Finds the navigation controller or the first screen of a tab.
namespace UITabBarController_RQViewController {

// The tab's controller at `index` when the index is inside the controller list and that
// controller is a navigation controller; otherwise null.
kit::NavigationController* getTabBarIndexNavigationVC(const kit::TabBarController& tabs, long index);
kit::NavigationController* getTabBarSelectedNavigationVC(const kit::TabBarController& tabs);
// The first controller of that navigation stack; null without one, or with an empty stack.
kit::ViewController* getTabBarIndexRootVC(const kit::TabBarController& tabs, long index);
kit::ViewController* getTabBarSelectedRootVC(const kit::TabBarController& tabs);

}  // namespace UITabBarController_RQViewController
