#pragma once

// The property-list reader that kit's own binary reader is checked against: the bytes through
// libplist (with the checks that keep it from ending the process or recursing without end) and
// its tree converted to a value. Include from tests only.

#include <optional>
#include <string_view>

#include "kit/core/Value.h"

namespace kit::detail {

std::optional<Value> readPlistDataWithLibrary(std::string_view bytes);

}  // namespace kit::detail
