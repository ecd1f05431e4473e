/*
 * Stores values under optional keys in a string map or JSON object, overwriting an earlier entry
 * with the same key.
 */
#include "util/NSMutableDictionary+Crash.h"

#include <nlohmann/json.hpp>

namespace NSMutableDictionary_Crash {

void setObject(std::map<std::string, std::string>& dictionary,
               const std::optional<std::string>& object, const std::optional<std::string>& key) {
  if (!key) return;
  dictionary[*key] = object.value_or("");
}

void setObject(nlohmann::json& dictionary, const nlohmann::json& object,
               const std::optional<std::string>& key) {
  // Without the type test, operator[] would turn a null into an object and throw on an array or
  // scalar.
  if (!key || !dictionary.is_object()) return;
  dictionary[*key] = object.is_null() ? nlohmann::json("") : object;
}

}  // namespace NSMutableDictionary_Crash
