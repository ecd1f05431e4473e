#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// Guarded creation of dictionaries: request parameters are often built from values that may
// be missing (a user id before login). A missing key or value becomes the empty text instead
// of failing the whole dictionary.
namespace NSDictionary_Crash {

// A dictionary of objects[i] under keys[i], pair by pair up to the end of the shorter list;
// every missing key and every missing object is the empty text. A later pair wins over an
// earlier one with the same key, so two missing keys make one "" entry.
std::map<std::string, std::string> dictionaryWithObjects(
    const std::vector<std::optional<std::string>>& objects,
    const std::vector<std::optional<std::string>>& keys);

// The same as a JSON object; a null object counts as missing.
nlohmann::json dictionaryWithObjects(const std::vector<nlohmann::json>& objects,
                                     const std::vector<std::optional<std::string>>& keys);

}  // namespace NSDictionary_Crash
