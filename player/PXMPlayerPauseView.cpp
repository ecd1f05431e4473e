/*
 * Shows, fades and re-shows one shared pause overlay, a replicator layer whose single image layer
 * is repeated once per eye. The static operations find the overlay in the shared state, and config
 * does the layout and loads the picture. The fade is an animation that stays attached at its end,
 * so showing the overlay again means removing that animation first.
 */
#include "player/PXMPlayerPauseView.h"

#include <string>

#include "kit/core/Bundle.h"
#include "kit/core/ResetHooks.h"
#include "kit/core/RunLoop.h"
#include "kit/render/Image.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"
#include "player/PXMOverlayCopies.h"

namespace {

// Must stay equal to PXMOverlayEyes::kFlatPlayModel, which PXMOverlayCopies::layout compares
// against.
constexpr int kFlatPlayModel = 4;
constexpr double kFlatSide = 44;
constexpr double kSplitSide = 22;
constexpr const char* kFadeKey = "opacityAnimation";
constexpr double kFadeDuration = 0.2;
constexpr double kHideDelay = 1.0;
constexpr const char* kPauseBundle = "PlayerPause";
constexpr const char* kPauseImage = "player_wire_play@";
constexpr const char* kImageType = "png";

struct SharedState {
  std::shared_ptr<PXMPlayerPauseView> overlay;
  bool distortion = false;  // of the last show
  std::shared_ptr<kit::Timer> pendingHide;
};

// The static initializer registers the reset hook once, on the first access to the state.
SharedState& shared() {
  static const bool hooked = kit::registerResetHook("PXMPlayerPauseView", kit::ResetStage::State,
                                                    [] { PXMPlayerPauseView::resetForTesting(); });
  (void)hooked;
  static SharedState state;
  return state;
}

void cancelPendingHide() {
  if (auto& timer = shared().pendingHide) timer->invalidate();
  shared().pendingHide.reset();
}

}  // namespace

PXMPlayerPauseView::PXMPlayerPauseView() : imageLayer_(std::make_shared<PXMPauseImageLayer>()) {}

void PXMPlayerPauseView::showInView(kit::View* view, bool isDistorition,
                                    int isSplitScreenWithType) {
  if (!view) return;
  auto& overlay = shared().overlay;
  // An overlay that sits in another view's layer, or in none, is replaced rather than moved.
  if (!overlay || overlay->superlayer() != &view->layer()) {
    auto made = std::make_shared<PXMPlayerPauseView>();
    made->backgroundColor = kit::Color::clear();
    made->frame = view->bounds();
    made->addSublayer(made->imageLayer_);
    made->config();
    view->layer().addSublayer(made);
    overlay = made;
  }
  // Play model, distortion flag and frame are set before config, which reads all three for the
  // layout.
  overlay->setPlayModel(isSplitScreenWithType);
  shared().distortion = isDistorition;
  overlay->frame = view->bounds();
  // Removes a finished or running fade, which would otherwise keep the layer at opacity 0.
  overlay->removeAllAnimations();
  overlay->config();
}

void PXMPlayerPauseView::showInView(kit::View* view) {
  showInView(view, false, kFlatPlayModel);
}

void PXMPlayerPauseView::hidden() {
  if (auto overlay = shared().overlay) overlay->hiddenView();
}

void PXMPlayerPauseView::hiddenDelay() {
  if (auto overlay = shared().overlay) overlay->removeAllAnimations();
  cancelPendingHide();
  shared().pendingHide = kit::Timer::scheduled(kHideDelay, false, [](kit::Timer&) {
    // The fired timer is dropped before the fade, so no later cancel touches it.
    shared().pendingHide.reset();
    hidden();
  });
}

void PXMPlayerPauseView::resetForTesting() {
  cancelPendingHide();
  shared().overlay.reset();
  shared().distortion = false;
}

void PXMPlayerPauseView::hiddenView() {
  // The key stays attached after the fade has ended, so a second call does not restart it from
  // full opacity.
  if (animationForKey(kFadeKey)) return;
  auto fade = kit::BasicAnimation::make("opacity", 1, 0, kFadeDuration);
  fade->timing = kit::MediaTiming::Linear;
  fade->fillForwards = true;
  fade->removedOnCompletion = false;
  addAnimation(fade, kFadeKey);
}

void PXMPlayerPauseView::config() {
  opacity = 1;
  auto copies =
      PXMOverlayCopies::layout(playModel_, shared().distortion, frame.size, kFlatSide, kSplitSide);
  instanceCount = copies.count;
  // The replicator shifts the second copy by this distance; with one copy the offset is 0.
  instanceTransform = kit::AffineTransform::translation(copies.secondOffset, 0);
  imageLayer_->frame = {copies.firstCentre.x - copies.side / 2,
                        copies.firstCentre.y - copies.side / 2, copies.side, copies.side};
  const double screenScale = kit::Screen::main().scale();
  imageLayer_->contentsScale = screenScale;
  opacity = 1;
  // Rounds to the nearest whole scale, so 2 gives "player_wire_play@2x" and 2.9 gives
  // "player_wire_play@3x".
  const int scale = static_cast<int>(screenScale + 0.5);
  std::shared_ptr<const kit::Image> image;
  if (auto path = kit::Bundle::main().pathForResource(kPauseImage + std::to_string(scale) + "x",
                                                      kImageType, kPauseBundle))
    image = kit::Image::withContentsOfFile(*path);
  // When no file is found the image is null and the layer paints nothing.
  imageLayer_->setImage(image);
  setNeedsDisplay();
}
