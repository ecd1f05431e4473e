#pragma once

#include <memory>
#include <vector>

#include "kit/core/Object.h"
#include "kit/ui/ViewController.h"

namespace kit {

class TabBar;
class TabBarController;

// Asked and told about tab switches made by the user (the platform's
// UITabBarControllerDelegate); switches made in code are not reported.
class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = 0;  // a protocol stays abstract (see kit::Weak)
  virtual bool shouldSelectViewController(TabBarController* tabs, ViewController* vc) {
    (void)tabs, (void)vc;
    return true;
  }
  virtual void didSelectViewController(TabBarController* tabs, ViewController* vc) { (void)tabs, (void)vc; }
};
inline TabBarControllerDelegate::~TabBarControllerDelegate() = default;

// Tabs of controllers over a tab bar (the platform's UITabBarController). The selected
// child's view fills the container and is the only one that gets appearance calls; the bar
// sits at the bottom and hides while the selected navigation stack shows a controller that
// asked for it (hidesBottomBarWhenPushed), sliding with the push and pop. Tapping the
// selected tab again takes its navigation stack back to the root.
class TabBarController : public ViewController {
 public:
  TabBarController();
  ~TabBarController() override;

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
  // Keeps the selected controller when it is still in the list; otherwise selects the first.
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
  // -1 when there are no tabs.
  int selectedIndex() const { return selected_; }
  // An index outside the tabs is ignored.
  void setSelectedIndex(int index);
  ViewController* selectedViewController() const;
  void setSelectedViewController(const ViewController* controller);

  TabBar& tabBar();
  const std::shared_ptr<TabBar>& tabBarPtr() const { return bar_; }

  TabBarControllerDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(Weak<TabBarControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  // Whether `controller` is the selected child or inside it (what the tab bar serves).
  bool showsChild(const ViewController* controller) const;
  // Whether the bar shows for the selected child (not hidden by a pushed controller).
  bool isTabBarShown() const;
  // Puts the bar in its place and visibility for the selected child now (navigation
  // controllers call it when their stack changed).
  void updateTabBar();

  void loadView() override;
  std::vector<ViewController*> childrenForAppearanceForwarding() const override;

  // Rotation is the selected child's to decide (without one, the defaults).
  unsigned supportedInterfaceOrientations() const override;
  InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
  bool shouldAutorotate() const override;

 private:
  friend class NavigationController;
  class ContainerView;
  void layoutContainer();
  void layoutSelected();
  void userSelected(int index);
  bool selectedHidesBar() const;
  bool barSliding() const;

  std::vector<std::shared_ptr<ViewController>> tabs_;
  int selected_ = -1;
  std::shared_ptr<TabBar> bar_;
  std::shared_ptr<Object> barDelegate_;
  Weak<TabBarControllerDelegate> delegate_;
};

}  // namespace kit
