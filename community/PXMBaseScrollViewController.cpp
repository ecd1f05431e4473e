/*
 * Shows two child screens side by side in a horizontally paging scroll view, under a strip whose
 * items select the page. The strip and the pager drive each other: a tap on an item moves the
 * content offset, and scrolling sets the strip's index once the nearest page changes. Views and
 * child screens are made by their accessors on first use, so code that reads the fields directly
 * must call the accessor first. The share button runs a flow of login, then ban check, then
 * editor, and its enabled state is the lock that keeps a second flow from starting.
 */
#include "community/PXMBaseScrollViewController.h"

#include <map>
#include <utility>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/controls/PXMHorScrollItem.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/PXMFont.h"
#include "community/PXMEditShareViewController.h"
#include "community/PXMHotspotController.h"
#include "community/PXMPermission.h"
#include "community/PXMWelfareViewController.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

namespace {

const kit::Color kShareItemOrange = kit::Color::rgb(254, 126, 0);
const kit::Color kBarLine = kit::Color::rgb(221, 221, 221);

}  // namespace

void PXMBaseScrollViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMBaseScrollViewController>([] {
    return std::make_shared<PXMBaseScrollViewController>(kTitle, "chose_unselected", "tab_hot_sel");
  });
}

// The scroll view holds a plain pointer to this object as its delegate and is shared with the view
// tree, so the pointer is cleared in case the scroll view outlives the screen.
PXMBaseScrollViewController::~PXMBaseScrollViewController() {
  if (scrollView_) scrollView_->setDelegate(nullptr);
}

// --- Views ------------------------------------------------------------------------------------

kit::ScrollView* PXMBaseScrollViewController::scrollView() {
  if (!scrollView_) {
    const kit::Rect screen = kit::Screen::main().bounds();
    scrollView_ =
        std::make_shared<kit::ScrollView>(kit::Rect{0, 0, screen.width(), screen.height()});
    // Two pages wide, so a 375-point screen gives 750; the zero height leaves nothing to scroll
    // vertically.
    scrollView_->setContentSize({2 * screen.width(), 0});
    scrollView_->setPagingEnabled(true);
    scrollView_->setBounces(false);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setScrollsToTop(false);
    scrollView_->setScrollEnabled(true);
    scrollView_->setDelegate(this);
  }
  return scrollView_.get();
}

PXMHorScrollItem* PXMBaseScrollViewController::horItem() {
  if (!horItem_) {
    horItem_ = std::make_shared<PXMHorScrollItem>();
    horItem_->setTranslatesAutoresizingMaskIntoConstraints(false);
    horItem_->setItemNames({kWelfareTitle, kHotspotTitle});
    horItem_->setIndex(0);
    // This object owns the strip and the strip owns the block, so a strong capture would form a
    // cycle and neither would be freed.
    kit::Weak<PXMBaseScrollViewController> weak(this);
    horItem_->setDidSelectItemBlock([weak](kit::IndexPath indexPath) {
      PXMBaseScrollViewController* self = weak.get();
      if (!self) return;
      const double width = kit::Screen::main().bounds().width();
      // Pages sit at multiples of the screen width, as laid out in loadChildVC: on a 375-point
      // screen item 1 jumps to x = 375, without animation.
      self->scrollView()->setContentOffset({indexPath.item() * width, 0}, false);
    });
  }
  return horItem_.get();
}

PXMWelfareViewController* PXMBaseScrollViewController::welfareVC() {
  if (!welfareVC_) welfareVC_ = std::make_shared<PXMWelfareViewController>();
  return welfareVC_.get();
}

PXMHotspotController* PXMBaseScrollViewController::hotspotVC() {
  if (!hotspotVC_) hotspotVC_ = std::make_shared<PXMHotspotController>();
  return hotspotVC_.get();
}

void PXMBaseScrollViewController::loadView() {
  kit::ViewController::loadView();
  // Called for their side effect: the lines below pass the fields themselves, which stay null
  // until the accessors have run.
  scrollView();
  horItem();
  // The strip lies over the pager.
  view()->addSubview(scrollView_);
  view()->addSubview(horItem_);
  std::map<std::string, kit::View*> views{{"_horItem", horItem_.get()}};
  kit::LayoutConstraint::activate(kit::LayoutConstraint::visualFormat("H:|[_horItem]|", {}, views));
  kit::LayoutConstraint::activate({
      kit::LayoutConstraint::make(horItem_.get(), kit::LayoutAttribute::Top,
                                  kit::LayoutRelation::Equal, view().get(),
                                  kit::LayoutAttribute::Top, 1, kStripTop),
      kit::LayoutConstraint::make(horItem_.get(), kit::LayoutAttribute::Height,
                                  kit::LayoutRelation::Equal, nullptr,
                                  kit::LayoutAttribute::NotAnAttribute, 1, kStripHeight),
  });
}

void PXMBaseScrollViewController::viewDidLoad() {
  PXMBaseViewAndNavController::viewDidLoad();
  setNavigationLeftItemName(kTitle);
  setNavigationRightItem();
  loadChildVC();
  setAutomaticallyAdjustsScrollViewInsets(false);
}

// The bar belongs to the navigation controller, not to this screen, so its line colour is set
// again at each appearance. Without a navigation controller the step is skipped.
void PXMBaseScrollViewController::viewWillAppear(bool animated) {
  PXMBaseViewAndNavController::viewWillAppear(animated);
  if (kit::NavigationController* nav = navigationController())
    UINavigationBar_Extension::setEt_bootomLineColor(nav->navigationBar(), kBarLine);
}

