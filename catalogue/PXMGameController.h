#pragma once

#include <string>

#include "app/base/PXMBaseViewAndNavController.h"

// The games tab root ("游戏"). Its content comes with the screens of its own subsystem; for
// now it is the tab root base with its tab bar item.
class PXMGameController : public PXMBaseViewAndNavController {
 public:
  using PXMBaseViewAndNavController::PXMBaseViewAndNavController;
};
