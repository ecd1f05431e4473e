#include "app/base/UIViewController+RQControllerUnits.h"

#include <any>
#include <cstdint>

#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace UIViewController_RQControllerUnits {

namespace {
const char kAllowsArbitraryPresentingKey = 0;
// Main thread only, like every caller: not guarded.
int64_t gIdentifierCounter = 0;
}  // namespace

std::string rq_identifier(kit::ViewController& controller) {
  (void)controller;
  return std::to_string(gIdentifierCounter++);
}

void setAllowsArbitraryPresenting(kit::ViewController& controller, bool allows) {
  controller.setAssociatedObject(&kAllowsArbitraryPresentingKey, allows);
}

bool allowsArbitraryPresenting(kit::ViewController& controller) {
  std::any* stored = controller.associatedObject(&kAllowsArbitraryPresentingKey);
  if (!stored) return true;
  const bool* allows = std::any_cast<bool>(stored);
  return !allows || *allows;
}

bool arbitraryPresentingEnabled(kit::ViewController& controller) {
  if (!allowsArbitraryPresenting(controller)) return false;
  for (kit::ViewController* current = &controller;;) {
    kit::ViewController* next = current->parentViewController();
    if (!next) next = current->presentingViewController();
    if (!next) return true;
    if (!allowsArbitraryPresenting(*next)) return false;
    current = next;
  }
}

bool isPresenting(const kit::ViewController& controller) {
  return controller.presentedViewController() != nullptr;
}

bool isShowing(kit::ViewController& controller) {
  if (!controller.isViewLoaded()) return false;
  const kit::View* v = controller.view().get();
  while (true) {
    const kit::View* superview = v->superview();
    if (superview && superview->subviews().back().get() != v &&
        hasFullScreenViewAboveView(controller, *v))
      return false;
    v = superview;
    if (!v) return false;
    if (auto* window = dynamic_cast<const kit::Window*>(v); window && window->isKeyWindow())
      return true;
  }
}

bool hasFullScreenViewAboveView(const kit::ViewController& controller, const kit::View& view) {
  (void)controller;
  const kit::View* superview = view.superview();
  if (!superview) return false;
  const kit::Rect screen = kit::Screen::main().bounds();
  const auto& siblings = superview->subviews();
  for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
    const kit::View* sibling = it->get();
    if (sibling == &view) return false;
    if (sibling->frame().intersection(screen) == screen && sibling->isUserInteractionEnabled() &&
        sibling->alpha() != 0)
      return true;
  }
  return false;
}

bool isPresented(const kit::ViewController& controller) {
  if (kit::ViewController* presenting = controller.presentingViewController();
      presenting && presenting->presentedViewController() == &controller)
    return true;
  if (kit::NavigationController* nav = controller.navigationController()) {
    kit::ViewController* presenting = nav->presentingViewController();
    if (presenting && presenting->presentedViewController() == nav) return true;
  }
  if (kit::TabBarController* tab = controller.tabBarController()) {
    if (dynamic_cast<kit::TabBarController*>(tab->presentingViewController())) return true;
  }
  return false;
}

void resetIdentifierForTesting() {
  gIdentifierCounter = 0;
}

}  // namespace UIViewController_RQControllerUnits
