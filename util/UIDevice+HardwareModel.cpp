/*
 * Translates a device's hardware identifier into the name people know it by. The device supplies
 * the identifier, a fixed table maps it to a name, and an identifier without an entry comes back
 * as it is, so callers always get a text to show. The lookup by identifier is separate from the
 * device query, so it can also be used for an identifier obtained elsewhere.
 */
#include "util/UIDevice+HardwareModel.h"

#include <string_view>
#include <unordered_map>

namespace UIDevice_HardwareModel {
namespace {

// 63 identifiers, 43 names.
const std::unordered_map<std::string_view, std::string_view>& marketingNames() {
  // Keys and names are views of string literals, which live as long as the program, so the table
  // owns no text. Several identifiers can share a name, so a name cannot be mapped back to one
  // identifier. The numbers do not follow the names either: "iPhone7,2" is the iPhone 6. A key
  // entered twice still compiles, but only one of its entries is kept.
  static const std::unordered_map<std::string_view, std::string_view> table = {
      {"Watch1,1", "Apple Watch"},
      {"Watch1,2", "Apple Watch"},
      {"iPod1,1", "iPod touch 1"},
      {"iPod2,1", "iPod touch 2"},
      {"iPod3,1", "iPod touch 3"},
      {"iPod4,1", "iPod touch 4"},
      {"iPod5,1", "iPod touch 5"},
      {"iPod7,1", "iPod touch 6"},
      {"iPhone1,1", "iPhone 1G"},
      {"iPhone1,2", "iPhone 3G"},
      {"iPhone2,1", "iPhone 3GS"},
      {"iPhone3,1", "iPhone 4 (GSM)"},
      {"iPhone3,2", "iPhone 4"},
      {"iPhone3,3", "iPhone 4 (CDMA)"},
      {"iPhone4,1", "iPhone 4S"},
      {"iPhone5,1", "iPhone 5"},
      {"iPhone5,2", "iPhone 5"},
      {"iPhone5,3", "iPhone 5c"},
      {"iPhone5,4", "iPhone 5c"},
      {"iPhone6,1", "iPhone 5s"},
      {"iPhone6,2", "iPhone 5s"},
      {"iPhone7,1", "iPhone 6 Plus"},
      {"iPhone7,2", "iPhone 6"},
      {"iPhone8,1", "iPhone 6s"},
      {"iPhone8,2", "iPhone 6s Plus"},
      {"iPhone8,4", "iPhone SE"},
      {"iPad1,1", "iPad 1"},
      {"iPad2,1", "iPad 2 (WiFi)"},
      {"iPad2,2", "iPad 2 (GSM)"},
      {"iPad2,3", "iPad 2 (CDMA)"},
      {"iPad2,4", "iPad 2"},
      {"iPad2,5", "iPad mini 1"},
      {"iPad2,6", "iPad mini 1"},
      {"iPad2,7", "iPad mini 1"},
      {"iPad3,1", "iPad 3 (WiFi)"},
      {"iPad3,2", "iPad 3 (4G)"},
      {"iPad3,3", "iPad 3 (4G)"},
      {"iPad3,4", "iPad 4"},
      {"iPad3,5", "iPad 4"},
      {"iPad3,6", "iPad 4"},
      {"iPad4,1", "iPad Air"},
      {"iPad4,2", "iPad Air"},
      {"iPad4,3", "iPad Air"},
      {"iPad4,4", "iPad mini 2"},
      {"iPad4,5", "iPad mini 2"},
      {"iPad4,6", "iPad mini 2"},
      {"iPad4,7", "iPad mini 3"},
      {"iPad4,8", "iPad mini 3"},
      {"iPad4,9", "iPad mini 3"},
      {"iPad5,1", "iPad mini 4"},
      {"iPad5,2", "iPad mini 4"},
      {"iPad5,3", "iPad Air 2"},
      {"iPad5,4", "iPad Air 2"},
      {"iPad6,3", "iPad Pro (9.7 inch)"},
      {"iPad6,4", "iPad Pro (9.7 inch)"},
      {"iPad6,7", "iPad Pro (12.9 inch)"},
      {"iPad6,8", "iPad Pro (12.9 inch)"},
      {"AppleTV2,1", "Apple TV 2"},
      {"AppleTV3,1", "Apple TV 3"},
      {"AppleTV3,2", "Apple TV 3"},
      {"AppleTV5,3", "Apple TV 4"},
      {"i386", "Simulator x86"},
      {"x86_64", "Simulator x64"},
  };
  return table;
}

}  // namespace

// The raw identifier, such as "iPhone8,1", which is the form the table's keys take.
std::string machineModel(const kit::Device& device) {
  return device.modelIdentifier();
}

// The device's model can change at run time (the --device option, tests), so the name is
// looked up for the model of the moment rather than kept from the first call; the table is
// built once and shared.
std::string hardwareName(const kit::Device& device) {
  return hardwareNameForModel(machineModel(device));
}

std::string hardwareNameForModel(const std::string& modelIdentifier) {
  const auto& table = marketingNames();
  // The match is exact, including case and comma. The string converts to a view for the search, so
  // no key is copied.
  auto it = table.find(modelIdentifier);
  // A model newer than the table shows its identifier: "iPhone9,1" has no entry and is returned
  // unchanged.
  if (it == table.end()) return modelIdentifier;
  // The view is copied into a string because the caller receives an owned text.
  return std::string(it->second);
}

}  // namespace UIDevice_HardwareModel
