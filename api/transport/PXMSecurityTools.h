#pragma once

#include <string>

// The two cipher operations of the API client, with the payload key shared with the server
// (the setting "api.payloadKey"; it is a secret: never log it, nor the plain texts).
class PXMSecurityTools {
 public:
  PXMSecurityTools() = delete;

  // The Base64 cipher text of the plain text; the empty text on failure.
  static std::string encryptWithText(const std::string& text);
  // The plain text of a Base64 cipher text; the empty text on failure (not strict Base64, a
  // wrong key, damaged text, bytes that are not UTF-8).
  static std::string decryptWithText(const std::string& text);
  // The same, decrypting in the text's own memory (a long reply is not held twice).
  static std::string decryptWithText(std::string&& text);
};

// The setting that holds the payload key.
inline constexpr const char* kPXMPayloadKeySetting = "api.payloadKey";
