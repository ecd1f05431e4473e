#pragma once

#include <map>
#include <string>
#include <vector>

#include "kit/ui/Device.h"

// A fixed list of device facts under Chinese labels, sent with the error reports of the video
// player and the download list (under "DeviceInfo"). Every value is a text, so the
// dictionary goes into JSON as it is.
namespace UIDevice_Info {

// Label → the text form of the current device's value, for every key path.
std::map<std::string, std::string> deviceInfoDict();
// descriptionForKeyPaths of the current device.
std::string deviceInfo();

// The 21 key paths, in report order: "isPad", "isJailbroken", "canMakePhoneCalls",
// "machineModel", "machineModelName", "systemUptime", "ipAddressWIFI", "ipAddressCell",
// "diskSpace", "diskSpaceFree", "diskSpaceUsed", "memoryTotal", "memoryUsed", "memoryFree",
// "memoryActive", "memoryInactive", "memoryWired", "memoryPurgable", "cpuCount", "cpuUsage",
// "cpuUsagePerProcessor".
std::vector<std::string> keyPaths(const kit::Device& device);
// The label of a key path ("isPad" → "是否是iPad"); a key path outside the list comes back as
// it is.
std::string stringValueForKeyPath(const kit::Device& device, const std::string& keyPath);
// The value of a key path as text: flags "1"/"0", sizes in bytes, loads as fractions, the
// start time as "yyyy-MM-dd HH:mm:ss +0000", the per-core loads as a parenthesised list, and
// "(null)" for a value the device does not have (no mobile-data address). Empty for a key
// path outside the list.
std::string valueForKeyPath(const kit::Device& device, const std::string& keyPath);
// One line "label: value\n" per key path, in order.
std::string descriptionForKeyPaths(const kit::Device& device);

}  // namespace UIDevice_Info
