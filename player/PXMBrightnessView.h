#pragma once

#include <memory>

#include "kit/ui/Layer.h"
#include "player/PXMImageLayer.h"

namespace kit {
class View;
}

// The volume and brightness level shown over the video while the user slides a finger up or
// down: one of 17 level pictures, once in the middle for the flat play model and once per eye
// otherwise, fading out a second after the last change. One overlay serves the whole process
// and is driven through the class-level operations. Main thread only.
class PXMBrightnessView : public kit::ReplicatorLayer {
 public:
  // Kinds of a show, as flags: what the level is of, and whether lens distortion is on.
  static constexpr int kBrightness = 1;
  static constexpr int kVolume = 2;
  static constexpr int kDistortion = 4;

  // Shows the level `withProgress` (0 to 1) of `showType` over `view` in the play model
  // `isSplitScreenWithType` and starts the fade-out. An overlay in another view is dropped and
  // a new one made in this one.
  static void showInView(kit::View* view, int showType, int isSplitScreenWithType,
                         double withProgress);
  // The same in the flat play model.
  static void showInView(kit::View* view, int showType, double withProgress);
  // Makes the shared overlay over the whole of `view` and adds it to the view's layer.
  static std::shared_ptr<PXMBrightnessView> createBrightNessViewWithView(kit::View* view);
  // Starts the fade-out of the shared overlay.
  static void hidden();
  // Drops the shared overlay and the kind of the current show.
  static void resetForTesting();

  PXMBrightnessView();

  int playModel() const { return playModel_; }
  void setPlayModel(int playModel) { playModel_ = playModel; }
  double progress() const { return progress_; }
  // Loads the level picture of the current kind; an unchanged value loads nothing.
  void setProgress(double progress);
  const std::shared_ptr<PXMImageLayer>& imageLayer() const { return imageLayer_; }

  // Lays out the one or two copies for the play model and the current kind.
  void config();
  // Clears the kind and fades out: fully visible for three quarters of a second, then gone
  // within the last quarter.
  void hiddenView();

 private:
  int playModel_ = 0;
  double progress_ = 0;
  std::shared_ptr<PXMImageLayer> imageLayer_;
};
