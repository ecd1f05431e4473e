/*
 * Keeps a list of child controllers, the bar's items and the one child view in the container in
 * step. The selected index is the shared state from which the bar's highlight, the appearance
 * calls, rotation and the bar's visibility follow. A tap travels from the bar through a small
 * delegate object to setSelectedIndex, which code may also call directly; it swaps the views under
 * the bar and lays out again. Layout places the bar first, then the selected view, and last tells
 * that child how much of its top and bottom is covered.
 */
#include "kit/ui/TabBarController.h"

#include <algorithm>

#include "kit/ui/NavigationController.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/View.h"

namespace kit {

namespace {
// The tab bar asks the controller before and after a tap.
class BarDelegate : public Object, public TabBarDelegate {
 public:
  explicit BarDelegate(TabBarController* tabs) : tabs_(tabs) {}
  // Refuses the tap when the controller is gone or no tab owns the item; otherwise the
  // controller's delegate decides, and without a delegate the tap is allowed.
  bool shouldSelectItem(TabBar*, TabBarItem* item) override {
    TabBarController* tabs = tabs_.get();
    if (!tabs) return false;
    ViewController* vc = controllerFor(*tabs, item);
    if (!vc) return false;
    auto* d = tabs->delegate();
    return !d || d->shouldSelectViewController(tabs, vc);
  }
  void didSelectItem(TabBar*, TabBarItem* item) override {
    TabBarController* tabs = tabs_.get();
    if (!tabs) return;
    auto& list = tabs->viewControllers();
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i]->tabBarItemPtr().get() != item) continue;
      // A copy of the shared pointer, so the child stays alive for the calls below even if one of
      // them replaces the tab list that `list` refers to.
      auto vc = list[i];
      // The bar changing its own selection does not touch selectedIndex, so equality here means
      // that the tab was already shown before the tap.
      if (int(i) == tabs->selectedIndex()) {
        // Tapping the shown tab again goes back to its stack's root.
        if (auto* nav = dynamic_cast<NavigationController*>(vc.get())) nav->popToRootViewController(true);
      } else {
        tabs->setSelectedIndex(int(i));
      }
      // Reached in both cases, so the delegate also hears of a tap on the tab that was already
      // shown.
      if (auto* d = tabs->delegate()) d->didSelectViewController(tabs, vc.get());
      return;
    }
  }

 private:
  static ViewController* controllerFor(TabBarController& tabs, TabBarItem* item) {
    for (auto& c : tabs.viewControllers())
      if (c->tabBarItemPtr().get() == item) return c.get();
    return nullptr;
  }
  // Weak, because the controller owns this object through barDelegate_ and a strong pointer back
  // would form a cycle.
  Weak<TabBarController> tabs_;
};
}  // namespace

// Passes the container's layout on to the controller, so that a size change places the bar and the
// selected view anew. With the controller gone, the weak owner turns the pass into a plain view
// layout.
class TabBarController::ContainerView : public View {
 public:
  ContainerView(const Rect& frame, TabBarController* owner) : View(frame), owner_(owner) {}
  void layoutSubviews() override {
    View::layoutSubviews();
    if (auto* tabs = owner_.get()) tabs->layoutContainer();
  }

 private:
  Weak<TabBarController> owner_;
};

// The bar is made here and not in loadView, so items and selection can be set before a view is
// loaded. It starts as a strip at the bottom of the screen: at a screen height of 667 its y is 667
// - 49 = 618.
TabBarController::TabBarController() {
  Rect screen = Screen::main().bounds();
  bar_ = std::make_shared<TabBar>(Rect{0, screen.height() - TabBar::kHeight, screen.width(), TabBar::kHeight});
  auto barDelegate = std::make_shared<BarDelegate>(this);
  bar_->setDelegate(barDelegate.get());
  // The bar holds its delegate weakly, so this member is what keeps the delegate object alive.
  barDelegate_ = barDelegate;
}

TabBarController::~TabBarController() = default;

TabBar& TabBarController::tabBar() { return *bar_; }

// Null for -1 and for an index past the list, so callers test the pointer and need no range check
// of their own.
ViewController* TabBarController::selectedViewController() const {
  return selected_ >= 0 && size_t(selected_) < tabs_.size() ? tabs_[size_t(selected_)].get() : nullptr;
}

std::vector<ViewController*> TabBarController::childrenForAppearanceForwarding() const {
  if (ViewController* vc = selectedViewController()) return {vc};
  return {};
}

