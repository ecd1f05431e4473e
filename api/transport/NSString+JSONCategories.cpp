#include "api/transport/NSString+JSONCategories.h"

#include "kit/core/Json.h"

namespace NSString_JSONCategories {

std::optional<nlohmann::json> JSONValue(std::string_view text) {
  std::optional<nlohmann::json> value = kit::parseJson(text);
  if (!value || !(value->is_array() || value->is_object())) return std::nullopt;
  return value;
}

}  // namespace NSString_JSONCategories
