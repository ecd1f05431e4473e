#include "downloads/DownloadsScreens.h"

#include "app/base/PXMScreenRegistry.h"
#include "downloads/PXMCacheViewController.h"
#include "downloads/PXMFlyScreenController.h"
#include "downloads/PXMLocalVideoViewController.h"

void registerDownloadsScreens(PXMScreenRegistry& registry) {
  PXMCacheViewController::registerScreens(registry);
  PXMFlyScreenController::registerScreens(registry);
  PXMLocalVideoViewController::registerScreens(registry);
}
