#include "app/base/PXMBaseViewController.h"

#include <typeindex>

#include "app/base/UINavigationBar+Extension.h"
#include "app/util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/KeyboardManager.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/View.h"

namespace {
const kit::Color kScreenGrey = kit::Color::rgb(239, 239, 239);
const kit::Color kTitleGrey = kit::Color::rgb(84, 84, 84);
}  // namespace

void PXMBaseViewController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  if (kit::NavigationController* nav = navigationController())
    nav->navigationBar().setTranslucent(true);

  // The comment bar moves itself above the keyboard: a comment screen exempts its own class
  // from the shared keyboard avoidance; every other screen switches it on.
  kit::KeyboardManager& keyboard = kit::KeyboardManager::sharedManager();
  const std::type_index self(typeid(*this));
  if (isHaveComment()) {
    keyboard.disabledDistanceHandlingClasses().insert(self);
    keyboard.disabledToolbarClasses().insert(self);
  } else {
    keyboard.disabledDistanceHandlingClasses().erase(self);
    keyboard.disabledToolbarClasses().erase(self);
    keyboard.setEnabled(true);
  }

  updateComment_ = false;
  view()->setBackgroundColor(kScreenGrey);
  auto back = kit::BarButtonItem::withImage(kit::Image::named(kBackImageName));
  back->setTarget(this, &PXMBaseViewController::backButtonClick);
  back->setImageInsets({0, -10, 0, 0});
  navigationItem().setLeftBarButtonItem(back);
}

void PXMBaseViewController::viewWillAppear(bool animated) {
  kit::ViewController::viewWillAppear(animated);
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  nav->setNavigationBarHidden(false, true);
  kit::NavigationBar& bar = nav->navigationBar();
  bar.setBackgroundImage(kit::Image::named(kBarImageName), kit::BarMetrics::Default);
  UINavigationBar_Extension::setTitleTextColor(bar, kTitleGrey,
                                               PXMFont::shareFont().navigationLeftTitleFont());
}

void PXMBaseViewController::viewDidAppear(bool animated) {
  kit::ViewController::viewDidAppear(animated);
  if (kit::NavigationController* nav = navigationController()) nav->navigationBar().setAlpha(1);
}

void PXMBaseViewController::backButtonClick() {
  view()->endEditing(true);
  if (isDismiss_ || presentingViewController()) {
    dismissViewController(true);
    return;
  }
  if (kit::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
