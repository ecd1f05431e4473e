#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "kit/core/Object.h"
#include "kit/ui/View.h"

namespace kit {

class ScrollView;
class DisplayLink;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class GestureRecognizer;
class RefreshHeader;
class RefreshFooter;

// What a scroll view tells its delegate (the platform's UIScrollViewDelegate). Every operation
// has an empty default. Velocities are in points per millisecond, positive when the content
// offset grows, as on the platform.
class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = 0;  // a protocol stays abstract (see kit::Weak)
  // Every change of the content offset, whoever made it.
  virtual void scrollViewDidScroll(ScrollView*) {}
  virtual void scrollViewWillBeginDragging(ScrollView*) {}
  // The finger lifted: `targetContentOffset` holds where the content will come to rest and may
  // be changed to make it rest elsewhere.
  virtual void scrollViewWillEndDragging(ScrollView*, Point velocity, Point* targetContentOffset) {
    (void)velocity, (void)targetContentOffset;
  }
  virtual void scrollViewDidEndDragging(ScrollView*, bool willDecelerate) { (void)willDecelerate; }
  virtual void scrollViewWillBeginDecelerating(ScrollView*) {}
  virtual void scrollViewDidEndDecelerating(ScrollView*) {}
  // After setContentOffset(animated), scrollRectToVisible(animated) and the like.
  virtual void scrollViewDidEndScrollingAnimation(ScrollView*) {}
  // The view that pinching zooms; none (the default) means the scroll view does not zoom.
  virtual View* viewForZooming(ScrollView*) { return nullptr; }
  virtual void scrollViewWillBeginZooming(ScrollView*, View* view) { (void)view; }
  virtual void scrollViewDidZoom(ScrollView*) {}
  virtual void scrollViewDidEndZooming(ScrollView*, View* view, double scale) { (void)view, (void)scale; }
  virtual bool scrollViewShouldScrollToTop(ScrollView*) { return true; }
  virtual void scrollViewDidScrollToTop(ScrollView*) {}
};
inline ScrollViewDelegate::~ScrollViewDelegate() = default;

enum class ScrollViewKeyboardDismissMode { None, OnDrag };

// Changes that observers of a scroll view hear about (what screens and refresh controls
// observed through key-value observing on the platform).
enum class ScrollViewChange { ContentOffset, ContentSize, ContentInset, PanState };

// A view whose bounds origin (the content offset) moves under the finger (the platform's
// UIScrollView): dragging with rubber-banding past the edges, deceleration after release,
// paging, bounce-back, animated scrolling, pinch zooming of a delegate's view, and thin
// scroll indicators. All motion is computed from kit::clock(), frame by frame on a display
// link in the common run-loop modes; while the user drags (and while the content then
// decelerates) the main run loop is in its tracking mode. Clips to its bounds by default.
class ScrollView : public View {
 public:
  // Per-millisecond velocity factors of the platform's deceleration.
  static constexpr double kDecelerationRateNormal = 0.998;
  static constexpr double kDecelerationRateFast = 0.99;
  // Duration of setContentOffset(animated) and the other programmatic scrolls.
  static constexpr double kScrollAnimationDuration = 0.3;
  // How far the mouse wheel's drag (Touch::isWheel) pulls the content past its end, at most.
  static constexpr double kWheelPullLimit = 40;

  ScrollView();
  explicit ScrollView(const Rect& frame);
  ~ScrollView() override;

  void setDelegate(Weak<ScrollViewDelegate> delegate) { scrollDelegate_ = std::move(delegate); }
  ScrollViewDelegate* delegate() const { return scrollDelegate_.get(); }

  // --- Content ---
  Point contentOffset() const { return bounds().origin; }
  // The property: moves the content and leaves any motion under way running (a delegate may
  // hold the content back from inside scrollViewDidScroll while it decelerates).
  void setContentOffset(Point offset);
  // Stops deceleration and animated scrolling first. Animated: moves there in
  // kScrollAnimationDuration, calling scrollViewDidScroll on every frame and
  // scrollViewDidEndScrollingAnimation at the end (only when it moved).
  void setContentOffset(Point offset, bool animated);
  Size contentSize() const { return contentSize_; }
  virtual void setContentSize(Size size);
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(const EdgeInsets& inset);
  EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
  void setScrollIndicatorInsets(const EdgeInsets& inset);
  // Scrolls the least needed to show `rect` (content coordinates).
  void scrollRectToVisible(const Rect& rect, bool animated);
  // The range the content offset rests in: from -inset to content + inset - bounds (never
  // below the minimum).
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;

