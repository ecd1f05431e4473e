#pragma once

#include <cstdint>

#include "kit/core/Geometry.h"
#include "kit/ui/Button.h"

// A button that lays its image and title out in a row (direction 3) or a column
// (direction 4); other directions keep the standard button layout. The arrangement adjusts
// the frames the standard layout produced, so insets still shift the parts.
class ImageAndTitleButton : public kit::Button {
 public:
  static constexpr int64_t kDirectionRow = 3;
  static constexpr int64_t kDirectionColumn = 4;
  // Between the title and the image of a centred row.
  static constexpr double kRowSpacing = 3;

  ImageAndTitleButton();
  explicit ImageAndTitleButton(const kit::Rect& frame);

  int64_t direction() const { return direction_; }
  // Stores the direction, stops clipping to the bounds and lays the button out at once.
  void setDirection(int64_t direction);
  // In a row: the image at the right edge and the title filling the room before it (true), or
  // the title first in a centred row (false).
  bool isLeftImage() const { return leftImage_; }
  void setLeftImage(bool leftImage) { leftImage_ = leftImage; }

  void layoutSubviews() override;

 private:
  void setup();
  void layoutRow();
  void layoutColumn();

  int64_t direction_ = 0;
  bool leftImage_ = false;
};
