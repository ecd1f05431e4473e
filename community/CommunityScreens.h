#pragma once

class PXMScreenRegistry;

// The community module's part of the features library's registration: the all-comments screen
// by its class name, and the share panel in the registry's share slot (the in-app browser opens
// it there).
void registerCommunityScreens(PXMScreenRegistry& registry);