  // --- Behaviour ---
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled);
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
  bool bounces() const { return bounces_; }
  void setBounces(bool bounces) { bounces_ = bounces; }
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool v) { alwaysBounceVertical_ = v; }
  bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
  void setAlwaysBounceHorizontal(bool v) { alwaysBounceHorizontal_ = v; }
  bool showsVerticalScrollIndicator() const { return showsVertical_; }
  void setShowsVerticalScrollIndicator(bool v);
  bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
  void setShowsHorizontalScrollIndicator(bool v);
  // Shows the indicators for a moment.
  void flashScrollIndicators();
  bool isDirectionalLockEnabled() const { return directionalLock_; }
  void setDirectionalLockEnabled(bool v) { directionalLock_ = v; }
  double decelerationRate() const { return decelerationRate_; }
  void setDecelerationRate(double rate);
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool v) { scrollsToTop_ = v; }
  // What a tap on the status bar does: scrolls to the top, animated, when scrollsToTop and the
  // delegate agree. Returns whether it scrolls.
  bool scrollToTop();
  ScrollViewKeyboardDismissMode keyboardDismissMode() const { return keyboardDismissMode_; }
  void setKeyboardDismissMode(ScrollViewKeyboardDismissMode mode) { keyboardDismissMode_ = mode; }
  // Touches reach the content at once here (no delay); the flag is kept for screens that set it.
  bool delaysContentTouches() const { return delaysContentTouches_; }
  void setDelaysContentTouches(bool v) { delaysContentTouches_ = v; }
  // When false, a drag that starts on a subview does not scroll (the subview keeps the touch).
  bool canCancelContentTouches() const { return canCancelContentTouches_; }
  void setCanCancelContentTouches(bool v) { canCancelContentTouches_ = v; }
  // Asked when a drag starts on `view` (a subview): whether the drag may take its touches.
  virtual bool touchesShouldCancelInContentView(View* view) { (void)view; return true; }

  // --- State ---
  // The finger is on the content (it may not have moved yet).
  bool isTracking() const { return tracking_; }
  bool isDragging() const { return dragging_; }
  // The drag is the mouse wheel's (Touch::isWheel): it moves the content by what the wheel
  // turned, stops at the start and pulls at most kWheelPullLimit past the end; it has no
  // release of its own to wait for.
  bool isWheelDragging() const { return dragging_ && wheelDrag_; }
  bool isDecelerating() const { return decelerating_; }
  bool isZooming() const { return zooming_; }
  bool isZoomBouncing() const { return zoomBouncing_; }

  // --- Zooming ---
  double minimumZoomScale() const { return minZoom_; }
  void setMinimumZoomScale(double scale);
  double maximumZoomScale() const { return maxZoom_; }
  void setMaximumZoomScale(double scale);
  double zoomScale() const { return zoomScale_; }
  // Scales the delegate's view about the centre of the visible area.
  virtual void setZoomScale(double scale);
  void setZoomScale(double scale, bool animated);
  // Zooms so that `rect` (in the zoomed view's coordinates) fills the visible area.
  void zoomToRect(const Rect& rect, bool animated);
  bool bouncesZoom() const { return bouncesZoom_; }
  void setBouncesZoom(bool v) { bouncesZoom_ = v; }

  // --- Gestures ---
  PanGestureRecognizer* panGestureRecognizer() const;
  // Null until the zoom scales allow zooming (minimum below maximum), as on the platform.
  PinchGestureRecognizer* pinchGestureRecognizer() const;

  // --- Pull to refresh ---
  // The pull-down header and the pull-up footer of the list (kit/widgets): setting one puts it
  // in the scroll view (under the content) in place of the one before, which leaves; null
  // removes it. The scroll view only places them; they follow it through its observers. The
  // setters are templates so that this layer needs no more of the widgets than their names:
  // the caller, which made the widget, knows it is a view.
  const std::shared_ptr<RefreshHeader>& refreshHeader() const { return refreshHeader_; }
  template <class Header>
  void setRefreshHeader(std::shared_ptr<Header> header) {
    if (!placeAccessory(refreshHeaderView_, header)) return;
    refreshHeader_ = std::move(header);
  }
  void setRefreshHeader(std::nullptr_t) {
    placeAccessory(refreshHeaderView_, nullptr);
    refreshHeader_ = nullptr;
  }
  const std::shared_ptr<RefreshFooter>& refreshFooter() const { return refreshFooter_; }
  template <class Footer>
  void setRefreshFooter(std::shared_ptr<Footer> footer) {
    if (!placeAccessory(refreshFooterView_, footer)) return;
    refreshFooter_ = std::move(footer);
  }
  void setRefreshFooter(std::nullptr_t) {
    placeAccessory(refreshFooterView_, nullptr);
    refreshFooter_ = nullptr;
  }

  // --- Observation ---
  using Observer = std::function<void(ScrollView&, ScrollViewChange)>;
  int addObserver(Observer observer);
  void removeObserver(int id);

  void setBounds(const Rect& bounds) override;
  void layoutSubviews() override;

  // Internal to the scroll view's recognisers.
  // `wheel`: the touches are the mouse wheel's drag (Touch::isWheel).
  void panTouchesBegan(bool wheel);
  void panTouchesEnded();
  bool panMayBegin(Point startWindow, Point nowWindow, const std::vector<Touch*>& touches);

 protected:
  // Called after every change of the content offset, before the delegate hears of it:
  // subclasses bring their visible content up to date here.
  virtual void contentOffsetDidChange(Point oldOffset) { (void)oldOffset; }
  // Stops deceleration, bouncing and programmatic scrolling where the content is now.
  void stopScrolling();
  // Whether the last touch-down stopped a scroll in progress (such a tap selects nothing).
  bool touchStoppedScrolling() const { return touchStoppedScrolling_; }
  bool canScrollHorizontally() const;
  bool canScrollVertically() const;
  // Brings the indicators in front of the content (subclasses that add views call it).
  void keepIndicatorsInFront();
  void notifyObservers(ScrollViewChange change);

 private:
  class Indicator;
  struct Axis;
  void init();
  void handlePan(PanGestureRecognizer& pan);
  void handlePinch(PinchGestureRecognizer& pinch);
  void updatePinchRecognizer();
  void endDragging(Point fingerVelocity);
  void startMotion();
  void tick();
  void finishMotion();
  void settleAfterTouch();
  void setTrackingMode(bool on);
  void applyZoom(double scale, Point anchorContent, Point anchorView);
  // Zooms to `scale` on the clock, bringing `anchorContent` (zoomed view coordinates) to
  // `anchorView` (a point of the visible area).
  void zoomAnimated(double scale, Point anchorContent, Point anchorView);
  // The content offset that puts the anchor in place at the final scale with the zoomed view's
  // frame at `zoomedOrigin`.
  Point zoomTarget(Point zoomedOrigin) const;
  Point clampOffset(Point p) const;
  // One axis of the wheel's drag: `want` is where the wheel's turns put the content (kept
  // from report to report), `turned` what it turned since the last one; answers the offset.
  double wheelAxis(double& want, double turned, double min, double max) const;
  Point pageTarget(Point offset, Point velocity) const;
  void showIndicators();
  void hideIndicatorsLater();
  void updateIndicators();
  View* zoomView();

  Weak<ScrollViewDelegate> scrollDelegate_;
  Size contentSize_;
  EdgeInsets contentInset_;
  EdgeInsets indicatorInsets_;
  bool scrollEnabled_ = true;
  bool pagingEnabled_ = false;
  bool bounces_ = true;
  bool alwaysBounceVertical_ = false;
  bool alwaysBounceHorizontal_ = false;
  bool showsVertical_ = true;
  bool showsHorizontal_ = true;
  bool directionalLock_ = false;
  double decelerationRate_ = kDecelerationRateNormal;
  bool scrollsToTop_ = true;
  ScrollViewKeyboardDismissMode keyboardDismissMode_ = ScrollViewKeyboardDismissMode::None;
  bool delaysContentTouches_ = true;
  bool canCancelContentTouches_ = true;

  bool tracking_ = false;
  bool dragging_ = false;
  bool wheelDrag_ = false;  // the touches of the drag are the mouse wheel's
  bool decelerating_ = false;
  bool zooming_ = false;
  bool zoomBouncing_ = false;
  bool touchStoppedScrolling_ = false;
  bool scrollingToTop_ = false;
  bool inTrackingMode_ = false;
  int lockedAxis_ = 0;  // 0 free, 1 horizontal only, 2 vertical only
  Point dragStartOffset_;
  Point wheelOffset_;       // where the wheel's turns put the content (wheelAxis)
  Point wheelTranslation_;  // the pan's translation at the wheel's last report

  // Motion on the clock: deceleration, springs (bounce-back, paging) or an animated scroll.
  enum class Motion { None, Decelerate, Animate };
  Motion motion_ = Motion::None;
  std::unique_ptr<Axis> axisX_, axisY_;
  Point animFrom_, animTo_;
  double animStart_ = 0;
  double animFromScale_ = 1, animToScale_ = 1;
  Point animAnchorContent_, animAnchorView_;
  bool animZoom_ = false;
  std::shared_ptr<DisplayLink> link_;

  double minZoom_ = 1, maxZoom_ = 1, zoomScale_ = 1;
  bool bouncesZoom_ = true;
  double pinchStartScale_ = 1;
  Point pinchAnchor_;  // content point under the fingers, in the zoomed view's coordinates

  std::shared_ptr<PanGestureRecognizer> pan_;
  std::shared_ptr<PinchGestureRecognizer> pinch_;
  std::shared_ptr<Indicator> vIndicator_, hIndicator_;
  uint64_t indicatorGeneration_ = 0;

  std::vector<std::pair<int, Observer>> observers_;
  int nextObserverId_ = 1;

  // Puts `view` in `slot`'s place under the content (the one before leaves); false when it is
  // already there.
  bool placeAccessory(std::shared_ptr<View>& slot, std::shared_ptr<View> view);
  std::shared_ptr<View> refreshHeaderView_, refreshFooterView_;
  std::shared_ptr<RefreshHeader> refreshHeader_;
  std::shared_ptr<RefreshFooter> refreshFooter_;
};

}  // namespace kit
