/*
 * Covers a navigation bar and the strip above it with a picture under a half-transparent black
 * view. layIn can be called repeatedly: picture and frame are set only when they differ, and the
 * view joins the bar only if it is not already there. takeOut removes it from whatever holds it
 * and does nothing when it is in no view.
 */
#include "app/base/PXMFailureBarVeil.h"

#include "kit/render/Image.h"
#include "kit/ui/NavigationBar.h"

PXMFailureBarVeil::PXMFailureBarVeil() {
  setContentMode(kit::ContentMode::ScaleAspectFill);
  setClipsToBounds(true);
  setUserInteractionEnabled(false);
  setBackgroundColor(barColour());
  veil_ = kit::make<kit::View>();
  veil_->setBackgroundColor(kit::Color::black().withAlpha(kVeilAlpha));
  veil_->setUserInteractionEnabled(false);
  veil_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
  addSubview(veil_);
}

void PXMFailureBarVeil::layIn(kit::NavigationBar& bar, std::shared_ptr<const kit::Image> picture) {
  if (image() != picture) setImage(std::move(picture));
  kit::Rect frame = bar.bounds();
  // Raising the top and adding the same amount to the height keeps the bottom edge on the bar's
  // own bottom.
  frame.origin.y -= kit::NavigationBar::kStatusBarExtension;
  frame.size.height += kit::NavigationBar::kStatusBarExtension;
  if (this->frame() != frame) setFrame(frame);
  veil_->setFrame(bounds());
  if (superview() != &bar) {
    // The cover starts above the bar's bounds, so a clipping bar would cut that part off.
    bar.setClipsToBounds(false);
    // Over the application's own views in the bar; the bar's layout keeps its items above
    // everything it holds.
    bar.addSubview(shared());
    bar.setNeedsLayout();
    bar.layoutIfNeeded();
  }
}

void PXMFailureBarVeil::takeOut() {
  if (superview()) removeFromSuperview();
}
