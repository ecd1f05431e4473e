#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "kit/core/Object.h"
#include "kit/render/Color.h"
#include "kit/ui/Control.h"

namespace kit {
class Image;
class PageDotView;
}  // namespace kit

class BDWPageControl;

// What a page-dot row tells its owner.
class BDWPageControlDelegate {
 public:
  virtual ~BDWPageControlDelegate() = 0;
  // A dot was tapped: `index` is its page.
  virtual void BDWPageControl(::BDWPageControl* pageControl, int64_t index) {
    (void)pageControl, (void)index;
  }
};
inline BDWPageControlDelegate::~BDWPageControlDelegate() = default;

// A row of page dots, one per page, the current one marked; it can hide itself when there is
// one page, size itself to its dots, and reports a tap on a dot to its delegate and its select
// block (without changing the current page). The dots are made by the dot class (by default
// animated BDWAnimatedDotView rings) or, with no dot class, are image views showing the dot
// images. The row is centred in the control and is not clipped by it: a control of zero size
// centres its dots on its origin.
//
// The row is never wider than the width it stands in (its superview's, or the screen's when it
// has none, less one spacing at each end; read at each rebuild): with more pages than dots fit
// there, it draws as many dots as fit, and the pages are shared out among them in order, so that
// a dot stands for a run of neighbouring pages; the current dot is the one whose run holds the
// current page, and a tap on a dot reports the first page of its run. A row that fits draws one
// dot per page.
//
// A dot view is made when something needs it: when its page becomes current or stops being
// current, when it would be drawn or could take a tap, or when dots() is read; each dot, once
// made, is the view it would have been had it been made with the row. Main thread only.
class BDWPageControl : public kit::Control {
 public:
  // Makes a dot with the frame it is given.
  using DotViewClass = std::function<std::shared_ptr<kit::PageDotView>(const kit::Rect&)>;
  using SelectBlock = std::function<void(BDWPageControl* pageControl, int64_t index)>;

  static constexpr int64_t kDefaultSpacing = 8;
  static constexpr double kDefaultDotSide = 8;

  // The dot class that makes dots of type T.
  template <class T>
  static DotViewClass dotClass() {
    return [](const kit::Rect& frame) -> std::shared_ptr<kit::PageDotView> {
      return std::make_shared<T>(frame);
    };
  }

  BDWPageControl();
  explicit BDWPageControl(const kit::Rect& frame);

  // The dot views in page order, one per page while the row fits (makes those not made yet).
  const std::vector<std::shared_ptr<kit::View>>& dots() const;
  const SelectBlock& selectBlock() const { return selectBlock_; }
  void setSelectBlock(SelectBlock block) { selectBlock_ = std::move(block); }
  void setPageControlSelectBlock(SelectBlock block) { setSelectBlock(std::move(block)); }

