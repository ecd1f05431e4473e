#pragma once

#include <memory>
#include <optional>

#include "kit/ui/Control.h"

namespace kit {

// An on/off switch (the platform's UISwitch): always 51 × 31 points, a white thumb on a
// rounded track that fills with the on colour. A tap toggles it; dragging the thumb to a side
// chooses that side. Sends ValueChanged when the user changes it.
class Switch : public Control {
 public:
  static constexpr Size kSize{51, 31};

  Switch();
  explicit Switch(const Rect& frame);  // only the origin is used

  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);

  // The track's fill while on (green by default).
  Color onTintColor() const { return onTint_.value_or(defaultOnTint()); }
  void setOnTintColor(std::optional<Color> color);
  Color thumbTintColor() const { return thumbTint_.value_or(Color::whiteColor()); }
  void setThumbTintColor(std::optional<Color> color);
  // The track's outline while off (a light grey by default; not inherited).
  Color tintColor() const { return outlineTint_.value_or(defaultOutline()); }
  void setTintColor(std::optional<Color> color);

  static Color defaultOnTint() { return Color::rgb(76, 217, 100); }
  static Color defaultOutline() { return Color::rgb(229, 229, 234); }

  void setFrame(const Rect& frame) override;
  void setBounds(const Rect& bounds) override;
  Size sizeThatFits(Size) const override { return kSize; }
  Size intrinsicContentSize() const override { return kSize; }
  void setHighlighted(bool highlighted) override;
  void layoutSubviews() override;
  void draw(GraphicsContext& context, const Rect& rect) override;

  bool beginTracking(Touch* touch, Event* event) override;
  bool continueTracking(Touch* touch, Event* event) override;
  void endTracking(Touch* touch, Event* event) override;
  void cancelTracking(Event* event) override;

  // Where the thumb's centre is for each side (bounds coordinates).
  Point thumbCenter(bool on) const;

 private:
  void placeThumb(bool on, bool animated);
  // 0 = off .. 1 = on, from where the thumb is drawn now.
  double presentedPosition() const;

  bool on_ = false;
  std::optional<Color> onTint_, thumbTint_, outlineTint_;
  std::shared_ptr<View> thumb_;
  Point touchStart_;
  bool dragged_ = false;
  bool dragSide_ = false;
};

}  // namespace kit
