#include "kit/core/TextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kit {

bool isValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(p, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

size_t utf8SequenceAt(std::string_view bytes, size_t at, char32_t* codePoint) {
  if (at >= bytes.size()) return 0;
  // No sequence is longer than four bytes: the walk never needs more of the text.
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
  const auto length = static_cast<int32_t>(std::min<size_t>(bytes.size() - at, 4));
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(p, i, length, c);
  if (c < 0) return 0;
  if (codePoint) *codePoint = static_cast<char32_t>(c);
  return static_cast<size_t>(i);
}

std::optional<std::string> utf8FromGB18030(std::string_view bytes) {
  if (bytes.empty()) return std::string();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("GB18030", &status),
                                                               ucnv_close);
  if (U_FAILURE(status)) return std::nullopt;
  // Stop at the first byte sequence that GB 18030 does not define instead of substituting.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // GB 18030 needs at most one UTF-16 unit per byte (four bytes give at most a pair).
  std::vector<UChar> units(bytes.size() + 1);
  int32_t length = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()),
                                 bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  int32_t needed = 0;
  UErrorCode sizing = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &needed, units.data(), length, &sizing);
  out.resize(static_cast<size_t>(needed));
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), needed, &needed, units.data(), length, &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
  return out;
}

std::optional<std::string> decodeUtf8OrGB18030(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  return utf8FromGB18030(bytes);
}

}  // namespace kit
