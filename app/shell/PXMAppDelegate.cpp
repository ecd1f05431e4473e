#include "app/shell/PXMAppDelegate.h"

#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/shell/PXMMainViewController.h"
#include "kit/render/Image.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/ui/Device.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/Toolbar.h"
#include "kit/ui/Window.h"

namespace {
const kit::Color kAccentOrange = kit::Color(254 / 255.0, 126 / 255.0, 0, 1);
const kit::Color kScreenGrey = kit::Color(239 / 255.0, 239 / 255.0, 239 / 255.0, 1);

int gTabBarAppearance = 0;
int gToolbarAppearance = 0;
}  // namespace

bool PXMAppDelegate::didFinishLaunching(const LaunchOptions&) {
  // The entries of the libraries with screens, register<Library>Screens(PXMScreenRegistry&),
  // are called first here, before any screen is built (see app/base/PXMScreenRegistry.h).
  UINavigationBar_Extension::load();
  UIViewController_RQStatistics::load();
  setupSettingUnit();
  // The interface turns with the phone where the screen on top allows it (the player).
  kit::Device::current().beginGeneratingDeviceOrientationNotifications();

  window_ = std::make_shared<kit::Window>(kit::Screen::main().bounds());
  window_->setBackgroundColor(kScreenGrey);
  window_->setRootViewController(PXMMainViewController::mainViewController());
  window_->makeKeyAndVisible();
  return true;
}

void PXMAppDelegate::didReceiveMemoryWarning() { kit::RemoteImageLoader::shared().clearMemory(); }

void PXMAppDelegate::willTerminate() { kit::Device::current().endGeneratingDeviceOrientationNotifications(); }

void PXMAppDelegate::setupSettingUnit() {
  if (gTabBarAppearance) kit::View::removeAppearanceHook(gTabBarAppearance);
  gTabBarAppearance = kit::View::addAppearance<kit::TabBar>([](kit::TabBar& bar) { bar.setTintColor(kAccentOrange); });
  if (gToolbarAppearance) kit::View::removeAppearanceHook(gToolbarAppearance);
  gToolbarAppearance = kit::View::addAppearance<kit::Toolbar>([](kit::Toolbar& bar) {
    bar.setBackgroundImage(kit::Image::named("white_nav_color"), kit::BarPosition::Any, kit::BarMetrics::Default);
    bar.setTintColor(kit::Color::whiteColor());
  });
}

void PXMAppDelegate::changeRootViewController() {
  if (window_) window_->setRootViewController(PXMMainViewController::mainViewController());
}
