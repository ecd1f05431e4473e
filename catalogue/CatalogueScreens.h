#pragma once

class PXMScreenRegistry;

// The catalogue library's registration: its screens opened by name, with their class tests, and
// the banner header view. Called by the shell (registerFeatureScreens) and the screen tests'
// fixture, before the first screen is built.
void registerCatalogueScreens(PXMScreenRegistry& registry);
