#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "util/NSArray+Crash.h"

// Guarded reads and stores of mutable arrays: a read past the end gives nothing, a store that
// the array cannot take is dropped.
namespace NSMutableArray_Crash {

using NSArray_Crash::objectAtIndex;

// Stores a present `object` at `index`: below the count it replaces that element, at the count
// it appends; anything else (a missing object, an index past the count) stores nothing.
template <class T>
void setObject(std::vector<T>& array, const std::optional<T>& object, size_t index) {
  if (!object || index > array.size()) return;
  if (index == array.size())
    array.push_back(*object);
  else
    array[index] = *object;
}

// The same for a JSON array; a null object counts as missing, and a `array` that is not an
// array takes nothing.
void setObject(nlohmann::json& array, const nlohmann::json& object, size_t index);

}  // namespace NSMutableArray_Crash
