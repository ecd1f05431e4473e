/*
 * Shows a row of page dots and makes the dot views only as they are needed. A rebuild throws all
 * dots away and takes a new snapshot of size, pitch, origin and dot source in row_; drawing, hit
 * testing, marking a page and reading dots() then make views from that snapshot. made_ keeps the
 * views by dot index and serves both marking and touches. When the pages outnumber the dots that
 * fit, Row translates between page and dot in both directions.
 */
#include "app/controls/BDWPageControl.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/controls/BDWAnimatedDotView.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Touch.h"
#include "kit/widgets/PageDotView.h"

BDWPageControl::BDWPageControl() {
  initialization();
}

BDWPageControl::BDWPageControl(const kit::Rect& frame) : kit::Control(frame) {
  initialization();
}

void BDWPageControl::initialization() {
  setDotViewClass(dotClass<BDWAnimatedDotView>());
  setSpacingBetweenDots(kDefaultSpacing);
  setNumberOfPages(0);
  setCurrentPage(0);
  setHidesForSinglePage(false);
  setShouldResizeFromCenter(true);
}

void BDWPageControl::setDotViewClass(DotViewClass dotClass) {
  dotViewClass_ = std::move(dotClass);
  // A zero size makes dotSize() derive it afresh for the new kind of dot, so setDotSize() has to
  // come after this call and shows at the next rebuild.
  dotSize_ = kit::Size{};
  resetDotViews();
}

void BDWPageControl::setDotImage(std::shared_ptr<const kit::Image> image) {
  dotImage_ = std::move(image);
  resetDotViews();
  setDotViewClass(nullptr);
}

void BDWPageControl::setCurrentDotImage(std::shared_ptr<const kit::Image> image) {
  currentDotImage_ = std::move(image);
  resetDotViews();
  setDotViewClass(nullptr);
}

kit::Size BDWPageControl::dotSize() const {
  // Const but caching: a zero size is replaced by what is found here. A dot image wins over the
  // dot class, even when the class was set later.
  bool zero = dotSize_.width == 0 && dotSize_.height == 0;
  if (dotImage_ && zero)
    dotSize_ = dotImage_->size();
  else if (dotViewClass_ && zero)
    dotSize_ = kit::Size{kDefaultDotSide, kDefaultDotSide};
  return dotSize_;
}

void BDWPageControl::setSpacingBetweenDots(int64_t spacing) {
  spacingBetweenDots_ = spacing;
  resetDotViews();
}

void BDWPageControl::setNumberOfPages(int64_t pages) {
  numberOfPages_ = pages;
  resetDotViews();
}

// The page is stored unchecked: one outside the row has no dot, so the old dot is unmarked and no
// other is marked.
void BDWPageControl::setCurrentPage(int64_t page) {
  // A page in the run of the current dot changes no dot.
  if (numberOfPages_ == 0 || page == currentPage_ ||
      (row_.dotOfPage(page) >= 0 && row_.dotOfPage(page) == row_.dotOfPage(currentPage_))) {
    currentPage_ = page;
    return;
  }
  changeActivity(false, currentPage_);
  currentPage_ = page;
  changeActivity(true, currentPage_);
}

double BDWPageControl::roomForDots() const {
  const kit::View* parent = superview();
  double width = parent ? parent->bounds().width() : 0;
  // A superview without a width yet is replaced by the screen; 320 points with spacing 8 leave
  // room for 304.
  if (width <= 0) width = kit::Screen::main().bounds().width();
  return width - 2 * double(spacingBetweenDots_);
}

int64_t BDWPageControl::numberOfDotsForPages(int64_t pages) const {
  const double pitch = dotSize().width + double(spacingBetweenDots_);
  if (pages <= 1 || pitch <= 0) return std::max<int64_t>(pages, 0);
  // k dots take k x pitch - spacing.
  const double fit = std::floor((roomForDots() + double(spacingBetweenDots_)) / pitch);
  // With room 304, dots of 8 and spacing 8, fit is floor(312 / 16) = 19: 19 dots take 296 points,
  // 20 would take 312. The cast below is reached only when fit is under the page count, and a room
  // too narrow for one dot still gives one.
  if (!(fit < double(pages))) return pages;
  return std::max<int64_t>(1, int64_t(fit));
}

