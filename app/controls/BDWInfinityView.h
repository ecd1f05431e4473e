#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/BDWInfinityViewItem.h"
#include "kit/render/Color.h"
#include "kit/ui/Control.h"
#include "kit/ui/ScrollView.h"

namespace kit {
class Image;
class ImageView;
class Timer;
class TapGestureRecognizer;
}  // namespace kit

class BDWPageControl;

// An endless, paged picture carousel: the user swipes either way without reaching an end, a
// timer moves on one page every `animationDuration` seconds, page dots show the position and a
// tap hands the shown item to `clickBlock`. Any number of items is shown with three image
// views in a scroll view three pages wide that goes back to its middle page after every page
// change, the three views refilled around the new current item.
//
// The timer holds the carousel weakly; it is paused while the carousel is out of a window or
// shows fewer than two items, paused for the whole of a drag, resumed `animationDuration`
// after a drag, a new list or a return to a window, and invalidated with the carousel.
// Main thread only.
class BDWInfinityView : public kit::Control, public kit::ScrollViewDelegate {
 public:
  static constexpr double kDefaultAnimationDuration = 2.0;
  // The dots sit centred this far above the bottom edge.
  static constexpr double kDotsBottomOffset = 8;

  using ClickBlock =
      std::function<void(const std::shared_ptr<BDWInfinityViewItem>& item, int64_t index)>;
  // Shows the image at `url` in `view`, with `placeholder` (may be null) until it arrives. The
  // default is kit::setImageWithURL; tests put a recording loader in its place.
  using ImageLoader = std::function<void(kit::ImageView& view, const std::string& url,
                                         std::shared_ptr<const kit::Image> placeholder)>;

  BDWInfinityView();
  explicit BDWInfinityView(const kit::Rect& frame);
  // A carousel whose timer moves on every `animationDuration` seconds (the interval is fixed
  // when the carousel is made).
  BDWInfinityView(const kit::Rect& frame, double animationDuration);
  ~BDWInfinityView() override;

  // --- Parts and state ---
  // The three-page scroll view (made on first read with the bounds at that moment).
  kit::ScrollView* scrollView();
  // The repeating advance timer, made with the carousel.
  const std::shared_ptr<kit::Timer>& timer() const { return timer_; }
  kit::ImageView* currentImageView() const { return currentImageView_.get(); }
  kit::ImageView* leftImageView() const { return leftImageView_.get(); }
  kit::ImageView* rightImageView() const { return rightImageView_.get(); }
  // The item on the middle page.
  int64_t currentIndex() const { return currentIndex_; }
  // The page last shown on the dots.
  int64_t lastIndex() const { return lastIndex_; }
  void setLastIndex(int64_t index);
  // The page dots (made on first read).
  BDWPageControl* pageControl();
  const ClickBlock& clickBlock() const { return clickBlock_; }
  void setClickBlock(ClickBlock block) { clickBlock_ = std::move(block); }
  void setClickCallBackBlock(ClickBlock block) { setClickBlock(std::move(block)); }

  // --- Configuration ---
  const std::vector<std::shared_ptr<BDWInfinityViewItem>>& dataSource() const {
    return dataSource_;
  }
  // Shows a new list from its first item. An empty list clears the three pages.
  void setDataSource(std::vector<std::shared_ptr<BDWInfinityViewItem>> items);
  // The bundle image shown while a URL image loads.
  const std::optional<std::string>& placeHolder() const { return placeHolder_; }
  void setPlaceHolder(std::optional<std::string> name) { placeHolder_ = std::move(name); }
  // The timer's interval is fixed when the carousel is made; a new value changes only the
  // pauses after a drag, a new list or a return to a window.
  double animationDuration() const { return animationDuration_; }
  void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
  // Stored, then handed to the dots.
  const std::optional<kit::Color>& dotColor() const { return dotColor_; }
  void setDotColor(std::optional<kit::Color> color);
  const std::optional<kit::Color>& currentDotColor() const { return currentDotColor_; }
  void setCurrentDotColor(std::optional<kit::Color> color);
  const std::shared_ptr<const kit::Image>& dotImage() const { return dotImage_; }
  void setDotImage(std::shared_ptr<const kit::Image> image);
  const std::shared_ptr<const kit::Image>& currentDotImage() const { return currentDotImage_; }
  void setCurrentDotImage(std::shared_ptr<const kit::Image> image);
  int64_t spacingBetweenDots() const { return spacingBetweenDots_; }
  void setSpacingBetweenDots(int64_t spacing);
  kit::Size dotSize() const { return dotSize_; }
  void setDotSize(kit::Size size);
  // True hides the dots at every layout.
  bool isHasBootomLabel() const { return hasBootomLabel_; }
  void setHasBootomLabel(bool hasLabel);
  // Stored only.
  kit::EdgeInsets bootomLabelInset() const { return bootomLabelInset_; }
  void setBootomLabelInset(const kit::EdgeInsets& inset) { bootomLabelInset_ = inset; }
  double bootomLabelHeight() const { return bootomLabelHeight_; }
  void setBootomLabelHeight(double height) { bootomLabelHeight_ = height; }

  // A seam for tests: how URL images are loaded (empty: kit::setImageWithURL).
  void setImageLoader(ImageLoader loader) { imageLoader_ = std::move(loader); }

  void layoutSubviews() override;
  void didMoveToWindow() override;

  // --- Scroll view delegate ---
  void scrollViewWillBeginDragging(kit::ScrollView* scrollView) override;
  void scrollViewDidEndDragging(kit::ScrollView* scrollView, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(kit::ScrollView* scrollView) override;
  void scrollViewDidEndScrollingAnimation(kit::ScrollView* scrollView) override;

 private:
  void createUI();
  void onTimer();
  void onGesture();
  void refreshCurrentPage();
  void refreshImageView();
  void formatImageView(kit::ImageView& view, const BDWInfinityViewItem& item);
  // After a drag, a new list or a return to a window: runs again in animationDuration when
  // there is something to page through on screen, else stays paused.
  void resumeTimerLater();
  void pageSettled();

  std::shared_ptr<kit::ScrollView> scrollView_;
  std::shared_ptr<kit::Timer> timer_;
  std::shared_ptr<kit::ImageView> currentImageView_;
  std::shared_ptr<kit::ImageView> leftImageView_;
  std::shared_ptr<kit::ImageView> rightImageView_;
  std::shared_ptr<kit::TapGestureRecognizer> tap_;
  int64_t currentIndex_ = 0;
  int64_t lastIndex_ = 0;
  std::shared_ptr<BDWPageControl> pageControl_;
  ClickBlock clickBlock_;

  std::vector<std::shared_ptr<BDWInfinityViewItem>> dataSource_;
  std::optional<std::string> placeHolder_;
  double animationDuration_ = kDefaultAnimationDuration;
  std::optional<kit::Color> dotColor_;
  std::optional<kit::Color> currentDotColor_;
  std::shared_ptr<const kit::Image> dotImage_;
  std::shared_ptr<const kit::Image> currentDotImage_;
  int64_t spacingBetweenDots_ = 0;
  kit::Size dotSize_;
  bool hasBootomLabel_ = false;
  kit::EdgeInsets bootomLabelInset_;
  double bootomLabelHeight_ = 0;
  ImageLoader imageLoader_;
};
