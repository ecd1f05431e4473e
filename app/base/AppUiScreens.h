#pragma once

class PXMScreenRegistry;

// The app_ui library's screen registration: the screens of app/base that higher layers open by
// name (the in-app browser). Called by main and by the screen tests' fixture, before the first
// screen is built.
void registerAppUiScreens(PXMScreenRegistry& registry);