kit::Size BDWPageControl::sizeForNumberOfPages(int64_t pages) const {
  kit::Size d = dotSize();
  double width = double(numberOfDotsForPages(pages)) * (d.width + double(spacingBetweenDots_)) -
                 double(spacingBetweenDots_);
  return {std::max(0.0, width), d.height};
}

int64_t BDWPageControl::Row::dotOfPage(int64_t page) const {
  if (page < 0 || page >= pages) return -1;
  if (count == pages) return page;
  // With 100 pages and 19 dots, page 5 gives 95 / 100 = 0 and page 6 gives 114 / 100 = 1. The
  // product is formed in 128 bits because it can pass the 64-bit range.
  return int64_t(__int128(page) * count / pages);
}

int64_t BDWPageControl::Row::firstPageOfDot(int64_t dot) const {
  if (count == pages) return dot;
  // Rounds up to invert dotOfPage(): dot 1 of 19 for 100 pages gives (100 + 18) / 19 = 6, the
  // first page that maps to it.
  return int64_t((__int128(dot) * pages + count - 1) / count);
}

void BDWPageControl::updateFrame(bool overrideExistingFrame) {
  kit::Point center = this->center();
  kit::Size row = sizeForNumberOfPages(numberOfPages_);
  kit::Rect f = frame();
  if (!overrideExistingFrame && f.width() >= row.width && f.height() >= row.height) {
    resetDotViews();
    return;
  }
  setFrame({f.x(), f.y(), row.width, row.height});
  if (shouldResizeFromCenter_) setCenter(center);
  resetDotViews();
}

void BDWPageControl::resetDotViews() {
  for (auto& [index, dot] : made_) dot->removeFromSuperview();
  made_.clear();
  dots_.clear();
  row_ = Row{};
  updateDots();
}

void BDWPageControl::updateDots() {
  if (numberOfPages_ == 0) return;
  if (numberOfPages_ > 0) {
    kit::Size d = dotSize();
    kit::Rect f = frame();
    row_.pages = numberOfPages_;
    row_.count = numberOfDotsForPages(numberOfPages_);
    row_.dotSize = d;
    row_.pitch = d.width + double(spacingBetweenDots_);
    // May be negative: three 8-point dots at spacing 8 need 40, so in a control of zero width the
    // first dot starts at -20.
    row_.originX = (f.width() - sizeForNumberOfPages(numberOfPages_).width) / 2;
    row_.y = (f.height() - d.height) / 2;
    row_.dotClass = dotViewClass_;
    row_.dotImage = dotImage_;
    row_.dotColor = dotColor_;
  }
  changeActivity(true, currentPage_);
  hideForSinglePage();
}

const std::vector<std::shared_ptr<kit::View>>& BDWPageControl::dots() const {
  if (int64_t(dots_.size()) != row_.count) {
    // Reading the dots does not change what the control shows: the dots made here are the ones
    // it would draw.
    auto* self = const_cast<BDWPageControl*>(this);
    kit::View::performWithoutAnimation([&] {
      dots_.clear();
      dots_.reserve(size_t(row_.count));
      for (int64_t i = 0; i < row_.count; ++i) {
        self->dotAt(i);
        dots_.push_back(made_.at(i));
      }
    });
  }
  return dots_;
}

kit::View* BDWPageControl::dotAt(int64_t index) {
  if (index < 0 || index >= row_.count) return nullptr;
  if (auto it = made_.find(index); it != made_.end()) return it->second.get();
  return generateDotView(index).get();
}

void BDWPageControl::makeDotsIn(const kit::Rect& area) {
  if (int64_t(made_.size()) == row_.count || area.isEmpty()) return;
  const kit::Size d = row_.dotSize;
  if (area.maxY() <= row_.y || area.minY() >= row_.y + d.height) return;
  int64_t first = 0, last = row_.count - 1;
  if (row_.pitch != 0) {
    // The pages whose dots' x range meets the area's, as reals first: far outside the row they
    // need not fit an integer.
    double a = (area.minX() - d.width - row_.originX) / row_.pitch;
    double b = (area.maxX() - row_.originX) / row_.pitch;
    // min and max allow for a negative pitch. With origin 0, pitch 16 and dot width 8, an area
    // from 42 to 60 gives 2.125 and 3.75, so dots 2 to 4 are candidates and the intersection test
    // below keeps only dot 3.
    double lo = std::floor(std::min(a, b)), hi = std::ceil(std::max(a, b));
    if (hi < 0 || lo > double(last)) return;
    first = int64_t(std::max(lo, 0.0));
    last = int64_t(std::min(hi, double(last)));
  }
  kit::View::performWithoutAnimation([&] {
    for (int64_t i = first; i <= last; ++i)
      if (!made_.contains(i) && row_.frameOf(i).intersects(area)) generateDotView(i);
  });
}

