#pragma once

#include <string>

#include "app/base/PXMBaseViewAndNavController.h"

// The user-centre tab root ("我的"). Its content comes with the screens of its own subsystem; for
// now it is the tab root base with its tab bar item.
class PXMUserCenterViewController : public PXMBaseViewAndNavController {
 public:
  using PXMBaseViewAndNavController::PXMBaseViewAndNavController;
};
