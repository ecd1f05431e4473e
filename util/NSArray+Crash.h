#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// Guarded reads and creation of arrays. Server lists have unpredictable lengths and holes;
// instead of checking every index at the call site, a bad read gives nothing and a missing
// entry becomes the empty text.
namespace NSArray_Crash {

// The element at `index`, or null when the index is not below the count.
template <class T>
const T* objectAtIndex(const std::vector<T>& array, size_t index) {
  return index < array.size() ? &array[index] : nullptr;
}

// The element of a JSON array, or null when the index is out of range or `array` is no array.
const nlohmann::json* objectAtIndex(const nlohmann::json& array, size_t index);

// An array of the given entries with every missing one (nullopt) replaced by the empty text.
std::vector<std::string> arrayWithObjects(const std::vector<std::optional<std::string>>& objects);

// A JSON array of the given entries with every null one replaced by the empty text.
nlohmann::json arrayWithObjects(const std::vector<nlohmann::json>& objects);

}  // namespace NSArray_Crash
