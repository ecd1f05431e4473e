#pragma once

#include <memory>

#include "kit/ui/Layer.h"
#include "player/PXMPauseImageLayer.h"

namespace kit {
class View;
}

// The pause symbol shown over the video while playback is paused: once in the middle for the
// flat play model and once per eye otherwise; it fades out in 0.2 s when play resumes. One
// overlay at a time is driven through the class-level operations; an overlay left in an
// earlier player's view stays there. Main thread only.
class PXMPlayerPauseView : public kit::ReplicatorLayer {
 public:
  // Shows the symbol fully over `view` for the play model `isSplitScreenWithType`, making a
  // new overlay when the current one is not in this view.
  static void showInView(kit::View* view, bool isDistorition, int isSplitScreenWithType);
  // The same without distortion in the flat play model.
  static void showInView(kit::View* view);
  // Fades the shared overlay out now.
  static void hidden();
  // Makes the overlay fully visible again and fades it out one second later (a pending
  // delayed fade is replaced).
  static void hiddenDelay();
  // Drops the shared overlay, the distortion flag and a pending delayed fade.
  static void resetForTesting();

  PXMPlayerPauseView();

  int playModel() const { return playModel_; }
  void setPlayModel(int playModel) { playModel_ = playModel; }
  const std::shared_ptr<PXMPauseImageLayer>& imageLayer() const { return imageLayer_; }

  // Starts the 0.2 s fade, which then stays at its end; does nothing while it is attached.
  void hiddenView();
  // Full opacity, the copies laid out, the pause picture loaded.
  void config();

 private:
  int playModel_ = 0;
  std::shared_ptr<PXMPauseImageLayer> imageLayer_;
};
