/*
 * Shades a view with one gradient layer behind its content. Both constructors run the same setup,
 * which turns touches off and inserts the layer, and layoutSubviews then keeps it at the view's
 * size.
 */
#include "app/controls/GradientView.h"

#include "kit/render/Color.h"
#include "kit/ui/Layer.h"

GradientView::GradientView() { setup(); }

GradientView::GradientView(const kit::Rect& frame) : kit::View(frame) { setup(); }

GradientView::~GradientView() = default;

void GradientView::setup() {
  setUserInteractionEnabled(false);
  insertTransparentGradient();
}

void GradientView::insertTransparentGradient() {
  headerLayer_ = std::make_shared<kit::GradientLayer>();
  headerLayer_->colors = {kit::Color::black().withAlpha(0.3), kit::Color::black().withAlpha(0)};
  headerLayer_->locations = {0, 1};
  headerLayer_->frame = bounds();
  layer().insertSublayer(headerLayer_, 0);
}

void GradientView::layoutSubviews() {
  kit::View::layoutSubviews();
  // The layer's frame was copied when it was inserted, so it has to be copied again whenever the
  // bounds change.
  headerLayer_->frame = bounds();
}
