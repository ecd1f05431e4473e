#pragma once

#include <optional>
#include <string>

#include "kit/core/Error.h"

// The text a screen shows for an API error:
// - no error: nullopt;
// - a code from 3 to 40: the status table's text ("errorUserInfoDesKey");
// - any other code of 0 or more: "网络错误";
// - a negative code: the client's own text ("errorUserDefineKey": "返回数据为空",
//   "解密后解析JSON失败"); a transfer that failed carries none and gets "网络错误", so that a
//   failure is never reported without a text.
std::optional<std::string> PXMErrorMessageForError(const std::optional<kit::Error>& error);

inline constexpr const char* kPXMNetworkErrorText = "网络错误";
