#include "shell/FeatureScreens.h"

#include "account/AccountScreens.h"
#include "catalogue/CatalogueScreens.h"
#include "community/CommunityScreens.h"
#include "downloads/DownloadsScreens.h"
#include "topics/TopicsScreens.h"

void registerFeatureScreens(PXMScreenRegistry& registry) {
  registerDownloadsScreens(registry);
  // The all-comments screen, the article and post pages, and the share panel.
  registerCommunityScreens(registry);
  registerCatalogueScreens(registry);
  registerAccountScreens(registry);
  registerTopicsScreens(registry);
}
