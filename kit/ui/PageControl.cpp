#include "kit/ui/PageControl.h"

#include <algorithm>
#include <cmath>

#include "kit/render/GraphicsContext.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Touch.h"

namespace kit {

PageControl::PageControl() : PageControl(Rect{}) {}

PageControl::PageControl(const Rect& frame) : Control(frame) {
  setOpaque(false);
}

void PageControl::setNumberOfPages(int pages) {
  numberOfPages_ = std::max(0, pages);
  currentPage_ = std::clamp(currentPage_, 0, std::max(0, numberOfPages_ - 1));
  displayedPage_ = std::clamp(displayedPage_, 0, std::max(0, numberOfPages_ - 1));
  setNeedsDisplay();
  if (superview()) superview()->setNeedsLayout();
}

void PageControl::setCurrentPage(int page) {
  currentPage_ = std::clamp(page, 0, std::max(0, numberOfPages_ - 1));
  displayedPage_ = currentPage_;
  setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides) {
  hidesForSinglePage_ = hides;
  setNeedsDisplay();
}

void PageControl::updateCurrentPageDisplay() {
  displayedPage_ = currentPage_;
  setNeedsDisplay();
}

void PageControl::setPageIndicatorTintColor(std::optional<Color> color) {
  pageTint_ = std::move(color);
  setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(std::optional<Color> color) {
  currentTint_ = std::move(color);
  setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(int pages) {
  if (pages <= 0) return {0, kHeight};
  return {pages * kDotDiameter + (pages - 1) * kDotSpacing, kHeight};
}

Size PageControl::sizeThatFits(Size) const {
  return sizeForNumberOfPages(numberOfPages_);
}

Rect PageControl::dotRect(int page) const {
  Rect b = bounds();
  double total = sizeForNumberOfPages(numberOfPages_).width;
  double x = roundToPixel(b.midX() - total / 2) + page * (kDotDiameter + kDotSpacing);
  double y = roundToPixel(b.midY() - kDotDiameter / 2);
  return {x, y, kDotDiameter, kDotDiameter};
}

void PageControl::draw(GraphicsContext& context, const Rect&) {
  if (numberOfPages_ <= 0 || (hidesForSinglePage_ && numberOfPages_ <= 1)) return;
  for (int i = 0; i < numberOfPages_; ++i)
    context.fillPath(Path::ellipse(dotRect(i)), i == displayedPage_
                                                    ? currentPageIndicatorTintColor()
                                                    : pageIndicatorTintColor());
}

void PageControl::endTracking(Touch* touch, Event*) {
  if (!isTouchInside() || numberOfPages_ <= 1) return;
  Point p = touch->locationInView(this);
  // The control's real bounds, not the touch slop, decide whether this was a tap on it.
  if (!bounds().contains(p)) return;
  int page = currentPage_ + (p.x < bounds().midX() ? -1 : 1);
  page = std::clamp(page, 0, numberOfPages_ - 1);
  if (page == currentPage_) return;
  currentPage_ = page;
  if (!defers_) displayedPage_ = page;
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEvent::ValueChanged);
}

}  // namespace kit
