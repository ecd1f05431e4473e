#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

// Guarded stores into mutable dictionaries: a missing value is stored as the empty text.
namespace NSMutableDictionary_Crash {

// Stores `object` under `key`; a missing object stores the empty text under the key. A store
// without a key has nowhere to go and is dropped.
void setObject(std::map<std::string, std::string>& dictionary,
               const std::optional<std::string>& object, const std::optional<std::string>& key);

// The same for a JSON object (a null object counts as missing). A `dictionary` that is not
// an object takes nothing.
void setObject(nlohmann::json& dictionary, const nlohmann::json& object,
               const std::optional<std::string>& key);

}  // namespace NSMutableDictionary_Crash
