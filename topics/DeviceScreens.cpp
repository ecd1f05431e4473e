#include "topics/DeviceScreens.h"

#include "topics/RQDeviceListViewController.h"
#include "topics/RQDeviceViewController.h"
#include "topics/RQVRDeviceDetailController.h"

void registerDeviceScreens(PXMScreenRegistry& registry) {
  RQDeviceViewController::registerScreens(registry);
  RQDeviceListViewController::registerScreens(registry);
  RQVRDeviceDetailController::registerScreens(registry);
}
