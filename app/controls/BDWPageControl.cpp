#include "app/controls/BDWPageControl.h"

#include <algorithm>

#include "app/controls/BDWAnimatedDotView.h"
#include "kit/render/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/widgets/PageDotView.h"
#include "kit/ui/Touch.h"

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

void BDWPageControl::setCurrentPage(int64_t page) {
  if (numberOfPages_ == 0 || page == currentPage_) {
    currentPage_ = page;
    return;
  }
  changeActivity(false, currentPage_);
  currentPage_ = page;
  changeActivity(true, currentPage_);
}

kit::Size BDWPageControl::sizeForNumberOfPages(int64_t pages) const {
  kit::Size d = dotSize();
  double width =
      double(pages) * (d.width + double(spacingBetweenDots_)) - double(spacingBetweenDots_);
  return {std::max(0.0, width), d.height};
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
  for (auto& dot : dots_) dot->removeFromSuperview();
  dots_.clear();
  updateDots();
}

void BDWPageControl::updateDots() {
  if (numberOfPages_ == 0) return;
  for (int64_t i = 0; i < numberOfPages_; ++i) {
    std::shared_ptr<kit::View> dot =
        i < int64_t(dots_.size()) ? dots_[size_t(i)] : generateDotView();
    updateDotFrame(*dot, i);
  }
  changeActivity(true, currentPage_);
  hideForSinglePage();
}

void BDWPageControl::updateDotFrame(kit::View& dot, int64_t index) {
  kit::Size d = dotSize();
  kit::Rect f = frame();
  double rowWidth = sizeForNumberOfPages(numberOfPages_).width;
  double x = double(index) * (d.width + double(spacingBetweenDots_)) + (f.width() - rowWidth) / 2;
  double y = (f.height() - d.height) / 2;
  dot.setFrame({x, y, d.width, d.height});
}

std::shared_ptr<kit::View> BDWPageControl::generateDotView() {
  kit::Rect frame{0, 0, dotSize().width, dotSize().height};
  std::shared_ptr<kit::View> dot;
  if (dotViewClass_) {
    dot = dotViewClass_(frame);
    if (auto* animated = dynamic_cast<BDWAnimatedDotView*>(dot.get()); animated && dotColor_)
      animated->setDotColor(*dotColor_);
  } else {
    auto image = kit::make<kit::ImageView>(frame);
    image->setImage(dotImage_);
    dot = image;
  }
  addSubview(dot);
  dots_.push_back(dot);
  dot->setUserInteractionEnabled(true);
  return dot;
}

void BDWPageControl::changeActivity(bool active, int64_t index) {
  if (index < 0 || index >= int64_t(dots_.size())) return;
  kit::View* dot = dots_[size_t(index)].get();
  if (dotViewClass_) {
    if (auto* pageDot = dynamic_cast<kit::PageDotView*>(dot)) pageDot->changeActivityState(active);
  } else if (dotImage_ && currentDotImage_) {
    if (auto* image = dynamic_cast<kit::ImageView*>(dot))
      image->setImage(active ? currentDotImage_ : dotImage_);
  }
}

void BDWPageControl::hideForSinglePage() {
  setHidden(dots_.size() == 1 && hidesForSinglePage_);
}

void BDWPageControl::touchesBegan(const kit::TouchSet& touches, kit::Event*) {
  if (touches.empty()) return;
  kit::Touch* touch = *touches.begin();
  kit::View* touched = touch->view();
  if (touched == this) return;
  auto it = std::find_if(dots_.begin(), dots_.end(),
                         [&](const auto& dot) { return dot.get() == touched; });
  if (it == dots_.end()) return;
  auto index = int64_t(it - dots_.begin());
  auto keep = shared();
  if (auto* d = delegate_.get()) d->BDWPageControl(this, index);
  if (selectBlock_) {
    auto block = selectBlock_;
    block(this, index);
  }
}
