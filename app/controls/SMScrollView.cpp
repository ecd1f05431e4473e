/*
 * Keeps a zoomed view centred, fitted and steady while the scroll view's scale, content size or
 * bounds change. layoutSubviews() drives this: it compares the bounds with prevBoundsSize_, refits
 * or restores the centre point on a change, then records the new state and centres. Offset changes
 * ask for another layout pass, which keeps prevContentOffset_ current for the next size change.
 */
#include "app/controls/SMScrollView.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/GestureRecognizer.h"

namespace {

// Halves away from zero, on a single-precision value.
float near(float v) { return std::round(v); }

// Moves a view, transformed or not, so that its frame starts at `origin`.
void moveFrameOrigin(kit::View& view, kit::Point origin) {
  // Shifting the centre moves the frame by the same amount and leaves size and transform alone.
  kit::Point from = view.frame().origin;
  kit::Point c = view.center();
  view.setCenter(kit::Point{c.x + (origin.x - from.x), c.y + (origin.y - from.y)});
}

}  // namespace

SMScrollView::SMScrollView() { performInitialisation(); }

SMScrollView::SMScrollView(const kit::Rect& frame) : kit::ScrollView(frame) { performInitialisation(); }

SMScrollView::~SMScrollView() = default;

void SMScrollView::performInitialisation() {
  prevBoundsSize_ = bounds().size;
  prevContentOffset_ = contentOffset();
  fitOnSizeChange_ = false;
  upscaleToFitOnSizeChange_ = true;
  stickToBounds_ = false;
  centerZoomingView_ = true;
  doubleTap_ = std::make_shared<kit::TapGestureRecognizer>();
  doubleTap_->numberOfTapsRequired = 2;
  doubleTap_->addTarget(this, &SMScrollView::_doubleTapped);
  addGestureRecognizer(doubleTap_);
}

kit::View* SMScrollView::zoomingView() {
  kit::ScrollViewDelegate* d = delegate();
  return d ? d->viewForZooming(this) : nullptr;
}

void SMScrollView::setContentSize(kit::Size size) {
  kit::ScrollView::setContentSize(size);
  _centerScrollViewContent();
}

void SMScrollView::setZoomScale(double scale) {
  kit::ScrollView::setZoomScale(scale);
  kit::Size s = contentSize();
  // Goes through this class's setContentSize(), so the view is centred again after each scale
  // change.
  setContentSize(kit::Size{std::floor(float(s.width)), std::floor(float(s.height))});
}

void SMScrollView::scaleToFit() {
  if (!zoomingView()) return;
  // Comes first because the next line zooms to the minimum set here.
  _setMinimumZoomScaleToFit();
  setZoomScale(minimumZoomScale());
}

// This does not make it the zoomed view: the steps here ask the delegate through zoomingView(), so
// the delegate has to return it.
void SMScrollView::addViewForZooming(std::shared_ptr<kit::View> view) {
  if (viewForZooming_) viewForZooming_->removeFromSuperview();
  viewForZooming_ = std::move(view);
  if (viewForZooming_) addSubview(viewForZooming_);
}

void SMScrollView::layoutSubviews() {
  kit::ScrollView::layoutSubviews();
  if (prevBoundsSize_ != bounds().size) {
    if (fitOnSizeChange_) scaleToFit();
    else _adjustContentOffset();
    // Updated only now because _adjustContentOffset() needs the old size and the old offset.
    prevBoundsSize_ = bounds().size;
  }
  prevContentOffset_ = contentOffset();
  _centerScrollViewContent();
}

void SMScrollView::contentOffsetDidChange(kit::Point oldOffset) {
  kit::ScrollView::contentOffsetDidChange(oldOffset);
  setNeedsLayout();
}

void SMScrollView::_centerScrollViewContent() {
  if (!centerZoomingView_) return;
  kit::View* z = zoomingView();
  if (!z) return;
  const float sw = float(contentSize().width), sh = float(contentSize().height);
  const float bw = float(bounds().width()), bh = float(bounds().height());
  // Content 200 wide in bounds 321 wide starts at 60.5, rounded to 61; content that fills the
  // bounds starts at 0.
  float x = sw < bw ? near((bw - sw) * 0.5f) : 0;
  float y = sh < bh ? near((bh - sh) * 0.5f) : 0;
  moveFrameOrigin(*z, kit::Point{x, y});
}

