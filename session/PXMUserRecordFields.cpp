/*
 * Turns one JSON member into optional text or an optional integer, with nullopt for what does not
 * fit.
 */
#include "session/PXMUserRecordFields.h"

#include <charconv>

#include "kit/core/Json.h"

namespace PXMUserRecordFields {

std::optional<std::string> text(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number() || value.is_boolean())
    return kit::jsonString(nlohmann::json{{"v", value}}, "v");
  return std::nullopt;
}

std::optional<int64_t> number(const nlohmann::json& value) {
  if (value.is_number() || value.is_boolean())
    return kit::jsonInt(nlohmann::json{{"v", value}}, "v");
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    int64_t out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text has to be consumed: "42" gives 42, while "42a", "+42" and an empty text give
    // nullopt.
    if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return out;
  }
  return std::nullopt;
}

}  // namespace PXMUserRecordFields
