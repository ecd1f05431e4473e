#include "app/base/PXMBaseNavigationController.h"

#include "kit/render/Image.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/View.h"

namespace {
const kit::Color kBarTint = kit::Color::rgb(84, 84, 84);
}  // namespace

PXMBaseNavigationController::PXMBaseNavigationController(std::shared_ptr<kit::ViewController> root)
    : PXMForwardedAppearance<kit::NavigationController>(std::move(root)) {}

void PXMBaseNavigationController::viewDidLoad() {
  kit::NavigationController::viewDidLoad();
  kit::NavigationBar& bar = navigationBar();
  bar.setTintColor(kBarTint);
  // An empty shadow image removes the platform's hairline; the bar extension draws its own.
  bar.setShadowImage(kit::Image::empty());
  bar.setAlpha(0.2);
  if (auto* edge = interactivePopGestureRecognizer()) {
    edge->setDelegate(this);
    setDelegate(this);
    edge->addTarget(this, &PXMBaseNavigationController::popInteractiveMoved);
  }
  swipe_ = std::make_shared<kit::SwipeGestureRecognizer>();
  swipe_->direction = kit::SwipeRight;
  swipe_->numberOfTouchesRequired = 1;
  kit::Weak<PXMBaseNavigationController> weak(this);
  swipe_->addTarget([weak](kit::GestureRecognizer&) {
    if (auto* self = weak.get()) self->popViewControllerAnimated(true);
  }, this);
  view()->addGestureRecognizer(swipe_);
}

void PXMBaseNavigationController::popInteractiveMoved(kit::GestureRecognizer* recognizer) {
  kit::View* container = view().get();
  double width = container->bounds().width();
  if (width <= 0) return;
  navigationBar().setAlpha(recognizer->locationInView(container).x / width);
}

void PXMBaseNavigationController::pushViewController(const std::shared_ptr<kit::ViewController>& controller,
                                                     bool animated) {
  if (auto* edge = interactivePopGestureRecognizer()) edge->setEnabled(false);
  kit::NavigationController::pushViewController(controller, animated);
}

std::shared_ptr<kit::ViewController> PXMBaseNavigationController::popViewControllerAnimated(bool) {
  if (forbiddenPop_) return nullptr;
  return kit::NavigationController::popViewControllerAnimated(true);
}

void PXMBaseNavigationController::didShowViewController(kit::NavigationController*, kit::ViewController*, bool) {
  navigationBar().setAlpha(1);
  if (auto* edge = interactivePopGestureRecognizer())
    edge->setEnabled(viewControllers().size() >= 2 && !forbiddenPop_);
}
