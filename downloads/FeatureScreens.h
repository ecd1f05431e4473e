#pragma once

class PXMScreenRegistry;

// The features library's screen registration: every screen of catalogue, topics, downloads,
// account and community that is opened by name, with its class test. Called by main and by the
// screen tests' fixture, before the first screen is built. It lives in downloads because that
// module may include the others (see scripts/layers.txt).
void registerFeatureScreens(PXMScreenRegistry& registry);