void SMScrollView::_setMinimumZoomScaleToFit() {
  kit::View* z = zoomingView();
  if (!z) return;
  const float bw = float(bounds().width()), bh = float(bounds().height());
  const float zw = float(z->bounds().width()), zh = float(z->bounds().height());
  // The tighter side decides, and 1 is the cap so that a small view is not enlarged. Bounds of 320
  // x 480 and a view of 640 x 480 give 0.5.
  setMinimumZoomScale(std::min({bw / zw, bh / zh, 1.0f}));
}

void SMScrollView::_increaseScaleIfNeeded() {
  _setMinimumZoomScaleToFit();
  if (zoomScale() < minimumZoomScale()) setZoomScale(minimumZoomScale());
}

void SMScrollView::_adjustContentOffset() {
  kit::View* z = zoomingView();
  if (!z) return;
  // The point at the centre of the old visible area, in unzoomed content coordinates.
  const float px = float(prevContentOffset_.x), py = float(prevContentOffset_.y);
  const float qw = float(prevBoundsSize_.width), qh = float(prevBoundsSize_.height);
  kit::Rect f = z->frame();
  float k = float(zoomScale());
  // With offset 100, old width 320, scale 2 and the view at 0, the centre is (100 + 160) / 2 =
  // 130.
  float cx = (px + near(qw * 0.5f) - float(f.x())) / k;
  float cy = (py + near(qh * 0.5f) - float(f.y())) / k;
  if (stickToBounds_) {
    const float sw = float(contentSize().width), sh = float(contentSize().height);
    if (sw > qw) {
      // An edge replaces the centre as the point to keep; the clamp further down then turns it
      // into the first or last possible offset.
      if (px == 0) cx = 0;
      else if (px + qw == near(sw)) cx = float(z->bounds().width());
    }
    if (sh > qh) {
      if (py == 0) cy = 0;
      else if (py + qh == near(sh)) cy = float(z->bounds().height());
    }
  }
  // May change scale, frame and content size, so all three are read again below. The kept point is
  // unzoomed and stays valid.
  if (upscaleToFitOnSizeChange_) _increaseScaleIfNeeded();

  f = z->frame();
  float fx = float(f.x()), fy = float(f.y());
  const float sw = float(contentSize().width), sh = float(contentSize().height);
  const float bw = float(bounds().width()), bh = float(bounds().height());
  k = float(zoomScale());
  float ox = 0, oy = 0;
  if (sw > bw) {
    // Continuing the example with a new width of 480 and content 1000 wide: 130 * 2 - 240 = 20,
    // within 0 to 520. An axis that fits keeps offset 0 and its current origin.
    ox = std::clamp(cx * k - near(bw * 0.5f), 0.0f, sw - bw);
    fx = 0;
  }
  if (sh > bh) {
    oy = std::clamp(cy * k - near(bh * 0.5f), 0.0f, sh - bh);
    fy = 0;
  }
  moveFrameOrigin(*z, kit::Point{fx, fy});
  setContentOffset(kit::Point{ox, oy});
}

void SMScrollView::_doubleTapped(kit::TapGestureRecognizer* recognizer) {
  kit::View* z = zoomingView();
  if (!z) return;
  // Any scale other than the minimum goes back to it; only from the minimum does a double tap zoom
  // in.
  if (zoomScale() != minimumZoomScale()) {
    setZoomScale(minimumZoomScale(), true);
    return;
  }
  zoomToRect(_zoomRectInView(this, maximumZoomScale(), recognizer->locationInView(z)), true);
}

kit::Rect SMScrollView::_zoomRectInView(const kit::View* view, double scale, kit::Point center) const {
  // The part of the content that fills the view at this scale: 320 x 480 at scale 2 gives 160 x
  // 240, and around (100, 100) it starts at (20, -20).
  double w = view->bounds().width() / scale, h = view->bounds().height() / scale;
  return kit::Rect{center.x - w / 2, center.y - h / 2, w, h};
}
