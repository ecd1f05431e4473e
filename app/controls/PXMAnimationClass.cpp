/*
 * Configures a ripple transition completely before adding it to a window's layer, and returns it
 * even when a null controller or a view outside a window means that it was not added.
 */
#include "app/controls/PXMAnimationClass.h"

#include "kit/ui/Layer.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

std::shared_ptr<kit::Transition> PXMAnimationClass::rippleEffectTransitionInController(
    kit::ViewController* controller) {
  auto transition = kit::Transition::make("rippleEffect", kRippleDuration);
  transition->fillForwards = true;
  transition->timing = kit::MediaTiming::EaseInEaseOut;
  transition->subtype = "fromTop";
  transition->removedOnCompletion = true;
  if (controller)
    if (kit::Window* window = controller->view()->window()) window->layer().addAnimation(transition, "");
  return transition;
}
