#include "topics/TopicsScreens.h"

#include "app/base/PXMScreenRegistry.h"
#include "topics/DeviceScreens.h"
#include "topics/PXMMyDeviceViewController.h"
#include "topics/RQTopicDetailViewController.h"
#include "topics/TopicScreens.h"

void registerTopicsScreens(PXMScreenRegistry& registry) {
  // The headset chooser, pushed from the pages that play.
  PXMMyDeviceViewController::registerScreens(registry);
  // The topic video page (by "id", with the "topic_id" and "brand_id" it was listed under).
  RQTopicDetailViewController::registerScreens(registry);
  // The VR device zone, a category's device list and the device detail page.
  registerDeviceScreens(registry);
  // The topic and brand pages, a home section's item grid and the followed topics.
  registerTopicScreens(registry);
}
