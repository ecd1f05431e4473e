/*
 * Stores into a JSON value only when key and object are both present.
 */
#include "util/NSMutableDictionary+setObjectWithNullValidate.h"

#include <nlohmann/json.hpp>

namespace NSMutableDictionary_setObjectWithNullValidate {

bool setObjectWithNullValidate(nlohmann::json& dictionary, const nlohmann::json& object,
                               const std::optional<std::string>& key) {
  if (!key || object.is_null()) return false;
  // Runs after the check above, so a refused store never replaces a non-object's content.
  if (!dictionary.is_object()) dictionary = nlohmann::json::object();
  dictionary[*key] = object;
  return true;
}

}  // namespace NSMutableDictionary_setObjectWithNullValidate
