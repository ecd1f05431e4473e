#include "kit/core/JsonMapper.h"

#include <cmath>
#include <limits>

#include "kit/core/Text.h"

namespace kit {

std::optional<std::string> mappedText(const json& value) {
  switch (value.type()) {
    case json::value_t::string:
      return value.get_ref<const std::string&>();
    case json::value_t::number_integer:
      return std::to_string(value.get<int64_t>());
    case json::value_t::number_unsigned:
      return std::to_string(value.get<uint64_t>());
    case json::value_t::number_float:
      return numberString(value.get<double>());
    case json::value_t::boolean:
      return std::string(value.get<bool>() ? "1" : "0");
    default:
      return std::nullopt;
  }
}

std::optional<int64_t> mappedInteger(const json& value) {
  switch (value.type()) {
    case json::value_t::number_integer:
      return value.get<int64_t>();
    case json::value_t::number_unsigned: {
      uint64_t u = value.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
      return static_cast<int64_t>(u);
    }
    case json::value_t::number_float: {
      double d = value.get<double>();
      if (std::isnan(d)) return std::nullopt;
      if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
      if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
      return static_cast<int64_t>(d);
    }
    case json::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    case json::value_t::string:
      return integerValue(value.get_ref<const std::string&>());
    default:
      return std::nullopt;
  }
}

std::optional<double> mappedReal(const json& value) {
  switch (value.type()) {
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return value.get<double>();
    case json::value_t::boolean:
      return value.get<bool>() ? 1.0 : 0.0;
    case json::value_t::string:
      return doubleValue(value.get_ref<const std::string&>());
    default:
      return std::nullopt;
  }
}

std::optional<bool> mappedFlag(const json& value) {
  switch (value.type()) {
    case json::value_t::boolean:
      return value.get<bool>();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return value.get<double>() != 0;
    case json::value_t::string:
      return boolValue(value.get_ref<const std::string&>());
    default:
      return std::nullopt;
  }
}

std::optional<std::vector<std::string>> mappedTextList(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const auto& element : value)
    if (auto text = mappedText(element)) texts.push_back(std::move(*text));
  return texts;
}

}  // namespace kit
