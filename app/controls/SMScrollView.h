#pragma once

#include <memory>

#include "kit/core/Geometry.h"
#include "kit/ui/ScrollView.h"

namespace kit {
class TapGestureRecognizer;
}  // namespace kit

// A scroll view for zooming one content view, such as a picture. The zoomed view is the one
// the delegate returns from viewForZooming (below: Z); without a delegate or a Z every step
// that needs Z does nothing. The scroll view centres Z while it is smaller than the visible
// area, zooms between the minimum and the maximum scale on a double tap, works out the
// smallest scale at which Z fits, and keeps the same part of Z in view when its own size
// changes. Sizes and offsets are worked out in single precision, so that they land on the
// same whole points as the platform's.
class SMScrollView : public kit::ScrollView {
 public:
  SMScrollView();
  explicit SMScrollView(const kit::Rect& frame);
  ~SMScrollView() override;

  // Remembers the bounds size and the content offset, sets the flags to their defaults and
  // adds the double-tap recogniser.
  void performInitialisation();

  // On a size change: zoom so that Z fits (true) instead of keeping the centre point.
  bool fitOnSizeChange() const { return fitOnSizeChange_; }
  void setFitOnSizeChange(bool v) { fitOnSizeChange_ = v; }
  // Keeping the centre point: first raise the scale to the new fitting minimum when below it.
  bool upscaleToFitOnSizeChange() const { return upscaleToFitOnSizeChange_; }
  void setUpscaleToFitOnSizeChange(bool v) { upscaleToFitOnSizeChange_ = v; }
  // Keeping the centre point: content scrolled to an edge stays at that edge.
  bool stickToBounds() const { return stickToBounds_; }
  void setStickToBounds(bool v) { stickToBounds_ = v; }
  // Centre Z while it is smaller than the visible area.
  bool centerZoomingView() const { return centerZoomingView_; }
  void setCenterZoomingView(bool v) { centerZoomingView_ = v; }
  const std::shared_ptr<kit::View>& viewForZooming() const { return viewForZooming_; }
  void setViewForZooming(std::shared_ptr<kit::View> view) { viewForZooming_ = std::move(view); }
  const std::shared_ptr<kit::TapGestureRecognizer>& doubleTapGestureRecognizer() const { return doubleTap_; }
  void setDoubleTapGestureRecognizer(std::shared_ptr<kit::TapGestureRecognizer> r) { doubleTap_ = std::move(r); }
  // The bounds size of the last layout pass that handled a size change.
  kit::Size prevBoundsSize() const { return prevBoundsSize_; }
  void setPrevBoundsSize(kit::Size size) { prevBoundsSize_ = size; }
  // The content offset at the end of the last layout pass.
  kit::Point prevContentOffset() const { return prevContentOffset_; }
  void setPrevContentOffset(kit::Point offset) { prevContentOffset_ = offset; }

  // Then re-centres Z.
  void setContentSize(kit::Size size) override;
  // Then cuts the content size down to whole points.
  void setZoomScale(double scale) override;
  using kit::ScrollView::setZoomScale;
  // The fitting minimum becomes the minimum and the current scale.
  void scaleToFit();
  // Puts `view` in place of the one added before (which leaves its superview).
  void addViewForZooming(std::shared_ptr<kit::View> view);

  void layoutSubviews() override;

 protected:
  // Scrolling lays the scroll view out again, as on the platform: every pass records the
  // offset that a later size change is judged against.
  void contentOffsetDidChange(kit::Point oldOffset) override;

 private:
  kit::View* zoomingView();
  void _centerScrollViewContent();
  void _adjustContentOffset();
  void _increaseScaleIfNeeded();
  void _setMinimumZoomScaleToFit();
  void _doubleTapped(kit::TapGestureRecognizer* recognizer);
  kit::Rect _zoomRectInView(const kit::View* view, double scale, kit::Point center) const;

  bool fitOnSizeChange_ = false;
  bool upscaleToFitOnSizeChange_ = true;
  bool stickToBounds_ = false;
  bool centerZoomingView_ = true;
  std::shared_ptr<kit::View> viewForZooming_;
  std::shared_ptr<kit::TapGestureRecognizer> doubleTap_;
  kit::Size prevBoundsSize_;
  kit::Point prevContentOffset_;
};
