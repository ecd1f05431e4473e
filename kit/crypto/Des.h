#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit::crypto {

// Single DES in CBC mode with PKCS#7 padding, as the API protocol needs it (DES is broken as a
// cipher; it is here because the server speaks it). `key` supplies the first 8 bytes as the key
// and, unless `iv` is given, as the initialisation vector too; a key shorter than 8 bytes is
// padded with zero bytes. Runs through OpenSSL 3, whose "legacy" provider holds DES; the
// providers are loaded once, into a library context of our own. Thread-safe.
//
// Encryption of n bytes gives 8 * (n / 8 + 1) bytes; nullopt only when the cipher is unavailable.
std::optional<std::string> desCbcEncrypt(std::string_view plain, std::string_view key,
                                         std::optional<std::string_view> iv = std::nullopt);
// nullopt when the input is not a whole number of blocks, the padding is wrong (a wrong key,
// damaged text) or the cipher is unavailable.
std::optional<std::string> desCbcDecrypt(std::string_view cipher, std::string_view key,
                                         std::optional<std::string_view> iv = std::nullopt);
// The same, in the cipher text's own memory (a long reply is not held twice): `data` becomes
// the plain bytes, or the empty text (false) on any of those failures.
bool desCbcDecryptInPlace(std::string& data, std::string_view key,
                          std::optional<std::string_view> iv = std::nullopt);

// Whether DES could be loaded (the legacy provider is present).
bool desAvailable();

}  // namespace kit::crypto
