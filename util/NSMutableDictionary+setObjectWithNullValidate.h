#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

// Insertion into a JSON dictionary that skips missing values instead of failing.
namespace NSMutableDictionary_setObjectWithNullValidate {

// Stores `object` under `key` only when both are present (a null object counts as missing);
// returns whether it stored. A `dictionary` that is not an object (null included) becomes one
// on the first store.
bool setObjectWithNullValidate(nlohmann::json& dictionary, const nlohmann::json& object,
                               const std::optional<std::string>& key);

}  // namespace NSMutableDictionary_setObjectWithNullValidate
