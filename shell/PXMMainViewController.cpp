/*
 * Builds the tab bar root from a static table, giving each tab's first screen its own navigation
 * stack, and handles leaving a screen with Escape. setEscapeLeaves marks one screen, and
 * keyCommand later pops it if it is still on top of the selected tab's stack. showsBackButton uses
 * none of that state: it judges only the stack and the screen it is given. The mark is a weak
 * pointer, so it does not keep a removed screen alive.
 */
#include "shell/PXMMainViewController.h"

#include <functional>
#include <vector>

#include "account/PXMUserCenterViewController.h"
#include "app/base/PXMBaseNavigationController.h"
#include "catalogue/PXMGameController.h"
#include "catalogue/RQHandPickViewController.h"
#include "catalogue/RQVideoViewController.h"
#include "community/PXMBaseScrollViewController.h"
#include "kit/ui/Control.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Responder.h"
#include "kit/ui/TabBar.h"

namespace {

// `make` receives the three texts of its own row, in the order they are declared here.
struct TabSpec {
  const char* title;
  const char* image;
  const char* selectedImage;
  std::function<std::shared_ptr<kit::ViewController>(const char*, const char*, const char*)> make;
};

// Gives the different root classes one signature, so that a table row can name makeRoot<Root>
// directly; Root needs a constructor taking the three texts.
template <class Root>
std::shared_ptr<kit::ViewController> makeRoot(const char* title, const char* image, const char* selected) {
  return std::make_shared<Root>(title, image, selected);
}

const std::vector<TabSpec>& tabs() {
  static const std::vector<TabSpec> list = {
      {"精选", "sepcial_unselected", "tab_selected_sel", makeRoot<RQHandPickViewController>},
      {"视频", "video_unselected", "tab_video_sel", makeRoot<RQVideoViewController>},
      {"游戏", "playgame_unselected", "tab_game_sel", makeRoot<PXMGameController>},
      {"分享", "chose_unselected", "tab_hot_sel", makeRoot<PXMBaseScrollViewController>},
      {"我的", "tab_about_nor", "tab_about_sel", makeRoot<PXMUserCenterViewController>},
  };
  return list;
}

}  // namespace

std::shared_ptr<PXMMainViewController> PXMMainViewController::mainViewController() {
  auto root = std::make_shared<PXMMainViewController>();
  std::vector<std::shared_ptr<kit::ViewController>> controllers;
  for (const TabSpec& tab : tabs()) {
    auto nav = std::make_shared<PXMBaseNavigationController>(tab.make(tab.title, tab.image, tab.selectedImage));
    nav->tabBarItem().setTitlePositionAdjustment({0, -kTitleRaise});
    controllers.push_back(nav);
  }
  root->setViewControllers(controllers);
  kit::TabBar& bar = root->tabBar();
  bar.setTranslucent(true);
  bar.setBackgroundImage(nullptr);
  root->setSelectedIndex(0);
  return root;
}

bool PXMMainViewController::showsBackButton(const kit::NavigationController& navigation,
                                            kit::ViewController& screen) {
  // A stack of one screen has nothing to go back to, so two is the smallest size that can pass.
  if (navigation.viewControllers().size() < 2 || navigation.isNavigationBarHidden()) return false;
  const kit::NavigationItem& item = screen.navigationItem();
  // A left item that does something on a tap is the screen's own way back (PXMBackButton, or an
  // arrow of the screen's own); a tab root's title or logo there does nothing.
  for (const auto& left : item.leftBarButtonItems()) {
    if (!left) continue;
    if (left->hasAction()) return true;
    // An item without a custom view casts to null here and is passed over.
    auto* control = dynamic_cast<kit::Control*>(left->customView().get());
    if (control && control->isEnabled() && control->hasActions(kit::ControlEvent::TouchUpInside))
      return true;
  }
  // Reached when no left item acts on a tap. The platform's button then counts unless it is hidden
  // or left items take its place without supplementing it.
  return !item.hidesBackButton() &&
         (item.leftBarButtonItems().empty() || item.leftItemsSupplementBackButton());
}

void PXMMainViewController::setEscapeLeaves(const std::shared_ptr<kit::ViewController>& screen) {
  escapeLeaves_ = screen;
}

void PXMMainViewController::keyCommand(const std::string& key) {
  auto screen = escapeLeaves_.lock();
  auto* navigation = dynamic_cast<kit::NavigationController*>(selectedViewController());
  if (key == kit::kKeyEscape && screen && navigation &&
      navigation->topViewController() == screen.get()) {
    // Cleared before the pop, so one mark serves one Escape; the next one goes to the base class.
    escapeLeaves_.reset();
    navigation->popViewControllerAnimated(true);
    return;
  }
  PXMForwardedAppearance<kit::TabBarController>::keyCommand(key);
}
