#include "app/base/UIViewController+PXMAnimation.h"

#include <any>
#include <utility>

#include "app/base/PXMBaseControllerProtocol.h"
#include "app/feedback/LoadingClass.h"
#include "app/feedback/PXMNoNetworkView.h"
#include "app/feedback/UIView+PXMAnimation.h"
#include "kit/core/Object.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

namespace UIViewController_PXMAnimation {

namespace {

// Keys of the two slots on the controller.
char kShadeView;
char kNoNetView;

template <class T>
std::shared_ptr<T> stored(kit::ViewController& controller, const char* key) {
  if (std::any* value = controller.associatedObject(key))
    if (auto* typed = std::any_cast<std::shared_ptr<T>>(value)) return *typed;
  return nullptr;
}

template <class T>
void store(kit::ViewController& controller, const char* key, std::shared_ptr<T> value) {
  controller.setAssociatedObject(key, value ? std::any(std::move(value)) : std::any());
}

bool isDirectSubview(const std::shared_ptr<kit::View>& view, const kit::View& parent) {
  return view && view->superview() == &parent;
}

}  // namespace

std::shared_ptr<kit::View> animation_shadeView(kit::ViewController& controller) {
  return stored<kit::View>(controller, &kShadeView);
}

void setAnimation_shadeView(kit::ViewController& controller, std::shared_ptr<kit::View> shade) {
  store(controller, &kShadeView, std::move(shade));
}

std::shared_ptr<PXMNoNetworkView> animation_noNetView(kit::ViewController& controller) {
  return stored<PXMNoNetworkView>(controller, &kNoNetView);
}

void setAnimation_noNetView(kit::ViewController& controller,
                            std::shared_ptr<PXMNoNetworkView> noNetwork) {
  store(controller, &kNoNetView, std::move(noNetwork));
}

void showNetworkingLoadingAnimation(kit::ViewController& controller) {
  kit::View& root = *controller.view();
  std::shared_ptr<kit::View> shade = animation_shadeView(controller);
  if (isDirectSubview(shade, root) && !isDirectSubview(animation_noNetView(controller), root) &&
      LoadingClass::shared().isShowingInView(shade.get()))
    return;  // already loading
  removeAllAnimationView(controller);
  shade = UIView_PXMAnimation::makeShadeView(root.bounds());
  // Laid in before the screen has its place (from viewDidLoad), it follows the root view there.
  shade->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
  setAnimation_shadeView(controller, shade);
  root.addSubview(shade);
  root.bringSubviewToFront(shade.get());
  LoadingClass::shared().showInView(shade.get());
}

void endNetworkingAnimationError(kit::ViewController& controller, bool error) {
  kit::View& root = *controller.view();
  std::shared_ptr<kit::View> shade = animation_shadeView(controller);
  std::shared_ptr<PXMNoNetworkView> noNetwork = animation_noNetView(controller);
  if (isDirectSubview(shade, root) && isDirectSubview(noNetwork, root)) return;

  LoadingClass::shared().hideInView(shade.get());
  LoadingClass::shared().hideLoading();
  removeViewFormSuperViewUseAnimation(controller, shade);

  if (error) {
    if (!noNetwork) {
      noNetwork = PXMNoNetworkView::noNetworkView();
      setAnimation_noNetView(controller, noNetwork);
    }
    noNetwork->setFrame(root.bounds());
    // A failure told before the screen has its place (from viewDidLoad, under a bar laid out
    // later) stands where every other failure does once it has.
    noNetwork->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    root.addSubview(noNetwork);
    // Weakly: the controller keeps the view in its slot, so a strong hold would be a cycle.
    kit::Weak<kit::ViewController> weak(&controller);
    noNetwork->setConvenienceRefreshBlock([weak] {
      if (kit::ViewController* screen = weak.get()) loadData(*screen);
    });
  } else if (isDirectSubview(noNetwork, root)) {
    removeViewFormSuperViewUseAnimation(controller, noNetwork);
  }
}

void loadData(kit::ViewController& controller) {
  if (auto* screen = dynamic_cast<PXMBaseControllerProtocol*>(&controller)) screen->loadData();
}

void removeAllAnimationView(kit::ViewController& controller) {
  if (auto noNetwork = animation_noNetView(controller)) noNetwork->removeFromSuperview();
  if (auto shade = animation_shadeView(controller)) shade->removeFromSuperview();
  setAnimation_noNetView(controller, nullptr);
  setAnimation_shadeView(controller, nullptr);
}

void removeViewFormSuperViewUseAnimation(kit::ViewController& controller,
                                         std::shared_ptr<kit::View> view) {
  UIView_PXMAnimation::removeViewFormSuperViewUseAnimation(*controller.view(), std::move(view));
}

}  // namespace UIViewController_PXMAnimation
