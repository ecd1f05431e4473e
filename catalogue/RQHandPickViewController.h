#pragma once

#include <string>

#include "app/base/PXMBaseViewAndNavController.h"

// The hand-picked tab root ("精选"). Its content comes with the screens of its own subsystem; for
// now it is the tab root base with its tab bar item.
class RQHandPickViewController : public PXMBaseViewAndNavController {
 public:
  using PXMBaseViewAndNavController::PXMBaseViewAndNavController;
};
