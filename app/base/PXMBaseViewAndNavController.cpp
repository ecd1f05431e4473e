#include "app/base/PXMBaseViewAndNavController.h"

#include "app/base/UINavigationBar+Extension.h"
#include "kit/render/Image.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/View.h"

namespace {
const kit::Color kScreenGrey = kit::Color::rgb(239, 239, 239);
}  // namespace

PXMBaseViewAndNavController::PXMBaseViewAndNavController(const std::string& title,
                                                         const std::string& toolBarImageName,
                                                         const std::string& selectedImageName) {
  kit::TabBarItem& item = tabBarItem();
  item.setTitle(title);
  item.setImage(kit::Image::named(toolBarImageName));
  item.setSelectedImage(kit::Image::named(selectedImageName));
}

void PXMBaseViewAndNavController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  view()->setBackgroundColor(kScreenGrey);
}

void PXMBaseViewAndNavController::viewWillAppear(bool animated) {
  kit::ViewController::viewWillAppear(animated);
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  nav->setNavigationBarHidden(false, true);
  kit::NavigationBar& bar = nav->navigationBar();
  UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
  bar.setBackgroundImage(nullptr, kit::BarMetrics::Default);
  bar.setTranslucent(true);
}
