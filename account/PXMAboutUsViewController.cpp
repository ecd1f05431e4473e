/*
 * Builds a static information page in code and hides one action behind a tap gesture. loadView()
 * creates and places the labels without their texts; viewDidLoad() then fills them in and attaches
 * the gesture, so the views must exist by then. The navigation bar is styled in the appearance
 * callbacks instead, because it belongs to the navigation controller and not to this page.
 */
#include "account/PXMAboutUsViewController.h"

#include <cstdio>
#include <string>

#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "util/PXMSwitchTool.h"
#include "kit/core/Bundle.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"

namespace {

// Measured from the root view's top edge. With the logo 80 points high and a gap of 14, the
// version label starts at 114 + 80 + 14 = 208.
constexpr double kLogoTop = 114;
constexpr double kMargin = 30;

}  // namespace

std::shared_ptr<PXMAboutUsViewController> PXMAboutUsViewController::aboutUsViewController() {
  return std::make_shared<PXMAboutUsViewController>();
}

PXMAboutUsViewController::PXMAboutUsViewController() = default;
PXMAboutUsViewController::~PXMAboutUsViewController() = default;

// The page's views: the logo in the upper middle, the version under it, the slogan and
// contact lines below, the copyright line at the bottom.
void PXMAboutUsViewController::loadView() {
  auto root = std::make_shared<kit::View>();
  setView(root);
  logoView_ = std::make_shared<kit::ImageView>(kit::Image::named(kLogoImageName));
  // The image is centred in its 80-point square at its own size instead of being stretched to fill
  // it.
  logoView_->setContentMode(kit::ContentMode::Center);
  versionLabel_ = std::make_shared<kit::Label>();
  versionLabel_->setFont(kit::Font::systemFont(15));
  versionLabel_->setTextColor(kit::Color::rgb(84, 84, 84));
  versionLabel_->setTextAlignment(kit::TextAlignment::Center);
  tipLabel_ = std::make_shared<kit::Label>();
  tipLabel_->setFont(kit::Font::systemFont(13));
  tipLabel_->setTextColor(kit::Color::rgb(127, 127, 127));
  tipLabel_->setTextAlignment(kit::TextAlignment::Center);
  // Zero lifts the limit on lines; the slogan text holds line breaks and needs several.
  tipLabel_->setNumberOfLines(0);
  copyRightLabel_ = std::make_shared<kit::Label>();
  copyRightLabel_->setFont(kit::Font::systemFont(11));
  copyRightLabel_->setTextColor(kit::Color::rgb(158, 158, 158));
  copyRightLabel_->setTextAlignment(kit::TextAlignment::Center);
  // The casts give the list a single element type, so that one loop can prepare all four views.
  for (const std::shared_ptr<kit::View>& v :
       {std::static_pointer_cast<kit::View>(logoView_),
        std::static_pointer_cast<kit::View>(versionLabel_),
        std::static_pointer_cast<kit::View>(tipLabel_),
        std::static_pointer_cast<kit::View>(copyRightLabel_)}) {
    // Otherwise the view's frame would be turned into constraints of its own, which would compete
    // with the ones activated below.
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(v);
  }
  kit::View* r = root.get();
  // Activated only after the views are in the root, since a constraint needs both its views in one
  // hierarchy. The three labels get no height here: it follows from their text and font.
  kit::LayoutConstraint::activate({
      logoView_->topAnchor().constraintEqualToAnchor(r->topAnchor(), kLogoTop),
      logoView_->centerXAnchor().constraintEqualToAnchor(r->centerXAnchor()),
      logoView_->widthAnchor().constraintEqualToConstant(80),
      logoView_->heightAnchor().constraintEqualToConstant(80),
      versionLabel_->topAnchor().constraintEqualToAnchor(logoView_->bottomAnchor(), 14),
      versionLabel_->leftAnchor().constraintEqualToAnchor(r->leftAnchor(), kMargin),
      versionLabel_->rightAnchor().constraintEqualToAnchor(r->rightAnchor(), -kMargin),
      tipLabel_->topAnchor().constraintEqualToAnchor(versionLabel_->bottomAnchor(), 40),
      tipLabel_->leftAnchor().constraintEqualToAnchor(r->leftAnchor(), kMargin),
      tipLabel_->rightAnchor().constraintEqualToAnchor(r->rightAnchor(), -kMargin),
      copyRightLabel_->bottomAnchor().constraintEqualToAnchor(r->bottomAnchor(), -24),
      copyRightLabel_->leftAnchor().constraintEqualToAnchor(r->leftAnchor(), kMargin),
      copyRightLabel_->rightAnchor().constraintEqualToAnchor(r->rightAnchor(), -kMargin),
  });
}

void PXMAboutUsViewController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  navigationItem().setTitle(kTitle);
  view()->setBackgroundColor(kit::Color::whiteColor());
  tipLabel_->setText(kSloganText);
  copyRightLabel_->setText(kCopyRightText);
  // snprintf cuts a longer version text to fit the buffer and still terminates it.
  char version[128];
  std::snprintf(version, sizeof version, kVersionFormat,
                kit::Bundle::main().shortVersion().c_str());
  versionLabel_->setText(version);
  addRevertGesture();
}

void PXMAboutUsViewController::addRevertGesture() {
  auto taps = std::make_shared<kit::TapGestureRecognizer>();
  taps->numberOfTapsRequired = kRevertTaps;
  taps->numberOfTouchesRequired = kRevertTouches;
  // The view keeps the recognizer and the controller keeps the view, so a strong capture here
  // would form a cycle and the page would never be freed.
  kit::Weak<PXMAboutUsViewController> weak(this);
  taps->addTarget(
      [weak](kit::GestureRecognizer& g) {
        // The handler acts on the recognized state alone, so other state changes of the gesture do
        // not trigger the switch.
        if (g.state() != kit::kGestureRecognized) return;
        if (auto* self = weak.get()) self->changeRootViewController();
      },
      this);
  view()->addGestureRecognizer(taps);
}

void PXMAboutUsViewController::changeRootViewController() {
  // The mark is set before the rebuild, so that whatever reads it while the new root is being made
  // already finds the new value.
  PXMSwitchTool::setNormalUser(true);
  PXMScreenRegistry::shared().changeRootViewController();
}

// Runs at each appearance and not once at load: the bar is shared by the pages of the stack, and
// another page may have restyled it in between. Without a navigation controller there is no bar to
// style.
void PXMAboutUsViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  kit::NavigationBar& bar = nav->navigationBar();
  bar.setBackgroundImage(kit::Image::named(kNavImageName), kit::BarMetrics::Default);
  bar.setTitleTextAttributes({kit::Font::systemFont(17), kit::Color::rgb(84, 84, 84)});
}

void PXMAboutUsViewController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  if (kit::NavigationController* nav = navigationController())
    UINavigationBar_Extension::setEt_bootomLineColor(nav->navigationBar(),
                                                     kit::Color::rgb(203, 203, 203));
}
