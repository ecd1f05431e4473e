#pragma once

#include "kit/ui/Button.h"

// The share panel's target button: the picture centred at the top, the title across the whole
// width 10 points below it.
class RQShareButton : public kit::Button {
 public:
  static constexpr double kTitleGap = 10;

  using kit::Button::Button;

  void layoutSubviews() override;
};
