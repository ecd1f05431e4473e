#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Decoding bytes that arrive in a legacy encoding (the platform's initWithBytes:encoding:).
// Each answers nullopt when the bytes are not well formed in that encoding: nothing is
// replaced or guessed.

// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool isValidUtf8(std::string_view bytes);
// The length (1 to 4) of the well-formed UTF-8 sequence that starts at bytes[at], by the same
// rules, or 0 when none starts there (or `at` is past the end). `codePoint`, when given, gets
// the character it encodes.
size_t utf8SequenceAt(std::string_view bytes, size_t at, char32_t* codePoint = nullptr);
// The text of GB 18030 bytes, as UTF-8.
std::optional<std::string> utf8FromGB18030(std::string_view bytes);
// UTF-8 bytes as they are when well formed, else their GB 18030 reading, else nullopt: how a
// Chinese desktop program's texts are read.
std::optional<std::string> decodeUtf8OrGB18030(std::string_view bytes);

}  // namespace kit