std::shared_ptr<kit::View> BDWPageControl::generateDotView(int64_t index) {
  kit::Rect frame{0, 0, row_.dotSize.width, row_.dotSize.height};
  std::shared_ptr<kit::View> dot;
  if (row_.dotClass) {
    dot = row_.dotClass(frame);
    if (auto* animated = dynamic_cast<BDWAnimatedDotView*>(dot.get()); animated && row_.dotColor)
      animated->setDotColor(*row_.dotColor);
  } else {
    auto image = kit::make<kit::ImageView>(frame);
    image->setImage(row_.dotImage);
    dot = image;
  }
  // Among the subviews the dots keep their page order, as if they had all been made at once.
  auto next = made_.upper_bound(index);
  if (next != made_.end())
    insertSubviewBelow(dot, next->second.get());
  else if (next != made_.begin())
    insertSubviewAbove(dot, std::prev(next)->second.get());
  else
    addSubview(dot);
  made_.emplace(index, dot);
  // A touch must land on the dot itself, because touchesBegan() finds the dot by the touched view.
  dot->setUserInteractionEnabled(true);
  dot->setFrame(row_.frameOf(index));
  return dot;
}

void BDWPageControl::changeActivity(bool active, int64_t page) {
  kit::View* dot = dotAt(row_.dotOfPage(page));
  if (!dot) return;
  if (dotViewClass_) {
    if (auto* pageDot = dynamic_cast<kit::PageDotView*>(dot)) pageDot->changeActivityState(active);
  } else if (dotImage_ && currentDotImage_) {
    if (auto* image = dynamic_cast<kit::ImageView*>(dot))
      image->setImage(active ? currentDotImage_ : dotImage_);
  }
}

void BDWPageControl::hideForSinglePage() {
  // Reached only through a rebuild, so a change of the flag shows at the next one.
  setHidden(row_.pages == 1 && hidesForSinglePage_);
}

namespace {
// Around a dot not made yet: what a dot may draw beyond its frame (its border), with room to
// spare.
double dotMargin(kit::Size dot) {
  return std::max(dot.width, dot.height);
}
}  // namespace

void BDWPageControl::draw(kit::GraphicsContext& context, const kit::Rect& rect) {
  kit::Control::draw(context, rect);
  kit::Rect clip = context.clipBounds();
  if (clip.isEmpty()) return;
  double margin = dotMargin(row_.dotSize);
  makeDotsIn(clip.insetBy(-margin, -margin));
}

kit::Rect BDWPageControl::drawingExtent(const kit::Rect& bounds) const {
  // An empty row returns here too, so the last dot's index below is never -1.
  if (int64_t(made_.size()) == row_.count) return bounds;
  double margin = dotMargin(row_.dotSize);
  kit::Rect row = row_.frameOf(0).united(row_.frameOf(row_.count - 1));
  return bounds.united(row.insetBy(-margin, -margin));
}

kit::View* BDWPageControl::hitTest(kit::Point point, const kit::Event* event) {
  // The dot must exist before the base search can find it; the square of 2 points is there because
  // makeDotsIn() skips an empty area.
  if (pointInside(point, event)) makeDotsIn({point.x - 1, point.y - 1, 2, 2});
  return kit::Control::hitTest(point, event);
}

void BDWPageControl::touchesBegan(const kit::TouchSet& touches, kit::Event*) {
  if (touches.empty()) return;
  kit::Touch* touch = *touches.begin();
  kit::View* touched = touch->view();
  if (touched == this) return;
  auto it = std::find_if(made_.begin(), made_.end(),
                         [&](const auto& dot) { return dot.second.get() == touched; });
  if (it == made_.end()) return;
  const int64_t index = row_.firstPageOfDot(it->first);
  // The delegate or the block may let go of the control, so it is held until both have run; the
  // block is copied because it may set another in its place.
  auto keep = shared();
  if (auto* d = delegate_.get()) d->BDWPageControl(this, index);
  if (selectBlock_) {
    auto block = selectBlock_;
    block(this, index);
  }
}
