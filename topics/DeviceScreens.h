#pragma once

class PXMScreenRegistry;

// Registers the VR device pages: the device zone, a category's device list and the device
// detail page (with the class test the in-app browser asks for).
void registerDeviceScreens(PXMScreenRegistry& registry);
