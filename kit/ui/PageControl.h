#pragma once

#include <optional>

#include "kit/ui/Control.h"

namespace kit {

// A row of dots, one per page, the current one brighter (the platform's UIPageControl). A tap
// on the left or right half moves one page that way and sends ValueChanged.
class PageControl : public Control {
 public:
  static constexpr double kDotDiameter = 7;
  static constexpr double kDotSpacing = 9;
  static constexpr double kHeight = 37;

  PageControl();
  explicit PageControl(const Rect& frame);

  int numberOfPages() const { return numberOfPages_; }
  void setNumberOfPages(int pages);
  // Kept within 0 ..< numberOfPages.
  int currentPage() const { return currentPage_; }
  void setCurrentPage(int page);
  // Draws nothing while there is one page or none.
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool hides);
  // While set, a tap changes currentPage but the dots wait for updateCurrentPageDisplay.
  bool defersCurrentPageDisplay() const { return defers_; }
  void setDefersCurrentPageDisplay(bool defers) { defers_ = defers; }
  void updateCurrentPageDisplay();

  Color pageIndicatorTintColor() const { return pageTint_.value_or(Color::white(1, 0.35)); }
  void setPageIndicatorTintColor(std::optional<Color> color);
  Color currentPageIndicatorTintColor() const { return currentTint_.value_or(Color::whiteColor()); }
  void setCurrentPageIndicatorTintColor(std::optional<Color> color);

  // The size that shows `pages` dots.
  static Size sizeForNumberOfPages(int pages);
  // The dot of `page` in bounds coordinates (dots are centred in the bounds).
  Rect dotRect(int page) const;

  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override { return sizeForNumberOfPages(numberOfPages_); }
  void draw(GraphicsContext& context, const Rect& rect) override;
  void endTracking(Touch* touch, Event* event) override;

 private:
  int numberOfPages_ = 0;
  int currentPage_ = 0;
  int displayedPage_ = 0;
  bool hidesForSinglePage_ = false;
  bool defers_ = false;
  std::optional<Color> pageTint_, currentTint_;
};

}  // namespace kit
