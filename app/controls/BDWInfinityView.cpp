/*
 * Shows a list of any length as a loop by recycling three image views and jumping back to the
 * middle one. A drag or a timer tick moves the scroll view; when it comes to rest,
 * refreshCurrentPage turns the offset into a new index, setLastIndex moves the dots, and
 * refreshImageView refills the views and recentres the offset. The recentring is what lets the
 * next move go either way. Drags pause the timer and pageSettled starts it again, while timed
 * moves leave it running.
 */
#include "app/controls/BDWInfinityView.h"

#include "app/controls/BDWPageControl.h"
#include "app/controls/NSTimer+BDWAdd.h"
#include "kit/core/Determinism.h"
#include "kit/core/RunLoop.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"

using namespace NSTimer_BDWAdd;

namespace {
// Texts that begin with this are image URLs ("https" too); any other text names a bundle image.
constexpr std::string_view kURLPrefix = "http";
}  // namespace

BDWInfinityView::BDWInfinityView() {
  createUI();
}

BDWInfinityView::BDWInfinityView(const kit::Rect& frame) : kit::Control(frame) {
  hasBootomLabel_ = false;
  createUI();
}

BDWInfinityView::BDWInfinityView(const kit::Rect& frame, double animationDuration)
    : kit::Control(frame), animationDuration_(animationDuration) {
  createUI();
}

BDWInfinityView::~BDWInfinityView() {
  // The handler's weak pointer only turns late ticks into no-ops; stopping the timer here is what
  // ends it.
  if (timer_) bdw_stop(*timer_);
}

void BDWInfinityView::createUI() {
  // The first scrollView() call creates the scroll view, so it exists before the image views, the
  // tap recognizer and any layout need it.
  currentImageView_ = kit::make<kit::ImageView>();
  scrollView()->addSubview(currentImageView_);
  leftImageView_ = kit::make<kit::ImageView>();
  scrollView()->addSubview(leftImageView_);
  rightImageView_ = kit::make<kit::ImageView>();
  scrollView()->addSubview(rightImageView_);

  // The timer reaches the carousel only while it lives.
  kit::Weak<BDWInfinityView> weak(this);
  timer_ = kit::Timer::scheduled(animationDuration_, true, [weak](kit::Timer&) {
    if (BDWInfinityView* self = weak.get()) self->onTimer();
  });
  // There is no list to page through yet; setDataSource or didMoveToWindow starts the timer
  // through resumeTimerLater.
  bdw_pause(*timer_);

  tap_ = std::make_shared<kit::TapGestureRecognizer>();
  tap_->addTarget(
      [weak](kit::GestureRecognizer&) {
        if (BDWInfinityView* self = weak.get()) self->onGesture();
      },
      this);
  scrollView()->addGestureRecognizer(tap_);
}

kit::ScrollView* BDWInfinityView::scrollView() {
  if (!scrollView_) {
    kit::Rect b = bounds();
    scrollView_ = kit::make<kit::ScrollView>(b);
    scrollView_->setDelegate(this);
    scrollView_->setBounces(false);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setPagingEnabled(true);
    scrollView_->setScrollsToTop(false);
    // This size is provisional: layoutSubviews sets frame, offset and content size again from the
    // current bounds.
    scrollView_->setContentSize({3 * b.width(), 0});
    addSubview(scrollView_);
  }
  return scrollView_.get();
}

BDWPageControl* BDWInfinityView::pageControl() {
  if (!pageControl_) {
    pageControl_ = kit::make<BDWPageControl>();
    pageControl_->setHidesForSinglePage(true);
    pageControl_->setDotColor(kit::Color::whiteColor());
    pageControl_->setCurrentDotColor(kit::Color::orange());
    addSubview(pageControl_);
  }
  return pageControl_.get();
}

void BDWInfinityView::setLastIndex(int64_t index) {
  lastIndex_ = index;
  pageControl()->setCurrentPage(index);
}

// --- Configuration ---

