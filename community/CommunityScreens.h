#pragma once

class PXMScreenRegistry;

// The community module's part of the features library's registration: the all-comments screen,
// the article and post page and the hot-article list by their class names, and the share panel in the registry's share slot (the in-app browser opens
// it there).
void registerCommunityScreens(PXMScreenRegistry& registry);
