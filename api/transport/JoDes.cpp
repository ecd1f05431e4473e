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

}  // namespace

std::optional<std::string> Jop(const char* text, int operation, const char* key) {
  if (text == nullptr || key == nullptr) return std::nullopt;

  std::string input;
  if (operation == kDecrypt) {
    // A text that is not strict Base64 gives no input bytes, and so an empty result.
    input = kit::crypto::base64Decode(text).value_or(std::string());
  } else {
    input = text;
  }

  // The first 8 bytes of the key are both the key and the initialisation vector (a shorter key
  // is filled with zero bytes).
  std::string_view keyBytes(key, ::strnlen(key, 8));

  // The cipher's own failures (a wrong key shows as bad padding, a cut text as a partial
  // block) write no bytes; their status is not reported, so they end as the empty text.
  std::optional<std::string> output = operation == kDecrypt
                                          ? kit::crypto::desCbcDecrypt(input, keyBytes)
                                          : kit::crypto::desCbcEncrypt(input, keyBytes);
  std::string written = std::move(output).value_or(std::string());

  if (operation == kDecrypt) {
    if (!kit::isValidUtf8(written)) return std::nullopt;
    return written;
  }
  return kit::crypto::base64Encode(written);
}

std::string JoDes::encode(const std::string& text, const std::string& key) {
  return fromCString(Jop(text.c_str(), 0, key.c_str()));
}

std::string JoDes::decode(const std::string& text, const std::string& key) {
  return fromCString(Jop(text.c_str(), kDecrypt, key.c_str()));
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
