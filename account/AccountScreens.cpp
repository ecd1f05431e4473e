#include "account/AccountScreens.h"

#include "account/PXMEnshrineViewController.h"
#include "account/PXMLogAndRegViewController.h"
#include "account/PXMMovieHistoryViewController.h"
#include "account/PXMSearchViewController.h"
#include "account/PXMUserCenterViewController.h"
#include "app/base/PXMScreenRegistry.h"

void registerAccountScreens(PXMScreenRegistry& registry) {
  // The login screen and the account pages around it (registration, recovery, about, agreement).
  PXMLogAndRegViewController::registerScreens(registry);
  // The user-centre tab and the pages its rows open (account and system settings, feedback).
  PXMUserCenterViewController::registerScreens(registry);
  // The watch history, the favourites and the search page.
  PXMMovieHistoryViewController::registerScreens(registry);
  PXMEnshrineViewController::registerScreens(registry);
  PXMSearchViewController::registerScreens(registry);
}
