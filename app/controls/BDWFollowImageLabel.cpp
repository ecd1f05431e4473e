/*
 * Draws a label's text and a square image behind it in one pass. The setters only store values and
 * ask for a redraw; the geometry is worked out afresh in placementInRect at each draw, starting
 * from textRectForBounds. drawTextInRect then paints a styled copy of the text and, separately,
 * the image. The styling comes from textAttr_, which reloadLabel refreshes from the label's
 * current look.
 */
#include "app/controls/BDWFollowImageLabel.h"

#include <algorithm>
#include <utility>

#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"

BDWFollowImageLabel::BDWFollowImageLabel() : kit::Label() {
  build();
}

BDWFollowImageLabel::BDWFollowImageLabel(const kit::Rect& frame) : kit::Label(frame) {
  build();
}

BDWFollowImageLabel::~BDWFollowImageLabel() = default;

void BDWFollowImageLabel::build() {
  verticalAlignment_ = 1;
  alwaysShow_ = true;
}

void BDWFollowImageLabel::setVerticalAlignment(int32_t alignment) {
  verticalAlignment_ = alignment;
  setNeedsDisplay();
}

void BDWFollowImageLabel::setImageLeftMargin(double margin) {
  imageLeftMargin_ = margin;
  reloadLabel();
}

void BDWFollowImageLabel::setLastImage(std::shared_ptr<const kit::Image> image) {
  lastImage_ = std::move(image);
  reloadLabel();
}

void BDWFollowImageLabel::reloadLabel() {
  // Just these three attributes are replaced; others that a caller put in through setTextAttr
  // stay.
  textAttr_.foregroundColor = textColor();
  textAttr_.font = font();
  kit::ParagraphStyle style;
  style.lineBreakMode = lineBreakMode();
  style.alignment = textAlignment();
  textAttr_.paragraphStyle = style;
  setNeedsDisplay();
}

kit::Rect BDWFollowImageLabel::textRectForBounds(const kit::Rect& bounds, int lines) const {
  kit::Rect rect = kit::Label::textRectForBounds(bounds, lines);
  double y;
  // With bounds 40 high at y 0 and text 20 high, y becomes 0 for top, 10 for middle and 20 for
  // bottom.
  switch (verticalAlignment_) {
    case 0:
      y = bounds.y();
      break;
    case 2:
      y = bounds.y() + bounds.height() - rect.height();
      break;
    default:
      y = bounds.y() + (bounds.height() - rect.height()) / 2;
      break;
  }
  return {rect.x(), y, rect.width(), rect.height()};
}

BDWFollowImageLabel::Placement BDWFollowImageLabel::placementInRect(const kit::Rect& rect) const {
  Placement p;
  p.text = textRectForBounds(rect, numberOfLines());
  if (lastImage_) {
    // The image is drawn as a square as high as the text block, whatever its own proportions.
    const double side = p.text.height();
    // With bounds 100 wide and a side of 20 the limit is 80: text 90 wide narrows to 70, while
    // text 79 wide keeps its width. The max keeps the width from going negative when the side
    // exceeds it.
    if (alwaysShow_ && p.text.width() >= bounds().width() - side)
      p.text.size.width = std::max(0.0, p.text.width() - side);
    // Measured from the label's left edge, whatever the text's own x.
    p.image = {p.text.width() + imageLeftMargin_, p.text.y(), side, side};
  }
  return p;
}

kit::TextLayoutOptions BDWFollowImageLabel::optionsForRect(const kit::Rect& rect) const {
  kit::TextLayoutOptions o;
  o.maxWidth = rect.width();
  o.maxHeight = rect.height();
  o.font = font();
  o.color = textColor();
  o.lineBreakMode = lineBreakMode();
  o.alignment = textAlignment();
  return o;
}

void BDWFollowImageLabel::drawTextInRect(kit::GraphicsContext& context, const kit::Rect& rect) {
  const Placement p = placementInRect(rect);
  // Text narrowed to nothing is skipped, yet the image below is still drawn.
  if (p.text.width() > 0 && !text().empty()) {
    // Drawn from a copy: assigning the copy to the label would ask for another draw.
    kit::AttributedString drawn =
        hasAttributedText() ? attributedText() : kit::AttributedString(text());
    drawn.addAttributes(textAttr_, {0, drawn.length()});
    kit::TextLayout(drawn, optionsForRect(p.text)).draw(context, p.text.origin);
  }
  if (lastImage_) context.drawImage(*lastImage_, p.image);
}
