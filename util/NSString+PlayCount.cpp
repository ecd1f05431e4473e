#include "util/NSString+PlayCount.h"

#include <cstdint>
#include <cstdio>

#include "kit/core/Text.h"

namespace NSString_PlayCount {

bool isNumber(const std::string& text) {
  static const kit::Regex digitsOnly("^[0-9]*$");
  return digitsOnly.matches(text);
}

std::string stringWithPlayCount(const std::optional<std::string>& count) {
  if (!count) return "0";
  if (!isNumber(*count)) return *count;
  // integerValue saturates, so a run of digits too long for 64 bits stays a large count.
  int64_t value = kit::integerValue(*count);
  if (value < 10000) return *count;
  char text[64];
  std::snprintf(text, sizeof text, "%.1f万", static_cast<double>(value) / 10000.0);
  return text;
}

}  // namespace NSString_PlayCount
