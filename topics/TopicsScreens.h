#pragma once

class PXMScreenRegistry;

// The topics library's registration: the headset chooser (which also installs the chosen
// headset that the play road asks), the topic video page, the VR device pages
// (registerDeviceScreens) and the topic and brand pages (registerTopicScreens). Called by the
// shell (registerFeatureScreens) and the screen tests' fixture, before the first screen is
// built.
void registerTopicsScreens(PXMScreenRegistry& registry);
