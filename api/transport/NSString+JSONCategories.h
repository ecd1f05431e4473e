#pragma once

// Includes nlohmann/json: include from .cpp files only.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace NSString_JSONCategories {

// The text parsed as JSON when it is an array or an object; nullopt when it does not parse
// or is a bare number, string, bool or null.
std::optional<nlohmann::json> JSONValue(std::string_view text);

}  // namespace NSString_JSONCategories