// Each child is added as a child controller first, then its view is framed and placed in the
// pager, and only then is it told that the move is complete. The first page starts at x = 0 and
// the second one screen width further right, which is the spacing the strip's block relies on.
void PXMBaseScrollViewController::loadChildVC() {
  const kit::Rect screen = kit::Screen::main().bounds();
  const double w = screen.width(), h = screen.height();
  welfareVC();
  hotspotVC();
  addChildViewController(welfareVC_);
  welfareVC_->view()->setFrame({0, 0, w, h});
  scrollView()->addSubview(welfareVC_->view());
  welfareVC_->didMoveToParentViewController(this);
  addChildViewController(hotspotVC_);
  hotspotVC_->view()->setFrame({w, 0, w, h});
  scrollView()->addSubview(hotspotVC_->view());
  hotspotVC_->didMoveToParentViewController(this);
}

// --- Paging -----------------------------------------------------------------------------------

void PXMBaseScrollViewController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  if (scrollView != scrollView_.get()) return;
  const double width = scrollView->bounds().width();
  // Before layout the width can be zero, and the division below needs a positive one.
  if (width <= 0) return;
  // Adding 0.5 before truncating rounds to the nearest page: at width 375 an offset of 180 gives
  // 0.98, so page 0, and 190 gives about 1.007, so page 1.
  const auto index = int64_t(scrollView->contentOffset().x / width + 0.5);
  // Scroll callbacks come many times per drag, so the strip is touched only when the page really
  // changes.
  if (index != horItem()->index()) horItem()->setIndex(index);
}

// --- Sharing ----------------------------------------------------------------------------------

void PXMBaseScrollViewController::setNavigationRightItem() {
  navigationItem().setRightBarButtonItems({});
  shareItem_ = kit::BarButtonItem::withTitle(kShareItemTitle, kit::BarButtonItemStyle::Plain);
  kit::Weak<PXMBaseScrollViewController> weak(this);
  shareItem_->setAction(
      [weak](kit::BarButtonItem* item) {
        if (auto* self = weak.get()) self->clickShareItem(item);
      },
      this);
  kit::BarTextAttributes attributes;
  attributes.font = PXMFont::shareFont().playAndVideoFont();
  shareItem_->setTitleTextAttributes(attributes, kit::ControlState::Normal);
  shareItem_->setTintColor(kShareItemOrange);
  navigationItem().setRightBarButtonItems({shareItem_});
}

void PXMBaseScrollViewController::clickShareItem(kit::BarButtonItem* sender) {
  if (!sender || !sender->isEnabled()) return;
  // One flow at a time: the button stays off until the flow ends.
  sender->setEnabled(false);
  // The rest of the flow needs shared ownership of the button, which the raw sender lacks, so it
  // is matched against the field. Any other sender is enabled again and ignored.
  std::shared_ptr<kit::BarButtonItem> item = sender == shareItem_.get() ? shareItem_ : nullptr;
  if (!item) {
    sender->setEnabled(true);
    return;
  }
  if (PXMUserAccountViewModel::shareUserAccount().isUserLogin()) {
    continueShare(item);
    return;
  }
  // Enabled again before login is presented, because a login that is abandoned, or a login screen
  // that can't be made, ends the flow with no later step to do it.
  item->setEnabled(true);
  PXMScreenArgs args;
  args.values[kScreenArgIsDismiss] = true;
  // The login screen may finish after this screen or its button is gone, so both are held weakly
  // and checked before the flow resumes.
  kit::Weak<PXMBaseScrollViewController> weak(this);
  std::weak_ptr<kit::BarButtonItem> weakItem = item;
  args.done = [weak, weakItem](bool loggedIn) {
    if (!loggedIn) return;
    PXMBaseScrollViewController* self = weak.get();
    auto button = weakItem.lock();
    if (!self || !button) return;
    // Takes the lock again, since continueShare expects a disabled button and enables it when it
    // ends.
    button->setEnabled(false);
    self->continueShare(button);
  };
  auto login = PXMScreenRegistry::shared().make(PXMScreenNames::kLogAndReg, args);
  if (!login) return;
  login->setHidesBottomBarWhenPushed(true);
  presentViewController(std::make_shared<PXMBaseNavigationController>(login), true);
}

// Second half of the flow, reached with the user logged in and the button disabled. A non-null
// first entry in the welfare screen's list means a ban: its alert is shown instead of the editor,
// and the button comes back through the alert's callback. An empty list or a null first entry lets
// the editor open.
void PXMBaseScrollViewController::continueShare(const std::shared_ptr<kit::BarButtonItem>& item) {
  const auto& bans = welfareVC()->perssionArr();
  if (!bans.empty() && bans.front()) {
    std::weak_ptr<kit::BarButtonItem> weakItem = item;
    presentViewController(PXMWelfareViewController::banAlert(*bans.front(),
                                                             [weakItem] {
                                                               if (auto button = weakItem.lock())
                                                                 button->setEnabled(true);
                                                             }),
                          true);
    return;
  }
  auto editor = std::make_shared<PXMEditShareViewController>();
  editor->setHidesBottomBarWhenPushed(true);
  if (kit::NavigationController* nav = navigationController())
    nav->pushViewController(editor, true);
  // Runs even when there is no navigation controller to push onto, so the button can't stay
  // disabled.
  item->setEnabled(true);
}
