#pragma once

#include <cstdint>
#include <string>

namespace kit {

// The error value handed to completions and out-parameters: a domain naming the layer that
// failed, a code within it and a text for logs and (where a screen shows it) for people.
struct Error {
  std::string domain;
  int64_t code = 0;
  std::string message;

  bool operator==(const Error&) const = default;
};

}  // namespace kit
