#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kit::crypto {

// The 16-byte MD5 digest of `bytes`.
std::array<uint8_t, 16> md5(std::string_view bytes);
// Its lowercase hexadecimal text (32 characters), as used for cache keys and file names.
std::string md5Hex(std::string_view bytes);

// Lowercase hexadecimal text of any bytes.
std::string hexLower(std::string_view bytes);

}  // namespace kit::crypto
