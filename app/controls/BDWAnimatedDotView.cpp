/*
 * Draws a page dot through its layer and background alone and switches between two looks with
 * spring animations. Initialization sets up a hollow ring; changeActivityState then picks the
 * animation that sets both fill and scale, so either state can follow the other.
 */
#include "app/controls/BDWAnimatedDotView.h"

#include "kit/ui/View.h"

namespace {
constexpr double kAnimateDuration = 1.0;
constexpr double kDamping = 0.5;
constexpr double kActiveVelocity = -20;
constexpr double kActiveScale = 1.4;
constexpr double kBorderWidth = 2;
}  // namespace

BDWAnimatedDotView::BDWAnimatedDotView(const kit::Rect& frame) : kit::PageDotView(frame) {
  initialization();
}

void BDWAnimatedDotView::initialization() {
  dotColor_ = kit::Color::whiteColor();
  activeDotColor_ = kit::Color::orange();
  setBackgroundColor(kit::Color::clear());
  // Half the width turns a square frame into a circle: a width of 8 gives a radius of 4. The
  // radius is not recomputed here if the frame changes later.
  layer().cornerRadius = frame().width() / 2;
  layer().borderColor = kit::Color::whiteColor();
  layer().borderWidth = kBorderWidth;
  setNeedsDisplay();
}

void BDWAnimatedDotView::setDotColor(const kit::Color& color) {
  dotColor_ = color;
  // Only the ring changes at once; the fill takes the new colour the next time the dot is
  // deactivated.
  layer().borderColor = color;
  setNeedsDisplay();
}

void BDWAnimatedDotView::changeActivityState(bool active) {
  if (active)
    animateToActiveState();
  else
    animateToDeactiveState();
}

void BDWAnimatedDotView::animateToActiveState() {
  kit::View::animateWithSpring(
      kAnimateDuration, 0, kDamping, kActiveVelocity, kit::AnimationOption::CurveLinear, [this] {
        setBackgroundColor(activeDotColor_);
        // The scale is absolute, not added to the current transform, so activating twice still
        // ends at 1.4.
        setTransform(kit::AffineTransform::scale(kActiveScale, kActiveScale));
      });
}

void BDWAnimatedDotView::animateToDeactiveState() {
  kit::View::animateWithSpring(kAnimateDuration, 0, kDamping, 0, kit::AnimationOption::CurveLinear,
                               [this] {
                                 setBackgroundColor(dotColor_);
                                 setTransform(kit::AffineTransform::identity());
                               });
}
