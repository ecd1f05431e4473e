#include "downloads/FeatureScreens.h"

#include <memory>

#include "account/PXMEnshrineViewController.h"
#include "account/PXMLogAndRegViewController.h"
#include "account/PXMMovieHistoryViewController.h"
#include "account/PXMSearchViewController.h"
#include "account/PXMUserCenterViewController.h"
#include "app/base/PXMScreenRegistry.h"
#include "catalogue/PXMBestVRViewController.h"
#include "catalogue/PXMTileGalleryController.h"
#include "catalogue/PXMWatchVideoViewController.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMSpecialLandController.h"
#include "catalogue/PXMGameController.h"
#include "catalogue/PXMMoreGameViewController.h"
#include "catalogue/RQHandPickViewController.h"
#include "catalogue/RQVideoHomeController.h"
#include "catalogue/RQVideoHomeHeaderView.h"
#include "catalogue/RQVideoViewController.h"
#include "catalogue/RQVideoFindController.h"
#include "catalogue/RQVideoSubpageController.h"
#include "catalogue/RQVideoTopSortController.h"
#include "community/CommunityScreens.h"
#include "downloads/PXMCacheViewController.h"
#include "downloads/PXMFlyScreenController.h"
#include "downloads/PXMLocalVideoViewController.h"
#include "topics/DeviceScreens.h"
#include "topics/PXMMyDeviceViewController.h"
#include "topics/RQTopicDetailViewController.h"
#include "topics/TopicScreens.h"

void registerFeatureScreens(PXMScreenRegistry& registry) {
  // The video tab root (the top-screen search stops at it), its category pages (of "type" 6 or
  // 7), a category sub-page (by "type" and the category's or tag's "id") and the discovery feed.
  RQVideoViewController::registerScreens(registry);
  RQVideoTopSortController::registerScreens(registry);
  RQVideoSubpageController::registerScreens(registry);
  RQVideoFindController::registerScreens(registry);
  // The headset chooser, pushed from the pages that play.
  PXMMyDeviceViewController::registerScreens(registry);
  PXMCacheViewController::registerScreens(registry);
  PXMFlyScreenController::registerScreens(registry);
  PXMLocalVideoViewController::registerScreens(registry);
  // The login screen and the account pages around it (registration, recovery, about, agreement).
  PXMLogAndRegViewController::registerScreens(registry);
  // The user-centre tab and the pages its rows open (account and system settings, feedback).
  PXMUserCenterViewController::registerScreens(registry);
  // The tiles and headers of the catalogue on one page (opened by name only).
  PXMTileGalleryController::registerScreens(registry);
  // The video detail page (by "id", or a banner's "item_id").
  PXMVideoDetailController::registerScreens(registry);
  // The game detail page (by "id", or a banner's "item_id") and the special landing page.
  PXMGameDetailController::registerScreens(registry);
  PXMSpecialLandController::registerScreens(registry);
  // The banner header, which the device page's web view places above the page.
  RQVideoHomeHeaderView::registerViews(registry);
  // The all-comments screen and the share panel.
  registerCommunityScreens(registry);
  // The topic video page (by "id", with the "topic_id" and "brand_id" it was listed under).
  RQTopicDetailViewController::registerScreens(registry);
  // The VR device zone, a category's device list and the device detail page.
  registerDeviceScreens(registry);
  // The hand-picked and games tab roots (by themselves), the video home page (of "type" 6 or 7)
  // and a game section's more-games page (by "id", "title" and "count").
  RQHandPickViewController::registerScreens(registry);
  RQVideoHomeController::registerScreens(registry);
  PXMGameController::registerScreens(registry);
  PXMMoreGameViewController::registerScreens(registry);
  // The watch history, the favourites and the search page.
  PXMMovieHistoryViewController::registerScreens(registry);
  PXMEnshrineViewController::registerScreens(registry);
  PXMSearchViewController::registerScreens(registry);
  // The topic and brand pages, a home section's item grid and the followed topics.
  registerTopicScreens(registry);
  // The best-VR special page (by the special's "id", "title", "desc" and "img").
  PXMBestVRViewController::registerScreens(registry);
  // The watch-video page with its category bar, column home and category list pages.
  PXMWatchVideoViewController::registerScreens(registry);
}
