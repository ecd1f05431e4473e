/*
 * Pairs two parallel lists into a string map or a JSON object, filling gaps with the empty text.
 */
#include "util/NSDictionary+Crash.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace NSDictionary_Crash {

std::map<std::string, std::string> dictionaryWithObjects(
    const std::vector<std::optional<std::string>>& objects,
    const std::vector<std::optional<std::string>>& keys) {
  std::map<std::string, std::string> dictionary;
  // Stopping at the shorter list keeps both indexes in range: 3 objects with 2 keys give 2 pairs,
  // and the third object is dropped.
  const size_t count = std::min(objects.size(), keys.size());
  for (size_t i = 0; i < count; ++i) dictionary[keys[i].value_or("")] = objects[i].value_or("");
  return dictionary;
}

nlohmann::json dictionaryWithObjects(const std::vector<nlohmann::json>& objects,
                                     const std::vector<std::optional<std::string>>& keys) {
  // Starting from object() makes empty lists give {} instead of null.
  nlohmann::json dictionary = nlohmann::json::object();
  const size_t count = std::min(objects.size(), keys.size());
  for (size_t i = 0; i < count; ++i)
    dictionary[keys[i].value_or("")] = objects[i].is_null() ? nlohmann::json("") : objects[i];
  return dictionary;
}

}  // namespace NSDictionary_Crash
