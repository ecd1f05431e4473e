#pragma once

class PXMScreenRegistry;

// The player library's screen registration: the full-screen player (presented). Called by main
// and by the screen tests' fixture, before the first screen is built.
void registerPlayerScreens(PXMScreenRegistry& registry);
