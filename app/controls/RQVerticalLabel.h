#pragma once

#include <cstdint>

#include "kit/core/Geometry.h"
#include "kit/ui/Label.h"

// A label whose text sits at the top, in the middle or at the bottom of its bounds.
class RQVerticalLabel : public kit::Label {
 public:
  // verticalAlignment values; any other value is laid out as middle.
  static constexpr uint64_t kAlignmentTop = 0;
  static constexpr uint64_t kAlignmentMiddle = 1;
  static constexpr uint64_t kAlignmentBottom = 2;

  RQVerticalLabel();
  explicit RQVerticalLabel(const kit::Rect& frame);

  uint64_t verticalAlignment() const { return verticalAlignment_; }
  // Stores the alignment and asks for a redraw.
  void setVerticalAlignment(uint64_t alignment);

  // The inherited text rectangle moved to the top, middle or bottom of `bounds`.
  kit::Rect textRectForBounds(const kit::Rect& bounds, int lines) const override;
  // Draws the inherited way into the text rectangle of `rect`.
  void drawTextInRect(kit::GraphicsContext& context, const kit::Rect& rect) override;

 private:
  void setup();

  uint64_t verticalAlignment_ = kAlignmentTop;
};