void BDWInfinityView::setDataSource(std::vector<std::shared_ptr<BDWInfinityViewItem>> items) {
  dataSource_ = std::move(items);
  double w = bounds().width();

  pageControl()->setNumberOfPages(int64_t(dataSource_.size()));
  pageControl()->setCurrentPage(0);
  // Both indexes go back to 0 before refreshImageView runs, because it uses currentIndex_ to index
  // the list unchecked: an old index of 4 would read past the end of a new list of two.
  lastIndex_ = 0;
  currentIndex_ = 0;

  if (dataSource_.size() > 1) {
    scrollView()->setContentSize({3 * w, 0});
    resumeTimerLater();
    scrollView()->setScrollEnabled(true);
    // A carousel with a bottom label shows no dots, whatever the list.
    pageControl()->setHidden(hasBootomLabel_);
  } else {
    scrollView()->setContentSize({w, 0});
    // With scrolling off, a lone item cannot be dragged away from the middle page.
    scrollView()->setScrollEnabled(false);
    pageControl()->setHidden(true);
    bdw_pause(*timer_);
  }
  refreshImageView();
  // The dots are placed by the layout: a list that arrives after it needs another pass.
  setNeedsLayout();
}

void BDWInfinityView::setDotColor(std::optional<kit::Color> color) {
  dotColor_ = color;
  pageControl()->setDotColor(color);
}

void BDWInfinityView::setCurrentDotColor(std::optional<kit::Color> color) {
  currentDotColor_ = color;
  pageControl()->setCurrentDotColor(color);
}

void BDWInfinityView::setDotImage(std::shared_ptr<const kit::Image> image) {
  // The member takes its copy first, since the move on the next line leaves the parameter empty.
  dotImage_ = image;
  pageControl()->setDotImage(std::move(image));
}

void BDWInfinityView::setCurrentDotImage(std::shared_ptr<const kit::Image> image) {
  currentDotImage_ = image;
  pageControl()->setCurrentDotImage(std::move(image));
}

void BDWInfinityView::setSpacingBetweenDots(int64_t spacing) {
  spacingBetweenDots_ = spacing;
  pageControl()->setSpacingBetweenDots(spacing);
}

void BDWInfinityView::setDotSize(kit::Size size) {
  dotSize_ = size;
  pageControl()->setDotSize(size);
}

void BDWInfinityView::setHasBootomLabel(bool hasLabel) {
  hasBootomLabel_ = hasLabel;
  setNeedsLayout();
}

// --- Layout and window ---

void BDWInfinityView::layoutSubviews() {
  kit::Control::layoutSubviews();
  double w = bounds().width(), h = bounds().height();
  scrollView()->setFrame(bounds());
  // Each layout returns to the middle page, whose position depends on the width: at width 320 the
  // three pages start at 0, 320 and 640.
  scrollView()->setContentOffset({w, 0});
  scrollView()->setContentSize({3 * w, h});

  leftImageView_->setFrame({0, 0, w, h});
  currentImageView_->setFrame(leftImageView_->frame().offsetBy(w, 0));
  rightImageView_->setFrame(currentImageView_->frame().offsetBy(w, 0));

  // With no label and fewer than two items neither branch runs, so the dots keep the hidden state
  // that setDataSource gave them.
  if (hasBootomLabel_) {
    pageControl()->setHidden(true);
  } else if (dataSource_.size() >= 2) {
    pageControl()->setHidden(false);
    // The frame has no size and serves as an anchor point: bounds of 320 by 150 put it at 160,
    // 142.
    pageControl()->setFrame({w / 2, h - kDotsBottomOffset, 0, 0});
  }
}

void BDWInfinityView::didMoveToWindow() {
  kit::Control::didMoveToWindow();
  // Out of a window the carousel neither pages nor loads pictures.
  if (window())
    resumeTimerLater();
  else
    bdw_pause(*timer_);
}

void BDWInfinityView::resumeTimerLater() {
  // All three conditions are checked at each call, so callers can ask for a resume at any time,
  // and the call itself pauses the timer when one of them fails.
  if (window() && dataSource_.size() >= 2 && !kit::timedMotionFrozen())
    bdw_resumeTimerAfterTimeInterval(*timer_, animationDuration_);
  else
    bdw_pause(*timer_);
}

// --- Paging ---

void BDWInfinityView::onTimer() {
  // The animated move to the right-hand page changes no index; scrollViewDidEndScrollingAnimation
  // does that once the move has ended.
  scrollView()->setContentOffset({2 * bounds().width(), 0}, true);
}

