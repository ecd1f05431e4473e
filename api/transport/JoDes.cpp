#include "api/transport/JoDes.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "kit/core/TextEncoding.h"
#include "kit/crypto/Base64.h"
#include "kit/crypto/Des.h"

namespace {

constexpr int kDecrypt = 1;

// The text as the platform's string classes hold a C string: up to its first zero byte.
std::string fromCString(std::optional<std::string> text) {
  if (!text) return std::string();
  text->resize(std::strlen(text->c_str()));
  return std::move(*text);
}

// The first 8 bytes of the key are both the key and the initialisation vector (a shorter key
// is filled with zero bytes).
std::string_view keyBytesOf(const char* key) {
  return std::string_view(key, ::strnlen(key, 8));
}

// Jop's decryption, in the memory of `text` (the Base64 cipher text, up to its first zero
// byte): the plain text, or nullopt when it is not UTF-8.
std::optional<std::string> decryptInPlace(std::string text, const char* key) {
  text.resize(std::strlen(text.c_str()));
  // A text that is not strict Base64 gives no input bytes, and so an empty result. The
  // cipher's own failures (a wrong key shows as bad padding, a cut text as a partial block)
  // write no bytes; their status is not reported, so they end as the empty text too.
  if (!kit::crypto::base64DecodeInPlace(text) ||
      !kit::crypto::desCbcDecryptInPlace(text, keyBytesOf(key)))
    return std::string();
  if (!kit::isValidUtf8(text)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> Jop(const char* text, int operation, const char* key) {
  if (text == nullptr || key == nullptr) return std::nullopt;
  if (operation == kDecrypt) return decryptInPlace(text, key);
  std::string written =
      kit::crypto::desCbcEncrypt(text, keyBytesOf(key)).value_or(std::string());
  return kit::crypto::base64Encode(written);
}

std::string JoDes::encode(const std::string& text, const std::string& key) {
  return fromCString(Jop(text.c_str(), 0, key.c_str()));
}

std::string JoDes::decode(const std::string& text, const std::string& key) {
  return fromCString(Jop(text.c_str(), kDecrypt, key.c_str()));
}

std::string JoDes::decode(std::string&& text, const std::string& key) {
  return fromCString(decryptInPlace(std::move(text), key.c_str()));
}

std::string JoDes::encryptWithContent(const std::string& text, unsigned type,
                                      const std::string& key) {
  return fromCString(Jop(text.c_str(), static_cast<int>(type), key.c_str()));
}

std::string JoDes::encodeBase64WithString(const std::string& text) {
  return kit::crypto::base64Encode(text);
}

std::string JoDes::encodeBase64WithData(const Data& data) {
  return kit::crypto::base64Encode(
      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::optional<JoDes::Data> JoDes::decodeBase64WithString(const std::string& text) {
  std::optional<std::string> bytes = kit::crypto::base64Decode(text);
  if (!bytes) return std::nullopt;
  return Data(bytes->begin(), bytes->end());
}
