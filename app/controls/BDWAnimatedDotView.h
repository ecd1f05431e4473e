#pragma once

#include "kit/render/Color.h"
#include "kit/widgets/PageDotView.h"

// The default page dot of BDWPageControl: a ring in `dotColor` that fills with
// `activeDotColor` and grows to 1.4 times its size on a spring when its page becomes current,
// and fills with `dotColor` at its normal size when the page stops being current.
class BDWAnimatedDotView : public kit::PageDotView {
 public:
  explicit BDWAnimatedDotView(const kit::Rect& frame);

  // The ring, and the fill of a dot that has stopped being current. White by default.
  const kit::Color& dotColor() const { return dotColor_; }
  void setDotColor(const kit::Color& color);
  // The fill of the current dot. Orange by default.
  const kit::Color& activeDotColor() const { return activeDotColor_; }
  void setActiveDotColor(const kit::Color& color) { activeDotColor_ = color; }

  void changeActivityState(bool active) override;
  void animateToActiveState();
  void animateToDeactiveState();

 private:
  void initialization();

  kit::Color dotColor_;
  kit::Color activeDotColor_;
};
