#include "catalogue/CatalogueScreens.h"

#include "app/base/PXMScreenRegistry.h"
#include "catalogue/PXMBestVRViewController.h"
#include "catalogue/PXMGameController.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMMoreGameViewController.h"
#include "catalogue/PXMSpecialLandController.h"
#include "catalogue/PXMTileGalleryController.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/PXMWatchVideoViewController.h"
#include "catalogue/RQHandPickViewController.h"
#include "catalogue/RQVideoFindController.h"
#include "catalogue/RQVideoHomeController.h"
#include "catalogue/RQVideoHomeHeaderView.h"
#include "catalogue/RQVideoSubpageController.h"
#include "catalogue/RQVideoTopSortController.h"
#include "catalogue/RQVideoViewController.h"

void registerCatalogueScreens(PXMScreenRegistry& registry) {
  // The video tab root (the top-screen search stops at it), its category pages (of "type" 6 or
  // 7), a category sub-page (by "type" and the category's or tag's "id") and the discovery feed.
  RQVideoViewController::registerScreens(registry);
  RQVideoTopSortController::registerScreens(registry);
  RQVideoSubpageController::registerScreens(registry);
  RQVideoFindController::registerScreens(registry);
  // The tiles and headers of the catalogue on one page (opened by name only).
  PXMTileGalleryController::registerScreens(registry);
  // The video detail page (by "id", or a banner's "item_id").
  PXMVideoDetailController::registerScreens(registry);
  // The game detail page (by "id", or a banner's "item_id") and the special landing page.
  PXMGameDetailController::registerScreens(registry);
  PXMSpecialLandController::registerScreens(registry);
  // The banner header, which the device page's web view places above the page.
  RQVideoHomeHeaderView::registerViews(registry);
  // The hand-picked and games tab roots (by themselves), the video home page (of "type" 6 or 7)
  // and a game section's more-games page (by "id", "title" and "count").
  RQHandPickViewController::registerScreens(registry);
  RQVideoHomeController::registerScreens(registry);
  PXMGameController::registerScreens(registry);
  PXMMoreGameViewController::registerScreens(registry);
  // The best-VR special page (by the special's "id", "title", "desc" and "img").
  PXMBestVRViewController::registerScreens(registry);
  // The watch-video page with its category bar, column home and category list pages.
  PXMWatchVideoViewController::registerScreens(registry);
}
