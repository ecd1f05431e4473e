#pragma once

#include <memory>

#include "kit/ui/View.h"

namespace kit {
class ActivityIndicatorView;
}

// The small spinner over a playing video while it buffers, drawn once per eye (both at the
// centre in the flat play model). Transparent; the view's alpha says whether it shows.
class PXMLoadingCircleView : public kit::View {
 public:
  PXMLoadingCircleView();
  ~PXMLoadingCircleView() override;

  // Starts both spinners and shows the view.
  void startAnimation();
  // Stops both spinners (each hides itself); with hidesWhenStopped the view's alpha goes to 0.
  void stopAnimation();
  bool isAnimation() const;

  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides) { hidesWhenStopped_ = hides; }
  int playModel() const { return playModel_; }
  void setPlayModel(int playModel);
  bool isDistorition() const { return distorition_; }
  void setDistorition(bool distorition);

  kit::ActivityIndicatorView* leftActivity() const { return leftActivity_.get(); }
  kit::ActivityIndicatorView* rightActivity() const { return rightActivity_.get(); }

  void layoutSubviews() override;

 private:
  bool hidesWhenStopped_ = false;
  bool distorition_ = false;
  int playModel_ = 0;
  std::shared_ptr<kit::ActivityIndicatorView> leftActivity_;
  std::shared_ptr<kit::ActivityIndicatorView> rightActivity_;
};
