#pragma once

#include <map>
#include <memory>
#include <vector>

#include "kit/ui/GestureRecognizer.h"

namespace kit {

// Per-window arbitration between the recognisers that see the current touches.
class GestureArena {
 public:
  // The recognisers that a new touch on `hitView` goes to: those of the view and its
  // ancestors, innermost first, that are enabled and whose delegate accepts the touch. The
  // mouse wheel's drag (Touch::isWheel) goes only to the pans of the scroll views among them.
  std::vector<std::shared_ptr<GestureRecognizer>> collect(View* hitView, Touch* touch);
  // Hands the touches of `event` to the recognisers, grouped by phase.
  void deliver(Event& event);
  void requestState(GestureRecognizer* r, GestureState state);
  // Resets recognisers that are done with their touches.
  void cleanup();
  bool isActive(const GestureRecognizer* r) const;
  void remove(GestureRecognizer* r);

 private:
  bool allowedToBegin(GestureRecognizer* r);
  bool waitsForFailure(GestureRecognizer* r);
  bool needsFailureOf(GestureRecognizer* r, GestureRecognizer* other) const;
  bool simultaneous(GestureRecognizer* a, GestureRecognizer* b) const;
  void begin(GestureRecognizer* r, GestureState state);
  void failed(GestureRecognizer* r);
  std::vector<std::shared_ptr<GestureRecognizer>> active_;
  std::map<GestureRecognizer*, GestureState> pending_;
};

}  // namespace kit
