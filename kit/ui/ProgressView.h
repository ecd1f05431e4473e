#pragma once

#include <memory>
#include <optional>

#include "kit/render/Image.h"
#include "kit/ui/View.h"

namespace kit {

enum class ProgressViewStyle { Default, Bar };

// A thin bar that fills from the left (the platform's UIProgressView): 2 points high by
// default, the filled part in the tint colour over a light grey track.
class ProgressView : public View {
 public:
  static constexpr double kHeight = 2;

  explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);
  explicit ProgressView(const Rect& frame);

  ProgressViewStyle progressViewStyle() const { return style_; }
  void setProgressViewStyle(ProgressViewStyle style);

  // 0..1 (clamped). An animated change slides the fill over a quarter second.
  double progress() const { return progress_; }
  void setProgress(double progress, bool animated = false);

  Color progressTintColor() const { return progressTint_.value_or(tintColor()); }
  void setProgressTintColor(std::optional<Color> color);
  Color trackTintColor() const;
  void setTrackTintColor(std::optional<Color> color);
  // Images stretched over the track and over the filled part instead of the colours.
  const std::shared_ptr<const Image>& progressImage() const { return progressImage_; }
  void setProgressImage(std::shared_ptr<const Image> image);
  const std::shared_ptr<const Image>& trackImage() const { return trackImage_; }
  void setTrackImage(std::shared_ptr<const Image> image);

  // The filled part in bounds coordinates, as drawn now.
  Rect presentedFillRect() const;

  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override { return {-1, kHeight}; }
  void layoutSubviews() override;
  void draw(GraphicsContext& context, const Rect& rect) override;
  void tintColorDidChange() override;

 private:
  Rect fillRect() const;
  void placeFill(bool animated);

  ProgressViewStyle style_ = ProgressViewStyle::Default;
  double progress_ = 0;
  std::optional<Color> progressTint_, trackTint_;
  std::shared_ptr<const Image> progressImage_, trackImage_;
  // The filled part is a subview, so that an animated change runs as a view animation.
  std::shared_ptr<View> fill_;
};

}  // namespace kit
