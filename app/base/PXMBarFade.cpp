#include "app/base/PXMBarFade.h"

#include <algorithm>

#include "app/base/UINavigationBar+Extension.h"
#include "kit/core/Geometry.h"
#include "kit/render/Color.h"
#include "kit/render/Font.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ViewController.h"

namespace {

void tintBackItem(kit::ViewController& page, const kit::Color& color) {
  auto left = page.navigationItem().leftBarButtonItem();
  if (!left) return;
  left->setTintColor(color);
  // The back arrow is a button of its own: it draws in its own tint.
  if (const auto& button = left->customView()) button->setTintColor(color);
}

}  // namespace

double PXMBarFade::ratioOverHeader(double y, double headerHeight) {
  if (y <= 0) return 0;
  const double range = headerHeight - kBarHeight;
  return range >= y ? std::min(y / range, 1.0) : 1.0;
}

void PXMBarFade::paint(kit::ViewController& page, double ratio, bool clearLineView) const {
  kit::NavigationController* nav = page.navigationController();
  if (!nav) return;
  kit::NavigationBar& bar = nav->navigationBar();
  // Past either end of the fade (an offset beyond the distance, a pull above the top) the bar
  // stays as at that end: no alpha above 1 or below 0, no grey below black.
  const double r = std::clamp(ratio, 0.0, 1.0);
  const kit::Color titleColor = kit::Color::white(std::max(0.96 - r, 0.0), 1);
  const bool grey = colors == Colors::Grey;
  const kit::Color background = kit::Color::white(grey ? 0.96 : std::min(r, 0.96), r);
  UINavigationBar_Extension::setEt_backGroundColor(bar, background);
  UINavigationBar_Extension::setEt_statusBarBackColor(bar, background);
  UINavigationBar_Extension::setEt_bootomLineColor(
      bar, kit::Color::white(grey ? 0.76 : std::min(r, 0.79), r));
  if (clearLineView)
    if (auto line = UINavigationBar_Extension::et_bootomLineView(bar))
      line->setBackgroundColor(kit::Color::clear());
  UINavigationBar_Extension::setTitleTextColor(bar, titleColor, kit::Font::systemFont(17));
  tintBackItem(page, titleColor);
}

void PXMBarFade::leave(kit::ViewController& page) const {
  kit::NavigationController* nav = page.navigationController();
  if (!nav) return;
  kit::NavigationBar& bar = nav->navigationBar();
  if (leaves == Leaves::Restored) tintBackItem(page, kit::Color::rgb(84, 84, 84));
  UINavigationBar_Extension::setEt_backGroundColor(bar, kit::Color::clear());
  UINavigationBar_Extension::setEt_statusBarBackColor(bar, kit::Color::clear());
  UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
  if (leaves != Leaves::Restored) return;
  UINavigationBar_Extension::setTitleTextColor(bar, kit::Color::whiteColor(),
                                               kit::Font::systemFont(17));
  if (auto line = UINavigationBar_Extension::et_bootomLineView(bar))
    line->setBackgroundColor(kit::Color::clear());
}

kit::AffineTransform PXMStretchyHeader::transform(double y, double height) {
  if (y > 0 || height <= 0) return kit::AffineTransform::identity();
  const double s = 1 - y / height;
  return kit::AffineTransform::translation(0, y * 0.5).scaled(s, s);
}
