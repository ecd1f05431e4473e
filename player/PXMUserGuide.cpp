/*
 * Lays the help pictures side by side in a paged scroll area that fills the guide, and turns taps
 * into page changes or into closing. The constructor builds everything; afterwards
 * scrollViewGestureTap decides from the tap's x and the current scroll offset. Closing stores the
 * seen flag, removes the view and then runs the completion.
 */
#include "player/PXMUserGuide.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "util/CoBaseUtils.h"
#include "kit/core/UserDefaults.h"
#include "kit/render/Color.h"
#include "kit/render/Image.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"

std::shared_ptr<PXMUserGuide> PXMUserGuide::userGuide() {
  return std::make_shared<PXMUserGuide>();
}

PXMUserGuide::PXMUserGuide() {
  // Must come before addSubview, because this call creates the scrollView_ member passed there.
  kit::ScrollView* area = scrollView();
  addSubview(scrollView_);
  area->setTranslatesAutoresizingMaskIntoConstraints(false);
  const std::map<std::string, kit::View*> views = {{"_scrollView", area}};
  addConstraints(kit::LayoutConstraint::visualFormat("H:|-0-[_scrollView]-0-|", {}, views));
  addConstraints(kit::LayoutConstraint::visualFormat("V:|-0-[_scrollView]-0-|", {}, views));
  setBackgroundColor(kit::Color::clear());
  setupUI();
}

PXMUserGuide::~PXMUserGuide() = default;

bool PXMUserGuide::isShowed() const {
  return kit::UserDefaults::standard().boolForKey(kShowedKey) && !CoBaseUtils::isFirstLaunching();
}

kit::ScrollView* PXMUserGuide::scrollView() {
  if (!scrollView_) {
    scrollView_ = std::make_shared<kit::ScrollView>();
    scrollView_->setPagingEnabled(true);
    scrollView_->setAlwaysBounceHorizontal(true);
    scrollView_->setDelegate(this);
    tap_ = std::make_shared<kit::TapGestureRecognizer>();
    tap_->addTarget(this, &PXMUserGuide::scrollViewGestureTap);
    scrollView_->addGestureRecognizer(tap_);
  }
  return scrollView_.get();
}

// The player shows the guide in landscape, so a page is as wide as the screen's longer side and
// as high as its shorter one, whichever way round the screen reports its bounds.
void PXMUserGuide::setupUI() {
  kit::Size screen = kit::Screen::main().bounds().size;
  const double pageW = std::max(screen.width, screen.height);
  const double pageH = std::min(screen.width, screen.height);
  for (int i = 1; i <= kPageCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, kPageImageFormat, i);
    auto page = std::make_shared<kit::ImageView>(kit::Image::named(name));
    // On a screen of 667 by 375 the pages start at 0, 667 and 1334, and the content is 2001 wide.
    page->setFrame(kit::Rect{(i - 1) * pageW, 0, pageW, pageH});
    scrollView()->addSubview(page);
  }
  scrollView()->setContentSize(kit::Size{kPageCount * pageW, pageH});
}

void PXMUserGuide::scrollViewGestureTap(kit::TapGestureRecognizer* recognizer) {
  // Measured in the guide and not in the scroll area, so x is a place on the screen whatever page
  // is showing.
  const double x = recognizer->locationInView(this).x;
  const double g = bounds().size.width;
  kit::ScrollView* area = scrollView();
  const kit::Point offset = area->contentOffset();
  const double ox = offset.x;
  if (x <= kBackZone * g) {
    // Goes back from the second or third page. Offsets below one page width are left alone, as
    // there is no page before the first.
    if (g <= ox && ox <= 2 * g) area->setContentOffset(kit::Point{ox - g, offset.y}, true);
    return;
  }
  if (x >= kForwardZone * g) {
    // Goes forward from the first or second page; an offset already past the second is left alone.
    if (ox <= g) area->setContentOffset(kit::Point{ox + g, offset.y}, true);
    return;
  }
  // The middle closes the guide from the last page only.
  if (ox < 2 * g - 1) return;
  // Reached with an offset of at least two page widths less one point, which tolerates a small
  // rounding of the last page's offset.
  kit::UserDefaults::standard().setBool(kShowedKey, true);
  auto keep = shared_from_this();  // the superview may hold the last reference
  removeFromSuperview();
  if (completionBlock_) {
    // Runs a copy, so the block may replace completionBlock_ while it is running.
    auto completion = completionBlock_;
    completion();
  }
}
