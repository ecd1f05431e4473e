/*
 * Passes the registry on to the player's controller, which registers its screens.
 */
#include "player/PlayerScreens.h"

#include "app/base/PXMScreenRegistry.h"
#include "player/PXMVideoPlayViewController.h"

void registerPlayerScreens(PXMScreenRegistry& registry) {
  PXMVideoPlayViewController::registerScreens(registry);
}
