#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit::crypto {

// Standard Base64 (A-Z a-z 0-9 + /, "=" padding) on one line, no line breaks.
std::string base64Encode(std::string_view bytes);

// Strict decoding: the length is a multiple of 4, every character is of the alphabet, "=" appears
// only as one or two final padding characters. Anything else (a line break, a space, a URL-safe
// character, a missing pad) gives nullopt. The empty text decodes to no bytes.
std::optional<std::string> base64Decode(std::string_view text);
// The same, in the text's own memory (a long reply is not held twice): `text` becomes the
// bytes, or the empty text (false) when it is not strict Base64.
bool base64DecodeInPlace(std::string& text);

}  // namespace kit::crypto
