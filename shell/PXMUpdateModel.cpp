/*
 * Maps the version-check answer onto the model through one shared mapper, and turns the running
 * version's text into a number that can be compared with the received version_code.
 */
#include "shell/PXMUpdateModel.h"

#include <cctype>
#include <climits>

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMUpdateModel>& PXMUpdateModel::jsonMapper() {
  // Built on the first call and then shared, which is why callers get a reference to it.
  static const auto mapper = kit::JsonMapper<PXMUpdateModel>()
                                 .integer("version_code", &PXMUpdateModel::setVersion_code)
                                 .text("version", &PXMUpdateModel::setVersion)
                                 .text("url", &PXMUpdateModel::setUrl)
                                 .integer("update_type", &PXMUpdateModel::setUpdate_type)
                                 .text("content", &PXMUpdateModel::setContent);
  return mapper;
}

std::shared_ptr<PXMUpdateModel> PXMUpdateModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}

int32_t PXMUpdateModel::versionNumber(const std::string& shortVersion) {
  std::string digits;
  for (char c : shortVersion)
    if (c != '.') digits += c;
  // The platform's intValue: optional spaces and sign, then digits, saturating at the ends.
  size_t i = 0;
  while (i < digits.size() && std::isspace(static_cast<unsigned char>(digits[i]))) ++i;
  bool negative = false;
  if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
  // 64 bits leave room for one step past the limit: the check below runs after each digit, so the
  // largest value reached is 2147483647 * 10 + 9.
  int64_t value = 0;
  for (; i < digits.size() && std::isdigit(static_cast<unsigned char>(digits[i])); ++i) {
    value = value * 10 + (digits[i] - '0');
    if (value > INT32_MAX) return negative ? INT32_MIN : INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -value : value);
}
