#pragma once

#include <memory>
#include <optional>

#include "kit/render/Color.h"
#include "kit/render/Image.h"
#include "kit/ui/Slider.h"

namespace kit {
class ImageView;
}

// The player's progress slider: a slider that also shows how much of the video is buffered,
// as a bar in the unplayed part of the track that starts at the thumb and reaches the
// buffered end. The thumb sits 5 points beyond the track's ends at the minimum and the
// maximum, so that it covers the track's rounded ends. Track and buffer colours are drawn as
// images filled with the colour. Main thread only.
class BDWVideoSlider : public kit::Slider {
 public:
  BDWVideoSlider();
  explicit BDWVideoSlider(const kit::Rect& frame);
  ~BDWVideoSlider() override;

  // The buffered end as a fraction 0..1 of the duration.
  double bufferValue() const { return bufferValue_; }
  void setBufferValue(double bufferValue);

  const std::shared_ptr<const kit::Image>& bufferImage() const { return bufferImage_; }
  void setBufferImage(std::shared_ptr<const kit::Image> image);
  // The same as setBufferImage, for every state (the bar does not change with the state).
  void setBufferTrackImage(std::shared_ptr<const kit::Image> image, unsigned state);
  const std::optional<kit::Color>& bufferTintColor() const { return bufferTintColor_; }
  void setBufferTintColor(const kit::Color& color);
  // Plain colours of the played and the unplayed track, given to the slider as images.
  void setMinimumTrackTintColor(const kit::Color& color);
  void setMaximumTrackTintColor(const kit::Color& color);

  // The image view drawing the buffer bar, made on first use.
  kit::ImageView* bufferView();
  // The container of the unplayed track the bar lives in; null until the first layout pass.
  kit::View* bufferSuperView() const { return bufferSuperView_; }
  // Where the bar goes inside its container: from the thumb (x 0) over the buffered part.
  const kit::Rect& bufferFrame() const { return bufferFrame_; }

  // A 2 x 2-point image filled with the colour.
  static std::shared_ptr<kit::Image> creatImageFromColor(const kit::Color& color);

  kit::Rect thumbRectForBounds(const kit::Rect& bounds, const kit::Rect& trackRect,
                               double value) const override;
  void layoutSubviews() override;

 private:
  // The bar's rectangle for the buffered end, the value and the width of now.
  void updateBufferFrame();

  double bufferValue_ = 0;
  std::shared_ptr<const kit::Image> bufferImage_;
  std::optional<kit::Color> bufferTintColor_;
  std::shared_ptr<kit::ImageView> bufferView_;
  kit::View* bufferSuperView_ = nullptr;
  kit::Rect bufferFrame_;
};
