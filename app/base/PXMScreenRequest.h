#pragma once

#include <optional>
#include <string>

#include "app/base/PXMScreenRegistry.h"

// A screen asked for by name with its arguments, as the command line writes it:
// NAME[?key=value&key=value...]. Keys and values are URL-decoded (%XX, and + for a space). A
// value is a bool when it is "true" or "false", an integer when it is one (an optional minus and
// digits, without leading zeros), a real number when it is a decimal with a point ("1.5"), and
// text otherwise ("007", "0_0", "abc"); "key" without "=" is the bool true. A later key
// replaces an earlier one.
struct PXMScreenRequest {
  std::string name;
  PXMScreenArgs args;

  // The request, or nothing with `error` saying what is wrong (no name, a bad %-escape).
  static std::optional<PXMScreenRequest> parse(const std::string& text, std::string& error);
};
