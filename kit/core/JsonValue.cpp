#include "kit/core/JsonValue.h"

#include <limits>

#include "kit/core/Nesting.h"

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

// `depth`: the arrays and dictionaries around `value`. False when a level would go beyond the
// limit; `out` is then left part-filled.
bool toJsonAt(const Value& value, int depth, json& out) {
  switch (value.type()) {
    case Value::Type::Null:
      out = nullptr;
      return true;
    case Value::Type::Bool:
      out = value.asBool();
      return true;
    case Value::Type::Integer:
      out = value.asInt();
      return true;
    case Value::Type::Real:
      out = value.asDouble();
      return true;
    case Value::Type::String:
      out = value.asString();
      return true;
    case Value::Type::Date:
      out = value.asDate();
      return true;
    case Value::Type::Data: {
      const auto& bytes = value.asData();
      out = base64Encode(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      return true;
    }
    case Value::Type::Array: {
      if (depth >= kMaxNestingDepth) return false;
      out = json::array();
      for (const auto& item : value.asArray()) {
        json converted;
        if (!toJsonAt(item, depth + 1, converted)) return false;
        out.push_back(std::move(converted));
      }
      return true;
    }
    case Value::Type::Dictionary: {
      if (depth >= kMaxNestingDepth) return false;
      out = json::object();
      for (const auto& [key, item] : value.asDictionary())
        if (!toJsonAt(item, depth + 1, out[key])) return false;
      return true;
    }
  }
  out = nullptr;
  return true;
}

bool fromJsonAt(const json& value, int depth, Value& out) {
  switch (value.type()) {
    case json::value_t::boolean:
      out = Value(value.get<bool>());
      return true;
    case json::value_t::number_integer:
      out = Value(value.get<int64_t>());
      return true;
    case json::value_t::number_unsigned: {
      auto u = value.get<uint64_t>();
      if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        out = Value(static_cast<int64_t>(u));
      else
        out = Value(static_cast<double>(u));
      return true;
    }
    case json::value_t::number_float:
      out = Value(value.get<double>());
      return true;
    case json::value_t::string:
      out = Value(value.get<std::string>());
      return true;
    case json::value_t::array: {
      if (depth >= kMaxNestingDepth) return false;
      Value::Array items;
      items.reserve(value.size());
      for (const auto& item : value) {
        Value converted;
        if (!fromJsonAt(item, depth + 1, converted)) return false;
        items.push_back(std::move(converted));
      }
      out = Value(std::move(items));
      return true;
    }
    case json::value_t::object: {
      if (depth >= kMaxNestingDepth) return false;
      Value::Dictionary members;
      for (auto it = value.begin(); it != value.end(); ++it)
        if (!fromJsonAt(it.value(), depth + 1, members[it.key()])) return false;
      out = Value(std::move(members));
      return true;
    }
    default:
      out = Value();
      return true;
  }
}

}  // namespace

std::optional<json> toJson(const Value& value) {
  json out;
  if (!toJsonAt(value, 0, out)) return std::nullopt;
  return out;
}

std::optional<Value> fromJson(const json& value) {
  Value out;
  if (!fromJsonAt(value, 0, out)) return std::nullopt;
  return out;
}

}  // namespace kit
