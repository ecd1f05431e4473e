#pragma once

class PXMScreenRegistry;

// The downloads library's registration: the download list, the fly screen and the local videos,
// with their class tests. Called by the shell (registerFeatureScreens) and the screen tests'
// fixture, before the first screen is built.
void registerDownloadsScreens(PXMScreenRegistry& registry);
