/*
 * Appends non-empty values to a JSON array and tests texts against mobile-number patterns.
 */
#include "util/NSMutableArray+addObjectWithNullValidate.h"

#include <nlohmann/json.hpp>

#include "kit/core/Text.h"

namespace NSMutableArray_addObjectWithNullValidate {

bool addObjectWithNullValidate(nlohmann::json& array, const nlohmann::json& object) {
  if (object.is_null()) return false;
  if (object.is_string() && object.get_ref<const std::string&>().empty()) return false;
  // This follows both rejections, so a refused object leaves a non-array untouched; an accepted
  // one discards whatever `array` held before.
  if (!array.is_array()) array = nlohmann::json::array();
  array.push_back(object);
  return true;
}

bool validatePhone(const std::string& text) {
  // Compiled once, on the first call. Each pattern is anchored at both ends and describes 11
  // digits starting with 1; one match is enough.
  static const kit::Regex patterns[] = {
      kit::Regex("^1(3[0-9]|5[0-35-9]|8[025-9])\\d{8}$"),
      kit::Regex("^1(34[0-8]|(3[5-9]|5[017-9]|8[278])\\d)\\d{7}$"),
      kit::Regex("^1((33|53|8[09])[0-9]|349)\\d{7}$"),
      kit::Regex("^1(3[0-2]|5[256]|8[56])\\d{8}$"),
  };
  for (const kit::Regex& pattern : patterns)
    if (pattern.matches(text)) return true;
  return false;
}

}  // namespace NSMutableArray_addObjectWithNullValidate
