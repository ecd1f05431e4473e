#include "kit/core/Json.h"

#include <cmath>
#include <limits>

#include "kit/core/Nesting.h"
#include "kit/core/Text.h"

namespace kit {

namespace {

// Whether the brackets of the JSON text nest deeper than `limit`, counted outside strings. It
// runs before the parser, so that nothing (the parser's value, its copies, its destruction) is
// ever built from too deep a text; on a valid text it counts exactly what the parser would see.
bool nestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;  // the escaped character cannot end the string
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

bool fitsDepth(const json& value, int depth) {
  if (!value.is_array() && !value.is_object()) return true;
  if (depth >= kMaxNestingDepth) return false;
  for (const auto& item : value)
    if (!fitsDepth(item, depth + 1)) return false;
  return true;
}

}  // namespace

bool withinNestingLimit(const json& value) {
  return fitsDepth(value, 0);
}

std::optional<json> parseJson(std::string_view text) {
  if (nestsDeeperThan(text, kMaxNestingDepth)) return std::nullopt;
  json value = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string dumpJson(const json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}

const json* jsonMember(const json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

namespace {
int64_t truncate(double d, int64_t fallback) {
  if (std::isnan(d)) return fallback;
  if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}
}  // namespace

std::string jsonString(const json& obj, std::string_view key, std::string_view fallback) {
  const json* v = jsonMember(obj, key);
  if (!v) return std::string(fallback);
  switch (v->type()) {
    case json::value_t::string:
      return v->get_ref<const std::string&>();
    case json::value_t::number_integer:
      return std::to_string(v->get<int64_t>());
    case json::value_t::number_unsigned:
      return std::to_string(v->get<uint64_t>());
    case json::value_t::number_float:
      return numberString(v->get<double>());
    case json::value_t::boolean:
      return v->get<bool>() ? "1" : "0";
    default:
      return std::string(fallback);
  }
}

int64_t jsonInt(const json& obj, std::string_view key, int64_t fallback) {
  const json* v = jsonMember(obj, key);
  if (!v) return fallback;
  switch (v->type()) {
    case json::value_t::number_integer:
      return v->get<int64_t>();
    case json::value_t::number_unsigned: {
      auto u = v->get<uint64_t>();
      return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                 ? std::numeric_limits<int64_t>::max()
                 : static_cast<int64_t>(u);
    }
    case json::value_t::number_float:
      return truncate(v->get<double>(), fallback);
    case json::value_t::boolean:
      return v->get<bool>() ? 1 : 0;
    case json::value_t::string:
      return integerValue(v->get_ref<const std::string&>());
    default:
      return fallback;
  }
}

double jsonDouble(const json& obj, std::string_view key, double fallback) {
  const json* v = jsonMember(obj, key);
  if (!v) return fallback;
  switch (v->type()) {
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return v->get<double>();
    case json::value_t::boolean:
      return v->get<bool>() ? 1 : 0;
    case json::value_t::string:
      return doubleValue(v->get_ref<const std::string&>());
    default:
      return fallback;
  }
}

bool jsonBool(const json& obj, std::string_view key, bool fallback) {
  const json* v = jsonMember(obj, key);
  if (!v) return fallback;
  switch (v->type()) {
    case json::value_t::boolean:
      return v->get<bool>();
    case json::value_t::number_integer:
      return v->get<int64_t>() != 0;
    case json::value_t::number_unsigned:
      return v->get<uint64_t>() != 0;
    case json::value_t::number_float:
      return v->get<double>() != 0;
    case json::value_t::string: {
      std::string t = toLower(trimWhitespace(v->get_ref<const std::string&>()));
      if (t == "true" || t == "yes") return true;
      if (t == "false" || t == "no" || t.empty()) return false;
      return integerValue(t) != 0;
    }
    default:
      return fallback;
  }
}

json jsonArray(const json& obj, std::string_view key) {
  const json* v = jsonMember(obj, key);
  return v && v->is_array() ? *v : json::array();
}

json jsonObject(const json& obj, std::string_view key) {
  const json* v = jsonMember(obj, key);
  return v && v->is_object() ? *v : json::object();
}

}  // namespace kit
