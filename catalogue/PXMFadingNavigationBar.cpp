#include "catalogue/PXMFadingNavigationBar.h"

#include <algorithm>

#include "app/base/UINavigationBar+Extension.h"
#include "kit/render/Color.h"
#include "kit/render/Font.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ViewController.h"

namespace PXMFadingNavigationBar {

void tintBackItem(kit::ViewController& page, const kit::Color& color) {
  auto left = page.navigationItem().leftBarButtonItem();
  if (!left) return;
  left->setTintColor(color);
  // The back arrow is a button of its own: it draws in its own tint.
  if (const auto& button = left->customView()) button->setTintColor(color);
}

void apply(kit::ViewController& page, double r, bool clearLineView) {
  kit::NavigationController* nav = page.navigationController();
  if (!nav) return;
  kit::NavigationBar& bar = nav->navigationBar();
  UINavigationBar_Extension::setEt_backGroundColor(bar, kit::Color::white(std::min(r, 0.96), r));
  UINavigationBar_Extension::setEt_statusBarBackColor(bar, kit::Color::white(std::min(r, 0.96), r));
  UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::white(std::min(r, 0.79), r));
  if (clearLineView)
    if (auto line = UINavigationBar_Extension::et_bootomLineView(bar))
      line->setBackgroundColor(kit::Color::clear());
  UINavigationBar_Extension::setTitleTextColor(bar, kit::Color::white(0.96 - r, 1),
                                               kit::Font::systemFont(17));
  tintBackItem(page, kit::Color::white(0.96 - r, 1));
}

void restore(kit::ViewController& page) {
  kit::NavigationController* nav = page.navigationController();
  if (!nav) return;
  kit::NavigationBar& bar = nav->navigationBar();
  tintBackItem(page, kit::Color::rgb(84, 84, 84));
  UINavigationBar_Extension::setEt_backGroundColor(bar, kit::Color::clear());
  UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
  UINavigationBar_Extension::setEt_statusBarBackColor(bar, kit::Color::clear());
  UINavigationBar_Extension::setTitleTextColor(bar, kit::Color::whiteColor(),
                                               kit::Font::systemFont(17));
  if (auto line = UINavigationBar_Extension::et_bootomLineView(bar))
    line->setBackgroundColor(kit::Color::clear());
}

}  // namespace PXMFadingNavigationBar