unsigned TabBarController::supportedInterfaceOrientations() const {
  ViewController* vc = selectedViewController();
  return vc ? vc->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

InterfaceOrientation TabBarController::preferredInterfaceOrientationForPresentation() const {
  ViewController* vc = selectedViewController();
  return vc ? vc->preferredInterfaceOrientationForPresentation()
            : ViewController::preferredInterfaceOrientationForPresentation();
}

bool TabBarController::shouldAutorotate() const {
  ViewController* vc = selectedViewController();
  return vc ? vc->shouldAutorotate() : ViewController::shouldAutorotate();
}

// Climbs from the controller through its parents, so a controller deep inside the selected tab's
// stack counts too. Without a selected tab the walk ends before a null could be compared, and the
// answer is false.
bool TabBarController::showsChild(const ViewController* controller) const {
  ViewController* selected = selectedViewController();
  for (const ViewController* vc = controller; vc; vc = vc->parentViewController())
    if (vc == selected) return true;
  return false;
}

// Starts at 1 because the root was not pushed, so its flag does not count. One flagged controller
// hides the bar for those above it as well: with root, A (flagged) and B on the stack, the bar
// stays hidden on B.
bool TabBarController::selectedHidesBar() const {
  auto* nav = dynamic_cast<NavigationController*>(selectedViewController());
  if (!nav) return false;
  auto& stack = nav->viewControllers();
  for (size_t i = 1; i < stack.size(); ++i)
    if (stack[i]->hidesBottomBarWhenPushed()) return true;
  return false;
}

bool TabBarController::isTabBarShown() const { return !selectedHidesBar(); }

bool TabBarController::barSliding() const {
  auto* nav = dynamic_cast<NavigationController*>(selectedViewController());
  return nav && nav->slidesTabBar();
}

// --- Tabs ---

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
  // Holds the controller alive through the child callbacks below. It must already be owned by a
  // shared_ptr, so this method cannot be called from a constructor.
  auto self = shared_from_this();
  std::vector<std::shared_ptr<ViewController>> next;
  // Drops nulls, this controller itself and repeats, the first occurrence winning: A, null, B, A
  // becomes A, B.
  for (auto& c : controllers)
    if (c && c.get() != this && std::find(next.begin(), next.end(), c) == next.end()) next.push_back(c);
  std::shared_ptr<ViewController> oldSelected =
      selectedViewController() ? tabs_[size_t(selected_)] : std::shared_ptr<ViewController>();
  bool visible = appearance_ == Appearance::Appeared;

  // `next` holds no nulls, so a missing old selection is not found and the first tab is taken, or
  // -1 for an empty list. With B selected among A, B, C and a new list C, B, the index becomes 1
  // and B stays on screen.
  auto it = std::find(next.begin(), next.end(), oldSelected);
  int newIndex = it != next.end() ? int(it - next.begin()) : (next.empty() ? -1 : 0);
  std::shared_ptr<ViewController> newSelected = newIndex >= 0 ? next[size_t(newIndex)] : nullptr;

  if (oldSelected != newSelected && visible) {
    if (oldSelected) oldSelected->beginAppearanceTransition(false, false);
    if (newSelected) newSelected->beginAppearanceTransition(true, false);
  }
  for (auto& c : tabs_) {
    if (std::find(next.begin(), next.end(), c) != next.end()) continue;
    c->willMoveToParentViewController(nullptr);
    if (c->view_ && view_ && c->view_->superview() == view_.get()) c->view_->removeFromSuperview();
    c->removeFromParentViewController();
  }
  std::vector<std::shared_ptr<ViewController>> added;
  // Tabs kept from the old list already have this parent and are not added again; the new ones get
  // their didMove call at the very end, once the views are in place.
  for (auto& c : next)
    if (c->parentViewController() != this) {
      addChildViewController(c);
      added.push_back(c);
    }
  tabs_ = std::move(next);
  selected_ = newIndex;

  std::vector<std::shared_ptr<TabBarItem>> items;
  for (auto& c : tabs_) items.push_back(c->tabBarItemPtr());
  bar_->setItems(std::move(items));
  bar_->setSelectedItem(newSelected ? newSelected->tabBarItemPtr().get() : nullptr);

  if (isViewLoaded() && oldSelected != newSelected) {
    if (oldSelected && oldSelected->view_ && oldSelected->view_->superview() == view_.get())
      oldSelected->view_->removeFromSuperview();
    if (newSelected) {
      newSelected->view()->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
      view_->insertSubviewBelow(newSelected->view(), bar_.get());
    }
    layoutContainer();
    if (newSelected) newSelected->view()->layoutIfNeeded();
  }
  if (oldSelected != newSelected && visible) {
    if (oldSelected) oldSelected->endAppearanceTransition();
    if (newSelected) newSelected->endAppearanceTransition();
  }
  for (auto& c : added) c->didMoveToParentViewController(this);
}

