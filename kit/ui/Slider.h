#pragma once

#include <map>
#include <memory>
#include <optional>

#include "kit/render/Image.h"
#include "kit/ui/Control.h"

namespace kit {

class ImageView;

// A value picked by dragging a thumb along a track (the platform's UISlider). Only a touch
// that starts on the thumb moves it (a tap elsewhere on the track does nothing); while it
// moves, ValueChanged is sent continuously, or once at the end when not `continuous`.
//
// Built like the platform's slider, from subviews that layoutSubviews places: a clipping
// container of the played (minimum) track from the track's start to the thumb's centre, one
// of the unplayed (maximum) track from the thumb's centre to the track's end (each holding an
// image view as wide as the whole track), then the thumb's image view on top. Subclasses may
// add views into the containers (a buffer bar in the unplayed track, say).
class Slider : public Control {
 public:
  Slider();
  explicit Slider(const Rect& frame);

  double value() const { return value_; }
  // Clamped to [minimumValue, maximumValue].
  void setValue(double value, bool animated = false);
  double minimumValue() const { return min_; }
  void setMinimumValue(double value);
  double maximumValue() const { return max_; }
  void setMaximumValue(double value);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool continuous) { continuous_ = continuous; }

  // The track left of the thumb (the tint colour by default) and right of it.
  Color minimumTrackTintColor() const;
  void setMinimumTrackTintColor(std::optional<Color> color);
  Color maximumTrackTintColor() const { return maxTint_.value_or(defaultMaximumTrackColor()); }
  void setMaximumTrackTintColor(std::optional<Color> color);
  Color thumbTintColor() const { return thumbTint_.value_or(Color::whiteColor()); }
  void setThumbTintColor(std::optional<Color> color);

  // Images per state (missing states use Normal). Track images are stretched along the track.
  void setThumbImage(std::shared_ptr<const Image> image, unsigned state = 0);
  std::shared_ptr<const Image> thumbImage(unsigned state) const;
  void setMinimumTrackImage(std::shared_ptr<const Image> image, unsigned state = 0);
  std::shared_ptr<const Image> minimumTrackImage(unsigned state) const;
  void setMaximumTrackImage(std::shared_ptr<const Image> image, unsigned state = 0);
  std::shared_ptr<const Image> maximumTrackImage(unsigned state) const;
  std::shared_ptr<const Image> currentThumbImage() const { return thumbImage(state()); }
  std::shared_ptr<const Image> currentMinimumTrackImage() const {
    return minimumTrackImage(state());
  }
  std::shared_ptr<const Image> currentMaximumTrackImage() const {
    return maximumTrackImage(state());
  }

  // Geometry, overridable as on the platform.
  virtual Rect trackRectForBounds(const Rect& bounds) const;
  virtual Rect thumbRectForBounds(const Rect& bounds, const Rect& trackRect, double value) const;
  // The thumb's size: its image's, or the round default thumb's.
  Size thumbSize() const;
  // The clipping container of the unplayed track: it spans from the thumb's centre to the
  // track's end, as high as the track, and lies under the thumb. Views added to it (a buffer
  // bar, say) move with the thumb and are cut at the track's end.
  View* maximumTrackContainer() const { return maxTrackClip_.get(); }

  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override;
  void layoutSubviews() override;
  void tintColorDidChange() override;
  void setEnabled(bool enabled) override;
  void setSelected(bool selected) override;

  // Only a touch that took the thumb highlights the slider.
  void setHighlighted(bool highlighted) override;
  bool beginTracking(Touch* touch, Event* event) override;
  bool continueTracking(Touch* touch, Event* event) override;
  void endTracking(Touch* touch, Event* event) override;
  void cancelTracking(Event* event) override;

  static Color defaultMaximumTrackColor() { return Color::rgb(183, 183, 183); }
  static constexpr double kThumbDiameter = 28;
  static constexpr double kTrackHeight = 2;

 private:
  using ImageMap = std::map<unsigned, std::shared_ptr<const Image>>;
  static std::shared_ptr<const Image> forState(const ImageMap& map, unsigned state);
  double valueForThumbX(double thumbMinX) const;
  // Places the track containers and the thumb for the current value and bounds.
  void placeParts();
  // Gives the parts the images and colours of the current state.
  void updateAppearance();

  double value_ = 0, min_ = 0, max_ = 1;
  bool continuous_ = true;
  std::optional<Color> minTint_, maxTint_, thumbTint_;
  ImageMap thumbImages_, minTrackImages_, maxTrackImages_;
  // Where on the thumb the finger went down (thumb x offset).
  double grabOffset_ = 0;
  double valueAtStart_ = 0;
  std::shared_ptr<View> minTrackClip_, maxTrackClip_;
  std::shared_ptr<ImageView> minTrack_, maxTrack_, thumb_;
};

}  // namespace kit
