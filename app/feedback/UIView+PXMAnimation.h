#pragma once

#include <functional>
#include <memory>

namespace kit {
class View;
struct Rect;
}  // namespace kit

class PXMNoNetworkView;

// The loading and failed states of any view (used where only part of a screen reloads):
// loading lays an opaque light-grey shade over the view with the in-view loading overlay of
// LoadingClass in it; failing lays a PXMNoNetworkView over it whose retry runs the caller's
// block. Both views are kept on the host (one slot each) until removeAllAnimationView()
// empties the slots. Main thread only.
namespace UIView_PXMAnimation {

// Two-slot state kept on the host view.
std::shared_ptr<kit::View> animation_shadeView(kit::View& view);
void setAnimation_shadeView(kit::View& view, std::shared_ptr<kit::View> shade);
std::shared_ptr<PXMNoNetworkView> animation_noNetworkView(kit::View& view);
void setAnimation_noNetworkView(kit::View& view, std::shared_ptr<PXMNoNetworkView> noNetwork);

// Replaces any shade and no-network view at once with a new shade carrying the loading
// overlay, on top of the view's subviews.
void showLoadingAnimation(kit::View& view);
// Ends loading at once (no fade) and hides LoadingClass's current overlay; with `error` lays
// a new no-network view over the view whose retry runs `notNetWorkingBlock` (held by that
// view; an empty block gives a retry that does nothing).
void hiddenLoadingAnimationError(kit::View& view, bool error,
                                 std::function<void()> notNetWorkingBlock);
// Takes the shade and the no-network view out of their superviews at once and empties both
// slots.
void removeAllAnimationView(kit::View& view);
// Fades `target` out over kFadeSeconds; when the fade ends it leaves its superview and gets
// its alpha of 1 back, ready to be shown again.
void removeViewFormSuperViewUseAnimation(kit::View& view, std::shared_ptr<kit::View> target);

constexpr double kFadeSeconds = 0.3;
// The grey cover both this extension and the controller's lay over their host: opaque RGB
// 239, 239, 239 with the given frame.
std::shared_ptr<kit::View> makeShadeView(const kit::Rect& frame);

}  // namespace UIView_PXMAnimation
