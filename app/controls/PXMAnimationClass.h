#pragma once

#include <memory>

namespace kit {
class Transition;
class ViewController;
}  // namespace kit

// Transitions played on a whole window.
class PXMAnimationClass {
 public:
  static constexpr double kRippleDuration = 1.0;

  // A one-second "rippleEffect" transition from the top, eased in and out, filling forwards and
  // removed when it completes, added without a key to the layer of the window that shows the
  // controller's view (nothing is added while the view is in no window). Returns the transition.
  static std::shared_ptr<kit::Transition> rippleEffectTransitionInController(kit::ViewController* controller);
};
