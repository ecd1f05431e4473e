#pragma once

#include <optional>

#include "kit/core/Error.h"

class GLES2VideoController;

// What the engine tells the player screen beside its status. Both operations are optional
// (empty by default) and are called on the thread on which the engine learns of the event,
// a media report thread as a rule.
class NativePlayerDelegate {
 public:
  virtual ~NativePlayerDelegate() = default;
  // The queue is about to move to its next item.
  virtual void nativePlayerWillPlayNextVideo(GLES2VideoController& controller) { (void)controller; }
  // The current item ended: with its error, or none.
  virtual void nativePlayerPlayCurrentVideo(GLES2VideoController& controller,
                                            const std::optional<kit::Error>& error) {
    (void)controller, (void)error;
  }
};
