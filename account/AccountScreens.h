#pragma once

class PXMScreenRegistry;

// The account library's registration: the login screen and the pages around it, the user
// centre and the pages its rows open, the watch history, the favourites and the search page,
// with their class tests. Called by the shell (registerFeatureScreens) and the screen tests'
// fixture, before the first screen is built.
void registerAccountScreens(PXMScreenRegistry& registry);
