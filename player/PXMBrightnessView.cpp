/*
 * Draws a level picture over a view and fades it out, using one shared layer and one shared set of
 * kind flags. A show first makes sure the layer sits in the requested view, then adds its flags,
 * lays out the copies, loads the picture and starts the fade. That order matters, because layout
 * and picture choice both read the flags and starting the fade clears them. The replicator layer
 * repeats a single image layer, so one picture serves both copies.
 */
#include "player/PXMBrightnessView.h"

#include <string>
#include <utility>

#include "kit/core/Bundle.h"
#include "kit/core/ResetHooks.h"
#include "kit/render/Image.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"
#include "player/PXMOverlayCopies.h"

namespace {

// The number PXM3DPlayerManager gives for video type 0.
constexpr int kFlatPlayModel = 4;
constexpr double kFlatSide = 141;
constexpr double kSplitSide = 30;
constexpr const char* kFadeKey = "opacityKey";
constexpr double kFadeDuration = 1.0;
constexpr const char* kBrightnessBundle = "lightImage";
constexpr const char* kBrightnessImage = "player_pic_light";
constexpr const char* kVolumeBundle = "sound";
constexpr const char* kVolumeImage = "player_pic_vol";
constexpr const char* kImageType = "png";
constexpr int kLevels = 16;  // 0..16

// The first access also registers the reset hook, once per process. Callers get a reference to the
// slot itself, so they see a replacement made by another method.
std::shared_ptr<PXMBrightnessView>& sharedOverlay() {
  static const bool hooked = kit::registerResetHook("PXMBrightnessView", kit::ResetStage::State,
                                                    [] { PXMBrightnessView::resetForTesting(); });
  (void)hooked;
  static std::shared_ptr<PXMBrightnessView> overlay;
  return overlay;
}

int& currentKind() {
  static int kind = 0;
  return kind;
}

// "<prefix><level>@<scale>x.png" of a resource bundle, read from the file each time.
std::shared_ptr<const kit::Image> levelImage(const char* bundle, const char* prefix, int level,
                                             int scale) {
  std::string name = prefix + std::to_string(level) + "@" + std::to_string(scale) + "x";
  auto path = kit::Bundle::main().pathForResource(name, kImageType, bundle);
  if (!path) return nullptr;
  return kit::Image::withContentsOfFile(*path);
}

}  // namespace

// The image layer is made here but joins the overlay in createBrightNessViewWithView.
PXMBrightnessView::PXMBrightnessView() : imageLayer_(std::make_shared<PXMImageLayer>()) {}

void PXMBrightnessView::showInView(kit::View* view, int showType, int isSplitScreenWithType,
                                   double withProgress) {
  if (!view) return;
  // A reference, not a copy: after the create call below, this name already means the new overlay.
  auto& overlay = sharedOverlay();
  if (overlay && overlay->superlayer() != &view->layer()) {
    overlay->opacity = 0;
    overlay->removeFromSuperlayer();
  }
  if (!overlay || overlay->superlayer() != &view->layer()) createBrightNessViewWithView(view);
  currentKind() |= showType;
  overlay->setPlayModel(isSplitScreenWithType);
  overlay->config();
  overlay->setProgress(withProgress);
  hidden();
}

void PXMBrightnessView::showInView(kit::View* view, int showType, double withProgress) {
  showInView(view, showType, kFlatPlayModel, withProgress);
}

std::shared_ptr<PXMBrightnessView> PXMBrightnessView::createBrightNessViewWithView(
    kit::View* view) {
  auto overlay = std::make_shared<PXMBrightnessView>();
  overlay->backgroundColor = kit::Color::clear();
  // The frame must be set before config(), which centres the copies in its size.
  if (view) overlay->frame = view->bounds();
  overlay->addSublayer(overlay->imageLayer_);
  // Lays out with the default play model 0; showInView repeats this once the real model is set.
  overlay->config();
  if (view) view->layer().addSublayer(overlay);
  sharedOverlay() = overlay;
  return overlay;
}

void PXMBrightnessView::hidden() {
  if (auto overlay = sharedOverlay()) overlay->hiddenView();
}

void PXMBrightnessView::resetForTesting() {
  sharedOverlay().reset();
  currentKind() = 0;
}

void PXMBrightnessView::setProgress(double progress) {
  if (progress == progress_) return;
  progress_ = progress;
  const int level = static_cast<int>(progress * kLevels + 0.5);
  const int scale = static_cast<int>(kit::Screen::main().scale() + 0.5);
  const int kind = currentKind();
  // Brightness wins if both kind flags are set.
  if (kind & kBrightness)
    imageLayer_->setImage(levelImage(kBrightnessBundle, kBrightnessImage, level, scale));
  else if (kind & kVolume)
    imageLayer_->setImage(levelImage(kVolumeBundle, kVolumeImage, level, scale));
}

void PXMBrightnessView::config() {
  auto copies = PXMOverlayCopies::layout(playModel_, currentKind() & kDistortion, frame.size,
                                         kFlatSide, kSplitSide);
  instanceCount = copies.count;
  // The second copy is the first one moved sideways by this offset.
  instanceTransform = kit::AffineTransform::translation(copies.secondOffset, 0);
  // The layout gives a centre, the frame needs a corner: centre 100 with side 30 starts at 85.
  imageLayer_->frame = {copies.firstCentre.x - copies.side / 2,
                        copies.firstCentre.y - copies.side / 2, copies.side, copies.side};
  imageLayer_->contentsScale = kit::Screen::main().scale();
  // Undoes the 0 left by the previous fade.
  opacity = 1;
  setNeedsDisplay();
}

void PXMBrightnessView::hiddenView() {
  currentKind() = 0;
  // Drops a fade still running, so a new show gets its full second again.
  removeAllAnimations();
  auto fade = std::make_shared<kit::KeyframeAnimation>();
  fade->keyPath = "opacity";
  fade->values = {1, 1, 1, 1, 0};
  fade->duration = kFadeDuration;
  fade->timing = kit::MediaTiming::Linear;
  fade->fillForwards = true;
  addAnimation(fade, kFadeKey);
  opacity = 0;
}
