#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kit {

// The error value handed to completions and out-parameters: a domain naming the layer that
// failed, a code within it, a text for logs and (where a screen shows it) for people — the
// platform's localised description, empty when the error has none — and named texts that the
// layer attaches for its callers (the platform's user-info dictionary).
struct Error {
  std::string domain;
  int64_t code = 0;
  std::string message;
  std::map<std::string, std::string> userInfo;

  // The text under `key`, or nullopt.
  std::optional<std::string> info(const std::string& key) const {
    auto it = userInfo.find(key);
    if (it == userInfo.end()) return std::nullopt;
    return it->second;
  }

  bool operator==(const Error&) const = default;
};

}  // namespace kit
