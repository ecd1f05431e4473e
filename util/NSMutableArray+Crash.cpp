/*
 * Stores into a JSON array without ever leaving gaps.
 */
#include "util/NSMutableArray+Crash.h"

#include <nlohmann/json.hpp>

namespace NSMutableArray_Crash {

void setObject(nlohmann::json& array, const nlohmann::json& object, size_t index) {
  // With 2 elements, index 2 appends and index 3 is dropped; operator[] would pad the array with
  // nulls.
  if (!array.is_array() || object.is_null() || index > array.size()) return;
  if (index == array.size())
    array.push_back(object);
  else
    array[index] = object;
}

}  // namespace NSMutableArray_Crash
