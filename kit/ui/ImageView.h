#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "kit/render/Image.h"
#include "kit/ui/View.h"

namespace kit {

class DisplayLink;

// Shows an image placed by the view's content mode (the platform's UIImageView), or plays a
// sequence of images. Template images are painted in the tint colour. Image views do not take
// touches unless told to.
class ImageView : public View {
 public:
  ImageView();
  explicit ImageView(const Rect& frame);
  // Sized to the image.
  explicit ImageView(std::shared_ptr<const Image> image,
                     std::shared_ptr<const Image> highlightedImage = nullptr);
  ~ImageView() override;

  const std::shared_ptr<const Image>& image() const { return image_; }
  void setImage(std::shared_ptr<const Image> image);
  const std::shared_ptr<const Image>& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<const Image> image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);

  // Frames shown one after the other over animationDuration (0: 1/30 s per frame), repeated
  // animationRepeatCount times (0: for ever); the frame shown follows the clock.
  const std::vector<std::shared_ptr<const Image>>& animationImages() const {
    return animationImages_;
  }
  void setAnimationImages(std::vector<std::shared_ptr<const Image>> images);
  double animationDuration() const;
  void setAnimationDuration(double seconds) { animationDuration_ = std::max(0.0, seconds); }
  int animationRepeatCount() const { return animationRepeatCount_; }
  void setAnimationRepeatCount(int count) { animationRepeatCount_ = std::max(0, count); }
  void startAnimating();
  void stopAnimating();
  // False again once a counted animation has played out.
  bool isAnimating() const;

  // What is drawn at this moment: the current animation frame, the highlighted image or the
  // image.
  std::shared_ptr<const Image> displayedImage() const;
  // Where an image of `imageSize` goes in `bounds` for `mode` (may reach outside the bounds).
  static Rect imageRect(Size imageSize, const Rect& bounds, ContentMode mode);

  // Runs after the view's bounds change size (for what sizes its work to the view: remote
  // pictures are decoded at the size the view shows them). Empty: nothing runs.
  void setSizeChangeHandler(std::function<void()> handler) {
    sizeChangeHandler_ = std::move(handler);
  }

  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override;
  void draw(GraphicsContext& context, const Rect& rect) override;
  // An animation's frames are asked for only while the view is in a window (the frame shown
  // follows the clock, wherever it went meanwhile).
  void didMoveToWindow() override;

 protected:
  void boundsSizeDidChange(Size old) override;

 private:
  void frameTick();
  int frameIndexAt(double now) const;

  std::shared_ptr<const Image> image_;
  std::shared_ptr<const Image> highlightedImage_;
  bool highlighted_ = false;
  std::vector<std::shared_ptr<const Image>> animationImages_;
  double animationDuration_ = 0;
  int animationRepeatCount_ = 0;
  bool animating_ = false;
  double animationStart_ = 0;
  int shownFrame_ = -1;
  std::shared_ptr<DisplayLink> link_;
  std::function<void()> sizeChangeHandler_;
};

}  // namespace kit
