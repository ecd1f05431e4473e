#pragma once

#include "kit/ui/View.h"

namespace kit {

// The base of the dot views that page-dot rows are made of: a plain view told when its page
// becomes current or stops being current. Subclasses draw the two states (a ring that fills
// and grows, an image that changes) in changeActivityState. A dot always has a frame: there is
// no default constructor.
class PageDotView : public View {
 public:
  explicit PageDotView(const Rect& frame) : View(frame) {}
  PageDotView() = delete;

  // `active`: the dot's page is the current one now. The base shows no difference.
  virtual void changeActivityState(bool active) { (void)active; }
};

}  // namespace kit
