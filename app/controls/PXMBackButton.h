#pragma once

#include <memory>

#include "kit/core/Geometry.h"
#include "kit/ui/Button.h"

namespace kit {
class BarButtonItem;
class Event;
}  // namespace kit

// The back control of the screens' bars. Its arrow (and title) are pulled left of its frame by
// negative insets so that they line up with the bar's edge; the button answers touches over
// everything it draws, not only over its frame, and over at least 44 x 44 points around that,
// however small the frame is.
class PXMBackButton : public kit::Button {
 public:
  static constexpr double kMinimumTouchSide = 44;

  explicit PXMBackButton(const kit::Rect& frame, kit::ButtonType type = kit::ButtonType::Custom);
  static std::shared_ptr<PXMBackButton> create(const kit::Rect& frame,
                                               kit::ButtonType type = kit::ButtonType::Custom);

  // Where a touch reaches the button, in its own coordinates: its bounds, its image and its
  // title as they are laid out, grown about their middle to the minimum touch size.
  kit::Rect touchArea() const;
  bool pointInside(kit::Point point, const kit::Event* event) const override;

  // A bar item showing this button. Triggering the item (what a key command or a test does
  // without a touch) sends the button's touch-up-inside actions, so both ways run the same
  // code.
  std::shared_ptr<kit::BarButtonItem> barButtonItem();
};
