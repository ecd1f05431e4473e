#pragma once

// What the developer tools that play videos share: addresses from paths, numbers from
// arguments, and the lens numbers of a headset of the glasses database the app carries.

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kit/services/SQLiteDatabase.h"
#include "topics/GlassDBModel.h"
#include "topics/PXMGlassDBManager.h"

namespace tool_support {

// A path becomes a file URL (percent-escaped); anything with a scheme stays as it is.
inline std::string toURL(const std::string& text) {
  if (text.find("://") != std::string::npos) return text;
  std::string path = text;
  if (path.empty() || path[0] != '/') {
    char* cwd = ::realpath(".", nullptr);
    path = std::string(cwd ? cwd : ".") + "/" + path;
    std::free(cwd);
  }
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::string("/-._~").find(char(c)) != std::string::npos) {
      url += char(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

// A finite number, or a message saying what the argument was.
inline bool number(const std::string& value, double& out, std::string& error) {
  char* end = nullptr;
  out = std::strtod(value.c_str(), &end);
  if (value.empty() || *end || !std::isfinite(out)) {
    error = "not a number: " + value;
    return false;
  }
  return true;
}

// The lens numbers of headset `id`; on failure a message listing the headsets there are.
inline bool glassNumbers(int64_t id, std::vector<double>& numbers, std::string& error) {
  const std::optional<std::string> path = PXMGlassDBManager::defaultDatabasePath();
  auto db = path ? kit::SQLiteDatabase::openReadOnly(*path) : nullptr;
  auto rows = db ? db->query(std::string("SELECT * FROM ") + kGlassInfoTableName + " ORDER BY id")
                 : std::nullopt;
  if (!rows) {
    error = "the glasses database could not be read" + (path ? " (" + *path + ")" : std::string());
    return false;
  }
  std::string known;
  for (const auto& row : *rows) {
    auto glass = GlassDBModel::analysFMReultSet(row);
    if (glass->ID() == id) {
      numbers = glass->glassInfo();
      return true;
    }
    known += "\n  " + std::to_string(glass->ID()) + "  " + glass->glass_name().value_or("");
  }
  error = "no headset " + std::to_string(id) + " in the glasses database; known:" + known;
  return false;
}

}  // namespace tool_support
