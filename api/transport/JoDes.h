#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The payload cipher of the API protocol: DES-CBC with PKCS#7 padding, the 8-byte key doubling
// as the initialisation vector, cipher text carried as one-line standard Base64.
//
// Operation 1 decrypts: `text` is Base64 (a text that is not strict Base64 gives no bytes),
// the result is the plain text, or nullopt when the decrypted bytes are not UTF-8. Any other
// operation encrypts the UTF-8 bytes of `text` and gives the Base64 of the cipher bytes.
// Only the first 8 bytes of the key are used. A null text or key gives nullopt. The cipher's
// own failures (a wrong key, damaged cipher text) give the empty text, not nullopt.
std::optional<std::string> Jop(const char* text, int operation, const char* key);

class JoDes {
 public:
  using Data = std::vector<uint8_t>;

  JoDes() = delete;

  // Jop with operation 0 / 1; the empty text when Jop gives nothing.
  static std::string encode(const std::string& text, const std::string& key);
  static std::string decode(const std::string& text, const std::string& key);
  // The same, decrypting in the text's own memory (a long reply is not held twice).
  static std::string decode(std::string&& text, const std::string& key);
  // Jop with the given operation (0 encrypt, 1 decrypt); the empty text when it gives nothing.
  static std::string encryptWithContent(const std::string& text, unsigned type,
                                        const std::string& key);

  // Base64 of the text's UTF-8 bytes / of the bytes, on one line.
  static std::string encodeBase64WithString(const std::string& text);
  static std::string encodeBase64WithData(const Data& data);
  // The bytes, or nullopt when the text is not strict Base64 (a line break, a space, a
  // character outside the alphabet, missing padding).
  static std::optional<Data> decodeBase64WithString(const std::string& text);
};