// An index that is out of range or already selected is ignored, so a repeated call sends no
// appearance calls. Without a loaded view just the index and the bar change, and loadView inserts
// the selected view later.
void TabBarController::setSelectedIndex(int index) {
  if (index < 0 || size_t(index) >= tabs_.size() || index == selected_) return;
  auto self = shared_from_this();
  std::shared_ptr<ViewController> oldVC = selected_ >= 0 ? tabs_[size_t(selected_)] : nullptr;
  std::shared_ptr<ViewController> newVC = tabs_[size_t(index)];
  // Set before the views are touched, because layoutContainer places whichever child selected_
  // names.
  selected_ = index;
  bar_->setSelectedItem(newVC->tabBarItemPtr().get());
  if (!isViewLoaded()) return;
  bool visible = appearance_ == Appearance::Appeared;
  if (visible) {
    if (oldVC) oldVC->beginAppearanceTransition(false, false);
    newVC->beginAppearanceTransition(true, false);
  }
  newVC->view()->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  view_->insertSubviewBelow(newVC->view(), bar_.get());
  layoutContainer();
  newVC->view()->layoutIfNeeded();
  if (oldVC && oldVC->view_ && oldVC->view_->superview() == view_.get()) oldVC->view_->removeFromSuperview();
  if (visible) {
    if (oldVC) oldVC->endAppearanceTransition();
    newVC->endAppearanceTransition();
  }
}

void TabBarController::setSelectedViewController(const ViewController* controller) {
  for (size_t i = 0; i < tabs_.size(); ++i)
    if (tabs_[i].get() == controller) return setSelectedIndex(int(i));
}

// --- View and layout ---

void TabBarController::loadView() {
  auto container = std::make_shared<ContainerView>(Screen::main().bounds(), this);
  container->setBackgroundColor(Color::whiteColor());
  setView(container);
  // The bar goes in first, because the tab's view is inserted relative to it.
  container->addSubview(bar_);
  if (ViewController* vc = selectedViewController()) {
    vc->view()->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    container->insertSubviewBelow(vc->view(), bar_.get());
  }
  container->setNeedsLayout();
}

void TabBarController::updateTabBar() {
  if (!isViewLoaded()) return;
  layoutContainer();
}

void TabBarController::layoutContainer() {
  if (!view_) return;
  Rect b = view_->bounds();
  double h = bar_->sizeThatFits({b.width(), TabBar::kHeight}).height;
  bar_->setFrame({0, b.height() - h, b.width(), h});
  // The bar stays above the tabs' views, but under what others put over the container
  // later (a pop-up menu's dimming layer, an overlay).
  if (bar_->superview() == view_.get()) {
    const auto& subviews = view_->subviews();
    auto barAt = std::find(subviews.begin(), subviews.end(), bar_);
    // The search starts at the bar, so it tests the views above it; the bar is raised only if one
    // of them belongs to a tab.
    bool tabAbove = std::any_of(barAt, subviews.end(), [this](const std::shared_ptr<View>& v) {
      return std::any_of(tabs_.begin(), tabs_.end(),
                         [&](const auto& tab) { return tab->isViewLoaded() && tab->view() == v; });
    });
    if (tabAbove) view_->bringSubviewToFront(bar_.get());
  }
  // While a navigation transition slides the bar, that transition owns its visibility.
  if (!barSliding()) bar_->setHidden(!isTabBarShown());
  layoutSelected();
}

void TabBarController::layoutSelected() {
  ViewController* vc = selectedViewController();
  // The selected child's view may not be in the container yet, and then there is nothing to place.
  if (!vc || !vc->view_ || vc->view_->superview() != view_.get()) return;
  Rect b = view_->bounds();
  bool shown = isTabBarShown();
  double barHeight = bar_->frame().height();
  Rect f = b;
  // Views reach under the translucent bar; under an opaque one only when they ask for it.
  bool under = (vc->edgesForExtendedLayout() & unsigned(RectEdge::Bottom)) &&
               (bar_->isTranslucent() || vc->extendedLayoutIncludesOpaqueBars());
  auto* nav = dynamic_cast<NavigationController*>(vc);
  if (shown && !under && !nav) f.size.height -= barHeight;
  vc->view_->setFrame(f);
  // The part of the view that the bar covers. In a container 667 high with a bar of 49, a view cut
  // short to 618 gets 49 - 49 = 0, and a view reaching under the bar gets 49.
  double bottom = shown ? std::max(0.0, barHeight - (b.maxY() - f.maxY())) : 0;
  if (nav) {
    // The stack gives its children their guides (its pushed controllers may hide the bar).
    vc->setLayoutGuides(NavigationController::statusBarHeight(), bottom);
    // Asked for explicitly, since the frame may be unchanged while the bottom guide is not.
    vc->view_->setNeedsLayout();
  } else {
    double top = NavigationController::statusBarHeight();
    vc->setLayoutGuides(top, bottom);
    NavigationController::adjustScrollViewInsets(vc, top, bottom);
  }
}

}  // namespace kit
