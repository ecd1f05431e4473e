#include "kit/crypto/Md5.h"

#include <openssl/evp.h>

#include "kit/crypto/OpenSsl.h"

namespace kit::crypto {

std::array<uint8_t, 16> md5(std::string_view bytes) {
  initOpenSsl();
  std::array<uint8_t, 16> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
  return digest;
}

std::string hexLower(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string md5Hex(std::string_view bytes) {
  auto digest = md5(bytes);
  return hexLower(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace kit::crypto
