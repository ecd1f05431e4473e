#include "kit/ui/ImageView.h"

#include <algorithm>
#include <cmath>

#include "kit/core/Clock.h"
#include "kit/core/DisplayLink.h"
#include "kit/core/MainThread.h"
#include "kit/render/GraphicsContext.h"

namespace kit {

ImageView::ImageView() : ImageView(Rect{}) {}

ImageView::ImageView(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
}

ImageView::ImageView(std::shared_ptr<const Image> image,
                     std::shared_ptr<const Image> highlightedImage)
    : ImageView(Rect{{0, 0}, image ? image->size() : Size{}}) {
  image_ = std::move(image);
  highlightedImage_ = std::move(highlightedImage);
}

ImageView::~ImageView() {
  if (link_) link_->invalidate();
}

void ImageView::boundsSizeDidChange(Size old) {
  View::boundsSizeDidChange(old);
  if (sizeChangeHandler_) {
    auto handler = sizeChangeHandler_;  // it may set another
    handler();
  }
}

void ImageView::setImage(std::shared_ptr<const Image> image) {
  KIT_ASSERT_MAIN_THREAD();
  if (image == image_) return;
  image_ = std::move(image);
  setNeedsDisplay();
  invalidateIntrinsicContentSize();
}

void ImageView::setHighlightedImage(std::shared_ptr<const Image> image) {
  highlightedImage_ = std::move(image);
  if (highlighted_) setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<const Image>> images) {
  animationImages_ = std::move(images);
  std::erase(animationImages_, nullptr);
  if (animationImages_.empty()) stopAnimating();
  setNeedsDisplay();
}

double ImageView::animationDuration() const {
  if (animationDuration_ > 0) return animationDuration_;
  return double(animationImages_.size()) / 30.0;
}

void ImageView::startAnimating() {
  if (animationImages_.empty()) return;
  if (animating_ && isAnimating()) return;
  animating_ = true;
  animationStart_ = clock().now();
  shownFrame_ = 0;
  setNeedsDisplay();
  // The frame follows the clock; the link only asks for a new frame when it changes and
  // notices when a counted animation is over.
  if (link_) link_->invalidate();
  Weak<ImageView> weak(this);
  link_ = DisplayLink::create([weak](DisplayLink&) {
    if (ImageView* self = weak.get()) self->frameTick();
  });
  // Out of a window nothing of it is drawn: the link waits until it is in one.
  link_->setPaused(!window());
  link_->start();
}

void ImageView::didMoveToWindow() {
  View::didMoveToWindow();
  if (link_) link_->setPaused(!window());
}

void ImageView::stopAnimating() {
  if (link_) link_->invalidate();
  link_.reset();
  if (!animating_) return;
  animating_ = false;
  shownFrame_ = -1;
  setNeedsDisplay();
}

bool ImageView::isAnimating() const {
  if (!animating_) return false;
  if (animationRepeatCount_ == 0) return true;
  double d = animationDuration();
  return d > 0 && clock().now() - animationStart_ < d * animationRepeatCount_;
}

int ImageView::frameIndexAt(double now) const {
  const int count = int(animationImages_.size());
  double d = animationDuration();
  if (count == 0 || d <= 0) return 0;
  double elapsed = std::max(0.0, now - animationStart_);
  // A tiny bias keeps frame boundaries that land exactly on a clock step on the later frame.
  auto frame = static_cast<long long>(std::floor(elapsed / d * count + 1e-9));
  return int(frame % count);
}

void ImageView::frameTick() {
  if (!isAnimating()) {
    stopAnimating();
    return;
  }
  int frame = frameIndexAt(clock().now());
  if (frame != shownFrame_) {
    shownFrame_ = frame;
    setNeedsDisplay();
  }
}

std::shared_ptr<const Image> ImageView::displayedImage() const {
  if (isAnimating() && !animationImages_.empty())
    return animationImages_[size_t(frameIndexAt(clock().now()))];
  if (highlighted_ && highlightedImage_) return highlightedImage_;
  return image_;
}

Rect ImageView::imageRect(Size s, const Rect& b, ContentMode mode) {
  if (s.width <= 0 || s.height <= 0) return {};
  switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
      return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      double sx = b.width() / s.width, sy = b.height() / s.height;
      double f = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      Size d{s.width * f, s.height * f};
      return {b.midX() - d.width / 2, b.midY() - d.height / 2, d.width, d.height};
    }
    default:
      break;
  }
  // The fixed-size modes keep the image's size and pin it to an edge, a corner or the centre.
  double x = b.midX() - s.width / 2, y = b.midY() - s.height / 2;
  switch (mode) {
    case ContentMode::Top:
      y = b.minY();
      break;
    case ContentMode::Bottom:
      y = b.maxY() - s.height;
      break;
    case ContentMode::Left:
      x = b.minX();
      break;
    case ContentMode::Right:
      x = b.maxX() - s.width;
      break;
    case ContentMode::TopLeft:
      x = b.minX(), y = b.minY();
      break;
    case ContentMode::TopRight:
      x = b.maxX() - s.width, y = b.minY();
      break;
    case ContentMode::BottomLeft:
      x = b.minX(), y = b.maxY() - s.height;
      break;
    case ContentMode::BottomRight:
      x = b.maxX() - s.width, y = b.maxY() - s.height;
      break;
    default:
      break;
  }
  return {x, y, s.width, s.height};
}

Size ImageView::sizeThatFits(Size) const {
  auto img = displayedImage();
  // An animation without a still image is sized by its first frame.
  if (!img && !animationImages_.empty()) img = animationImages_.front();
  return img ? img->size() : Size{0, 0};
}

Size ImageView::intrinsicContentSize() const {
  Size s = sizeThatFits({0, 0});
  return s.isZero() ? Size{-1, -1} : s;
}

void ImageView::draw(GraphicsContext& context, const Rect& rect) {
  auto img = displayedImage();
  if (!img) return;
  Rect dest = imageRect(img->size(), rect, contentMode());
  if (dest.isEmpty()) return;
  Color tint = tintColor();
  // Aspect fill and the fixed-size modes may reach outside: the layer clips when asked to.
  context.drawImage(*img, dest, 1, &tint);
}

}  // namespace kit
