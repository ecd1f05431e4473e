#pragma once

#include <string>

#include "app/base/PXMBaseViewAndNavController.h"

// The video tab root ("视频"). Its content comes with the screens of its own subsystem; for
// now it is the tab root base with its tab bar item.
class RQVideoViewController : public PXMBaseViewAndNavController {
 public:
  using PXMBaseViewAndNavController::PXMBaseViewAndNavController;
};
