#pragma once

class PXMScreenRegistry;

// The screens of the five feature libraries: each library's own registration
// (register<Library>Screens in its folder), called lowest library first. Called by main and by
// the screen tests' fixture, before the first screen is built.
void registerFeatureScreens(PXMScreenRegistry& registry);