  // Null: image dots.
  const DotViewClass& dotViewClass() const { return dotViewClass_; }
  void setDotViewClass(DotViewClass dotClass);
  // Setting either image switches to image dots.
  const std::shared_ptr<const kit::Image>& dotImage() const { return dotImage_; }
  void setDotImage(std::shared_ptr<const kit::Image> image);
  const std::shared_ptr<const kit::Image>& currentDotImage() const { return currentDotImage_; }
  void setCurrentDotImage(std::shared_ptr<const kit::Image> image);
  // A zero size reads as the dot image's size, or 8 x 8 with a dot class (and is kept so).
  kit::Size dotSize() const;
  void setDotSize(kit::Size size) { dotSize_ = size; }
  // Given to each new BDWAnimatedDotView as its dotColor.
  const std::optional<kit::Color>& dotColor() const { return dotColor_; }
  void setDotColor(std::optional<kit::Color> color) { dotColor_ = color; }
  // Kept only: the current dot shows its own activeDotColor.
  const std::optional<kit::Color>& currentDotColor() const { return currentDotColor_; }
  void setCurrentDotColor(std::optional<kit::Color> color) { currentDotColor_ = color; }
  int64_t spacingBetweenDots() const { return spacingBetweenDots_; }
  void setSpacingBetweenDots(int64_t spacing);
  BDWPageControlDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(kit::Weak<BDWPageControlDelegate> delegate) { delegate_ = std::move(delegate); }
  int64_t numberOfPages() const { return numberOfPages_; }
  void setNumberOfPages(int64_t pages);
  int64_t currentPage() const { return currentPage_; }
  void setCurrentPage(int64_t page);
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool hides) { hidesForSinglePage_ = hides; }
  bool shouldResizeFromCenter() const { return shouldResizeFromCenter_; }
  void setShouldResizeFromCenter(bool fromCenter) { shouldResizeFromCenter_ = fromCenter; }

  // The size of the row drawn for `pages` pages: width k x (dot width + spacing) - spacing
  // (never below 0) for its k dots, height the dot height.
  kit::Size sizeForNumberOfPages(int64_t pages) const;
  // How many dots the row draws for `pages` pages: all of them while they fit its width.
  int64_t numberOfDotsForPages(int64_t pages) const;
  // Sizes the control to its dots (about its centre when shouldResizeFromCenter); shadows
  // View::sizeToFit, which knows nothing of the dots.
  void sizeToFit() { updateFrame(true); }
  // With `overrideExistingFrame` false a frame that already holds the row is kept.
  void updateFrame(bool overrideExistingFrame);

  void touchesBegan(const kit::TouchSet& touches, kit::Event* event) override;
  kit::View* hitTest(kit::Point point, const kit::Event* event) override;
  // Makes the dots that this drawing reaches.
  void draw(kit::GraphicsContext& context, const kit::Rect& rect) override;
  // The dots not made yet draw here too (the control does not clip).
  kit::Rect drawingExtent(const kit::Rect& bounds) const override;

 private:
  // How the dots of the last rebuild are made and placed: what a dot made later is made with,
  // so that it is the dot the rebuild would have made (the size, colour and the control's frame
  // may change in between without a rebuild).
  struct Row {
    int64_t pages = 0;  // the pages the dots stand for
    int64_t count = 0;  // the dots
    kit::Size dotSize;
    double pitch = 0;    // from one dot's x to the next one's
    double originX = 0;  // the first dot's x
    double y = 0;
    DotViewClass dotClass;
    std::shared_ptr<const kit::Image> dotImage;
    std::optional<kit::Color> dotColor;
    kit::Rect frameOf(int64_t index) const {
      return {double(index) * pitch + originX, y, dotSize.width, dotSize.height};
    }
    // The dot whose run of pages holds `page`; -1 for no such page.
    int64_t dotOfPage(int64_t page) const;
    // The first page of dot `dot`'s run.
    int64_t firstPageOfDot(int64_t dot) const;
  };

  void initialization();
  void resetDotViews();
  void updateDots();
  // The dot at `index` of the row (made now when it was not yet); null for no such dot.
  kit::View* dotAt(int64_t index);
  // The width the row may take.
  double roomForDots() const;
  // Makes every dot whose frame meets `area` (in the control's coordinates).
  void makeDotsIn(const kit::Rect& area);
  std::shared_ptr<kit::View> generateDotView(int64_t index);
  // Marks the dot of page `page`.
  void changeActivity(bool active, int64_t page);
  void hideForSinglePage();

  Row row_;
  // The dots made so far, by page.
  std::map<int64_t, std::shared_ptr<kit::View>> made_;
  // Every dot in page order, filled by dots().
  mutable std::vector<std::shared_ptr<kit::View>> dots_;
  SelectBlock selectBlock_;
  DotViewClass dotViewClass_;
  std::shared_ptr<const kit::Image> dotImage_;
  std::shared_ptr<const kit::Image> currentDotImage_;
  mutable kit::Size dotSize_;
  std::optional<kit::Color> dotColor_;
  std::optional<kit::Color> currentDotColor_;
  int64_t spacingBetweenDots_ = kDefaultSpacing;
  kit::Weak<BDWPageControlDelegate> delegate_;
  int64_t numberOfPages_ = 0;
  int64_t currentPage_ = 0;
  bool hidesForSinglePage_ = false;
  bool shouldResizeFromCenter_ = true;
};
