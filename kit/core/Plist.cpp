#include "kit/core/Plist.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "kit/core/FileManager.h"

namespace kit {

namespace {

// Property-list dates count from 2001-01-01 UTC.
constexpr double kAppleEpochOffset = 978307200.0;

struct PlistFree {
  void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using Node = std::unique_ptr<void, PlistFree>;

plist_t toNode(const Value& v) {
  switch (v.type()) {
    case Value::Type::Null:
      return nullptr;
    case Value::Type::Bool:
      return plist_new_bool(v.asBool() ? 1 : 0);
    // The library keeps integers as 64-bit patterns and writes them back signed.
    case Value::Type::Integer:
      return plist_new_uint(static_cast<uint64_t>(v.asInt()));
    case Value::Type::Real:
      return plist_new_real(v.asDouble());
    case Value::Type::String: {
      std::string s = v.asString();
      return plist_new_string(s.c_str());
    }
    case Value::Type::Data: {
      const auto& bytes = v.asData();
      return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case Value::Type::Date: {
      double t = v.asDate() - kAppleEpochOffset;
      if (!std::isfinite(t)) t = 0;
      t = std::clamp(t, static_cast<double>(std::numeric_limits<int32_t>::min()),
                     static_cast<double>(std::numeric_limits<int32_t>::max()));
      double whole = std::floor(t);
      auto usec = static_cast<int32_t>(std::llround((t - whole) * 1e6));
      auto sec = static_cast<int64_t>(whole);
      if (usec >= 1000000) {
        usec -= 1000000;
        ++sec;
      }
      sec = std::min<int64_t>(sec, std::numeric_limits<int32_t>::max());
      return plist_new_date(static_cast<int32_t>(sec), usec);
    }
    case Value::Type::Array: {
      plist_t node = plist_new_array();
      for (const auto& item : v.asArray())
        if (plist_t child = toNode(item)) plist_array_append_item(node, child);
      return node;
    }
    case Value::Type::Dictionary: {
      plist_t node = plist_new_dict();
      for (const auto& [key, item] : v.asDictionary())
        if (plist_t child = toNode(item)) plist_dict_set_item(node, key.c_str(), child);
      return node;
    }
  }
  return nullptr;
}

Value fromNode(plist_t node) {
  if (!node) return {};
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: {
      uint64_t u = 0;
      plist_get_uint_val(node, &u);
      return Value(static_cast<int64_t>(u));
    }
    case PLIST_UID: {
      uint64_t u = 0;
      plist_get_uid_val(node, &u);
      return Value(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value(d);
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* s = plist_get_string_ptr(node, &length);
      return Value(std::string(s ? s : "", s ? length : 0));
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* p = plist_get_data_ptr(node, &length);
      return Value::data(std::string_view(p ? p : "", p ? length : 0));
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // The library splits the time toward zero and gives the fraction without its sign.
      double t = sec < 0 ? sec - std::abs(usec) / 1e6 : sec + std::abs(usec) / 1e6;
      return Value::date(kAppleEpochOffset + t);
    }
    case PLIST_ARRAY: {
      Value::Array items;
      uint32_t n = plist_array_get_size(node);
      items.reserve(n);
      for (uint32_t i = 0; i < n; ++i) items.push_back(fromNode(plist_array_get_item(node, i)));
      return Value(std::move(items));
    }
    case PLIST_DICT: {
      Value::Dictionary members;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      if (!it) return Value(std::move(members));
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
        if (!item) {
          std::free(key);
          break;
        }
        if (key) members[key] = fromNode(item);
        std::free(key);
      }
      std::free(it);
      return Value(std::move(members));
    }
    default:
      return {};
  }
}

}  // namespace

std::optional<Value> readPlistData(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return std::nullopt;
  Node owner(root);
  return fromNode(root);
}

std::optional<Value> readPlistData(const std::vector<uint8_t>& bytes) {
  return readPlistData(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<Value> readPlist(const std::string& path) {
  auto bytes = FileManager::readFile(path);
  if (!bytes) return std::nullopt;
  return readPlistData(*bytes);
}

std::string plistData(const Value& value, PlistFormat format) {
  Node root(toNode(value));
  if (!root) return {};
  char* out = nullptr;
  uint32_t length = 0;
  if (format == PlistFormat::Xml) {
    plist_to_xml(root.get(), &out, &length);
    std::string result(out ? out : "", out ? length : 0);
    plist_to_xml_free(out);
    return result;
  }
  plist_to_bin(root.get(), &out, &length);
  std::string result(out ? out : "", out ? length : 0);
  plist_to_bin_free(out);
  return result;
}

std::string toXmlPlist(const Value& value) {
  return plistData(value, PlistFormat::Xml);
}

bool writePlist(const Value& value, const std::string& path, PlistFormat format, unsigned mode) {
  std::string bytes = plistData(value, format);
  if (bytes.empty()) return false;
  return FileManager::writeFileAtomically(path, bytes, mode);
}

}  // namespace kit
