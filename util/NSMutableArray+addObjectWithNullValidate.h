#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

// Appending to a JSON array that skips missing and empty values, and the mobile-number test.
namespace NSMutableArray_addObjectWithNullValidate {

// Appends `object` unless it is null or the empty text; returns whether it appended. An
// `array` that is not an array (null included) becomes one on the first append.
bool addObjectWithNullValidate(nlohmann::json& array, const nlohmann::json& object);

// The whole text is a mainland mobile number of one of the carriers' number ranges.
bool validatePhone(const std::string& text);

}  // namespace NSMutableArray_addObjectWithNullValidate
