/*
 * Reads JSON arrays with a bounds check and builds arrays in which a missing entry keeps its place
 * as an empty text, so result indexes match the input's.
 */
#include "util/NSArray+Crash.h"

#include <nlohmann/json.hpp>

namespace NSArray_Crash {

const nlohmann::json* objectAtIndex(const nlohmann::json& array, size_t index) {
  // The type test is needed because size() is also 1 for a scalar and the member count for an
  // object.
  if (!array.is_array() || index >= array.size()) return nullptr;
  // The pointer refers into `array`, so a change that reallocates or destroys the array
  // invalidates it.
  return &array[index];
}

std::vector<std::string> arrayWithObjects(const std::vector<std::optional<std::string>>& objects) {
  std::vector<std::string> array;
  array.reserve(objects.size());
  for (const auto& object : objects) array.push_back(object.value_or(""));
  return array;
}

nlohmann::json arrayWithObjects(const std::vector<nlohmann::json>& objects) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& object : objects)
    array.push_back(object.is_null() ? nlohmann::json("") : object);
  return array;
}

}  // namespace NSArray_Crash
