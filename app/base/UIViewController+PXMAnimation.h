#pragma once

#include <memory>

namespace kit {
class View;
class ViewController;
}  // namespace kit

class PXMNoNetworkView;

// The loading and failed states of every screen: before a request the screen covers its root
// view with the grey shade and the in-view loading overlay of LoadingClass; when the reply
// comes the shade fades out, and on failure a PXMNoNetworkView covers the root view (both follow
// its size, also when it changes after them: a screen placed under its bar later), whose
// retry calls the screen's loadData(). The two views are kept on the controller (one slot
// each) until removeAllAnimationView() empties the slots. Main thread only.
namespace UIViewController_PXMAnimation {

// Two-slot state kept on the controller.
std::shared_ptr<kit::View> animation_shadeView(kit::ViewController& controller);
void setAnimation_shadeView(kit::ViewController& controller, std::shared_ptr<kit::View> shade);
std::shared_ptr<PXMNoNetworkView> animation_noNetView(kit::ViewController& controller);
void setAnimation_noNetView(kit::ViewController& controller,
                            std::shared_ptr<PXMNoNetworkView> noNetwork);

// Covers the root view with a new shade carrying the loading overlay; a no-network view
// leaves at once. Nothing when the shade already shows its overlay and no no-network view
// is up.
void showNetworkingLoadingAnimation(kit::ViewController& controller);
// Ends the loading state: the in-view overlay and LoadingClass's current overlay (a toast
// included) hide and the shade fades out. With `error` the no-network view (the same one
// while the slot keeps it) covers the root view; without, a shown no-network view fades out.
// Nothing while both the shade and the no-network view are in the root view, as during the
// fade after a failure.
void endNetworkingAnimationError(kit::ViewController& controller, bool error);
// The reload hook: the screen's PXMBaseControllerProtocol::loadData(); nothing for a
// controller that does not take part.
void loadData(kit::ViewController& controller);
// Takes the no-network view and the shade out of their superviews at once and empties both
// slots.
void removeAllAnimationView(kit::ViewController& controller);
// Fades `view` out over 0.3 s, then it leaves its superview with its alpha back at 1.
void removeViewFormSuperViewUseAnimation(kit::ViewController& controller,
                                         std::shared_ptr<kit::View> view);

}  // namespace UIViewController_PXMAnimation
