#pragma once

class PXMScreenRegistry;

// The community library's registration: the all-comments screen, the article and post page and
// the hot-article list by their class names, and the share panel in the registry's share slot
// (the in-app browser opens it there). Called by the shell (registerFeatureScreens) and the
// screen tests' fixture, before the first screen is built.
void registerCommunityScreens(PXMScreenRegistry& registry);
