#pragma once

// Conversions between property-list values and JSON. Includes nlohmann/json through Json.h:
// include from .cpp files only.

#include <optional>

#include "kit/core/Json.h"
#include "kit/core/Value.h"

namespace kit {

// Both conversions give null for a value nested deeper than kMaxNestingDepth
// (kit/core/Nesting.h).
//
// Dates become seconds since 1970 (numbers), data becomes Base64 text (standard alphabet,
// padded); both come back as a number and a text, since JSON cannot tell them apart.
std::optional<json> toJson(const Value& value);
// Integers that fit in 64 bits signed stay integers; larger unsigned ones become reals.
std::optional<Value> fromJson(const json& value);

}  // namespace kit