void BDWInfinityView::onGesture() {
  // The range check also covers an empty list, where the index 0 is not below the size 0.
  if (clickBlock_ && currentIndex_ >= 0 && currentIndex_ < int64_t(dataSource_.size())) {
    // The local copy keeps the running callback alive even if it sets a new clickBlock_.
    auto block = clickBlock_;
    block(dataSource_[size_t(currentIndex_)], currentIndex_);
  }
}

void BDWInfinityView::refreshCurrentPage() {
  auto n = int64_t(dataSource_.size());
  double w = bounds().width();
  // A zero width must stop here: both thresholds below would be 0, and an offset of 0 would count
  // as a move forward.
  if (n == 0 || w <= 0) return;
  double x = scrollView()->contentOffset().x;
  // At width 320 an offset of 480 or more means the next item, 160 or less the previous one, and
  // anything between leaves the index alone. The index wraps: with three items, 2 goes on to 0 and
  // 0 goes back to 2. Calling this again before the offset is recentred would step a second time.
  if (x >= 1.5 * w) {
    currentIndex_ = currentIndex_ + 1 > n - 1 ? 0 : currentIndex_ + 1;
  } else if (x <= 0.5 * w) {
    currentIndex_ = currentIndex_ - 1 < 0 ? n - 1 : currentIndex_ - 1;
  }
}

void BDWInfinityView::refreshImageView() {
  auto n = int64_t(dataSource_.size());
  int64_t c = currentIndex_;
  if (n == 0) {
    // Nothing to show: the three pages are cleared, any picture on its way dropped.
    for (kit::ImageView* view :
         {leftImageView_.get(), currentImageView_.get(), rightImageView_.get()}) {
      kit::cancelImageLoad(*view);
      view->setImage(nullptr);
    }
  } else {
    formatImageView(*currentImageView_, *dataSource_[size_t(c)]);
    // With two items both sides show the same other item: at index 0 left and right both take item
    // 1, so either direction works.
    if (n >= 2) {
      formatImageView(*leftImageView_, *dataSource_[size_t(c < 1 ? n - 1 : c - 1)]);
      formatImageView(*rightImageView_, *dataSource_[size_t(c + 1 < n ? c + 1 : 0)]);
    }
  }
  // The jump is not animated: the middle view now holds the item that was just scrolled to, so the
  // picture seems to stay in place.
  scrollView()->setContentOffset({bounds().width(), 0}, false);
}

void BDWInfinityView::formatImageView(kit::ImageView& view, const BDWInfinityViewItem& item) {
  if (!item.image()) return;
  const std::string& text = *item.image();
  if (text.starts_with(kURLPrefix)) {
    std::shared_ptr<const kit::Image> placeholder =
        placeHolder_ ? kit::Image::named(*placeHolder_) : nullptr;
    if (imageLoader_)
      imageLoader_(view, text, std::move(placeholder));
    else
      kit::setImageWithURL(view, text, std::move(placeholder));
  } else {
    // A load still on its way must not replace the bundle picture when it lands.
    kit::cancelImageLoad(view);
    view.setImage(kit::Image::named(text));
  }
}

// --- Scroll view delegate ---

void BDWInfinityView::scrollViewWillBeginDragging(kit::ScrollView*) {
  // A tick during the drag would move the page under the user's finger.
  bdw_pause(*timer_);
}

void BDWInfinityView::scrollViewDidEndDragging(kit::ScrollView*, bool willDecelerate) {
  // A drag let go at rest on a page has no deceleration to wait for.
  if (!willDecelerate) pageSettled();
}

void BDWInfinityView::scrollViewDidEndDecelerating(kit::ScrollView*) {
  pageSettled();
}

void BDWInfinityView::pageSettled() {
  refreshCurrentPage();
  // A drag that falls back to the same page needs no refill, but the timer is resumed below in
  // either case because the drag paused it.
  if (lastIndex_ != currentIndex_) {
    setLastIndex(currentIndex_);
    refreshImageView();
  }
  resumeTimerLater();
}

void BDWInfinityView::scrollViewDidEndScrollingAnimation(kit::ScrollView*) {
  // This ends a timed move. The timer is not resumed here, since onTimer never paused it and it
  // repeats by itself.
  refreshCurrentPage();
  if (pageControl()->currentPage() != currentIndex_) {
    setLastIndex(currentIndex_);
    refreshImageView();
  }
}
