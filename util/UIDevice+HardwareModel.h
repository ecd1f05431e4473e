#pragma once

#include <string>

#include "kit/ui/Device.h"

// The device's model identifier and its marketing name. Fonts, layout constants and the API
// client's User-Agent choose by the marketing name, so the names of the table are part of the
// app's behaviour.
namespace UIDevice_HardwareModel {

// The model identifier ("iPhone7,2"): the system's "hw.machine" value as the device reports it.
std::string machineModel(const kit::Device& device);

// The marketing name of the device's model ("iPhone 6"), or the identifier itself for a model
// the table does not know (a later phone). Empty when the identifier is empty.
std::string hardwareName(const kit::Device& device);

// The table lookup behind hardwareName, for any identifier.
std::string hardwareNameForModel(const std::string& modelIdentifier);

}  // namespace UIDevice_HardwareModel
