#pragma once

#include <functional>

#include "kit/ui/View.h"

namespace kit {

enum class AnimatedProperty { Center, Bounds, Transform, Alpha, BackgroundColor };

// View animations on the clock. Inside an animation block, the property setters of views
// report the value on screen before the change; when the block returns, each changed
// property gets an animation from that value to the new model value. What is drawn comes
// from View::presentation*(), computed from the clock when asked, so any frame (or a test
// that moves a ManualClock) sees the right in-between state.
struct Animator {
  static void willChange(View* view, AnimatedProperty property);
  static void forget(View* view);
  // Runs due completions (normally from the run loop's timer).
  static void tick();
  // Drops every running animation without calling completions (between tests).
  static void reset();
  // Any view animation running.
  static bool hasRunningAnimations();
  // Any view animation running on a view that is drawn on screen (View::isOnScreen): the host
  // looks at the screen at every refresh while there is one.
  static bool hasAnimationsOnScreen();
  // Marks where each animating view was drawn last time and where it is now.
  static void markAnimatingDirty();
  // Curves, exposed for tests: progress 0..1 -> eased 0..1.
  static double ease(unsigned options, double t);
  static double spring(double dampingRatio, double initialVelocity, double t);
  // The animation state a view keeps for the engine (null while it never animated).
  static View::AnimationState* stateOf(const View* view);
  static View::AnimationState& ensureStateOf(View* view);
};

}  // namespace kit
