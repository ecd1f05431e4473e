#include "kit/core/JsonValue.h"

#include <limits>

namespace kit {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64, standard alphabet, padded (kit/crypto has the full codec; JSON only writes it).
std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                 static_cast<uint8_t>(bytes[i + 2]);
    out += {kAlphabet[n >> 18], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63],
            kAlphabet[n & 63]};
  }
  if (size_t rest = bytes.size() - i) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16 |
                 (rest == 2 ? static_cast<uint8_t>(bytes[i + 1]) << 8 : 0);
    out += {kAlphabet[n >> 18], kAlphabet[(n >> 12) & 63],
            rest == 2 ? kAlphabet[(n >> 6) & 63] : '=', '='};
  }
  return out;
}

}  // namespace

json toJson(const Value& value) {
  switch (value.type()) {
    case Value::Type::Null:
      return nullptr;
    case Value::Type::Bool:
      return value.asBool();
    case Value::Type::Integer:
      return value.asInt();
    case Value::Type::Real:
      return value.asDouble();
    case Value::Type::String:
      return value.asString();
    case Value::Type::Date:
      return value.asDate();
    case Value::Type::Data: {
      const auto& bytes = value.asData();
      return base64Encode(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    case Value::Type::Array: {
      json out = json::array();
      for (const auto& item : value.asArray()) out.push_back(toJson(item));
      return out;
    }
    case Value::Type::Dictionary: {
      json out = json::object();
      for (const auto& [key, item] : value.asDictionary()) out[key] = toJson(item);
      return out;
    }
  }
  return nullptr;
}

Value fromJson(const json& value) {
  switch (value.type()) {
    case json::value_t::boolean:
      return Value(value.get<bool>());
    case json::value_t::number_integer:
      return Value(value.get<int64_t>());
    case json::value_t::number_unsigned: {
      auto u = value.get<uint64_t>();
      if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return Value(static_cast<int64_t>(u));
      return Value(static_cast<double>(u));
    }
    case json::value_t::number_float:
      return Value(value.get<double>());
    case json::value_t::string:
      return Value(value.get<std::string>());
    case json::value_t::array: {
      Value::Array items;
      items.reserve(value.size());
      for (const auto& item : value) items.push_back(fromJson(item));
      return Value(std::move(items));
    }
    case json::value_t::object: {
      Value::Dictionary members;
      for (auto it = value.begin(); it != value.end(); ++it)
        members[it.key()] = fromJson(it.value());
      return Value(std::move(members));
    }
    default:
      return Value();
  }
}

}  // namespace kit
