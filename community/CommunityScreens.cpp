/*
 * Passes the registry to the community screen classes in turn so that they register themselves,
 * then sets the share panel. The panel's block forwards the item's title, text, link and image
 * link to RQShare and moves the completion along; it captures nothing and ignores the presenting
 * controller.
 */
#include "community/CommunityScreens.h"

#include "app/base/PXMScreenRegistry.h"
#include "community/PXMAllCommentController.h"
#include "community/PXMBaseScrollViewController.h"
#include "community/PXMChoseDeviceDetailController.h"
#include "community/PXMEditShareViewController.h"
#include "community/PXMHotspotController.h"
#include "community/PXMWelfareViewController.h"
#include "community/RQShare.h"

void registerCommunityScreens(PXMScreenRegistry& registry) {
  PXMAllCommentController::registerScreens(registry);
  PXMChoseDeviceDetailController::registerScreens(registry);
  PXMHotspotController::registerScreens(registry);
  PXMEditShareViewController::registerScreens(registry);
  PXMWelfareViewController::registerScreens(registry);
  PXMBaseScrollViewController::registerScreens(registry);
  registry.setSharePanel(
      [](const kit::ShareItem& item, kit::ShareCompletion completion, kit::ViewController*) {
        RQShare::share(item.title, item.text, item.url, item.imageURL, std::move(completion));
      });
}
