/*
 * Places a label's text vertically by moving the rectangle that the base label works out;
 * measuring and drawing share textRectForBounds(), so they agree.
 */
#include "app/controls/RQVerticalLabel.h"

RQVerticalLabel::RQVerticalLabel() { setup(); }

RQVerticalLabel::RQVerticalLabel(const kit::Rect& frame) : kit::Label(frame) { setup(); }

void RQVerticalLabel::setup() { verticalAlignment_ = kAlignmentTop; }

void RQVerticalLabel::setVerticalAlignment(uint64_t alignment) {
  verticalAlignment_ = alignment;
  setNeedsDisplay();
}

kit::Rect RQVerticalLabel::textRectForBounds(const kit::Rect& bounds, int lines) const {
  kit::Rect r = kit::Label::textRectForBounds(bounds, lines);
  // Only y changes. Text 20 high in bounds 100 high starting at 0 gets y = 0, 80 or 40 for top,
  // bottom or middle.
  double y;
  switch (verticalAlignment_) {
    case kAlignmentTop: y = bounds.y(); break;
    case kAlignmentBottom: y = bounds.y() + bounds.height() - r.height(); break;
    default: y = bounds.y() + (bounds.height() - r.height()) / 2; break;
  }
  return kit::Rect{r.x(), y, r.width(), r.height()};
}

void RQVerticalLabel::drawTextInRect(kit::GraphicsContext& context, const kit::Rect& rect) {
  kit::Label::drawTextInRect(context, textRectForBounds(rect, numberOfLines()));
}
