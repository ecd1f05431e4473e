#include "app/base/AppUiScreens.h"

#include "app/base/PXMBuiltInSafariViewController.h"
#include "app/base/PXMScreenRegistry.h"

void registerAppUiScreens(PXMScreenRegistry& registry) {
  PXMBuiltInSafariViewController::registerScreens(registry);
}
