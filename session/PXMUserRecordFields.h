#pragma once

// Helpers shared by the two user records: filling a field from one member of a server
// dictionary, the way key-value coding fills a property, without ever throwing.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace PXMUserRecordFields {

// A text property: a string as it is, a number or bool as its text; null (and arrays or
// objects, which no text property can hold) give nullopt.
std::optional<std::string> text(const nlohmann::json& value);
// A number property: integers, reals (truncated) and bools, and texts that are a whole number;
// anything else gives nullopt.
std::optional<int64_t> number(const nlohmann::json& value);

}  // namespace PXMUserRecordFields
