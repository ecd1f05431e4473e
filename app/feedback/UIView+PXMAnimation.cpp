/*
 * Covers a host view with either a loading shade or a no-network view. Both are remembered in
 * slots on the host itself, so these functions need no table of hosts. Showing and ending loading
 * both start by clearing the slots, which keeps covers from piling up when calls repeat.
 */
#include "app/feedback/UIView+PXMAnimation.h"

#include <any>
#include <utility>

#include "app/feedback/LoadingClass.h"
#include "app/feedback/PXMNoNetworkView.h"
#include "kit/ui/View.h"

namespace UIView_PXMAnimation {

namespace {

// Keys of the two slots on the host view.
char kShadeView;
// Only the addresses of these two variables serve as keys; their values are never read.
char kNoNetworkView;

template <class T>
std::shared_ptr<T> stored(kit::View& view, const char* key) {
  // The cast matches only the exact type shared_ptr<T>, so a slot must be read with the same T it
  // was stored with; a mismatch reads as null.
  if (std::any* value = view.associatedObject(key))
    if (auto* typed = std::any_cast<std::shared_ptr<T>>(value)) return *typed;
  return nullptr;
}

template <class T>
void store(kit::View& view, const char* key, std::shared_ptr<T> value) {
  // A null pointer is written as an empty any, which stored() reads back as null.
  view.setAssociatedObject(key, value ? std::any(std::move(value)) : std::any());
}

}  // namespace

std::shared_ptr<kit::View> animation_shadeView(kit::View& view) {
  return stored<kit::View>(view, &kShadeView);
}

void setAnimation_shadeView(kit::View& view, std::shared_ptr<kit::View> shade) {
  store(view, &kShadeView, std::move(shade));
}

std::shared_ptr<PXMNoNetworkView> animation_noNetworkView(kit::View& view) {
  return stored<PXMNoNetworkView>(view, &kNoNetworkView);
}

void setAnimation_noNetworkView(kit::View& view, std::shared_ptr<PXMNoNetworkView> noNetwork) {
  store(view, &kNoNetworkView, std::move(noNetwork));
}

std::shared_ptr<kit::View> makeShadeView(const kit::Rect& frame) {
  auto shade = std::make_shared<kit::View>(frame);
  shade->setBackgroundColor(kit::Color::rgb(239, 239, 239));
  return shade;
}

void showLoadingAnimation(kit::View& view) {
  removeAllAnimationView(view);
  // The bounds, not the frame, are used because the shade is placed in the host's own coordinates.
  auto shade = makeShadeView(view.bounds());
  setAnimation_shadeView(view, shade);
  view.addSubview(shade);
  view.bringSubviewToFront(shade.get());
  LoadingClass::shared().showInView(shade.get());
}

void hiddenLoadingAnimationError(kit::View& view, bool error,
                                 std::function<void()> notNetWorkingBlock) {
  removeAllAnimationView(view);
  LoadingClass::shared().hideLoading();
  if (!error) return;
  auto noNetwork = PXMNoNetworkView::noNetworkView();
  setAnimation_noNetworkView(view, noNetwork);
  noNetwork->setFrame(view.bounds());
  view.addSubview(noNetwork);
  // The wrapper checks the block at each retry, since calling an empty std::function throws.
  noNetwork->setConvenienceRefreshBlock([block = std::move(notNetWorkingBlock)] {
    if (block) block();
  });
}

void removeAllAnimationView(kit::View& view) {
  // The slots are the only way to find the covers here, so the views are detached before the slots
  // are emptied.
  if (auto noNetwork = animation_noNetworkView(view)) noNetwork->removeFromSuperview();
  if (auto shade = animation_shadeView(view)) shade->removeFromSuperview();
  setAnimation_noNetworkView(view, nullptr);
  setAnimation_shadeView(view, nullptr);
}

void removeViewFormSuperViewUseAnimation(kit::View&, std::shared_ptr<kit::View> target) {
  if (!target) return;
  // The raw pointer is taken before `target` is moved into the completion, which then keeps the
  // view alive through the fade. Capturing `target` in both lambdas would depend on the order in
  // which the arguments are evaluated.
  kit::View* faded = target.get();
  kit::View::animate(
      kFadeSeconds, [faded] { faded->setAlpha(0); },
      [target = std::move(target)](bool) {
        target->removeFromSuperview();
        target->setAlpha(1);
      });
}

}  // namespace UIView_PXMAnimation
