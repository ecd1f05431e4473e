#pragma once

#include <string>

#include "app/base/PXMBaseViewAndNavController.h"

// The share tab root ("分享"). Its content comes with the screens of its own subsystem; for
// now it is the tab root base with its tab bar item.
class PXMBaseScrollViewController : public PXMBaseViewAndNavController {
 public:
  using PXMBaseViewAndNavController::PXMBaseViewAndNavController;
};
