#pragma once

#include "kit/testing/TempDir.h"

// Helpers shared by the sandbox tests: a temporary folder, the wire form of the protocol as the
// app writes it, and a plain HTTP client against the sandbox.

#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "kit/core/Json.h"
#include "kit/crypto/Base64.h"
#include "kit/crypto/Des.h"

namespace sandbox_test {

inline constexpr const char* kKey = "k3yTest!";

// A folder under the system's temporary folder, removed with the object.
using TempDir = kit::testing::TempDir;

inline std::string percentEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The "content" field of a request: Base64 of the DES cipher text of the compact JSON.
inline std::string contentField(const nlohmann::json& params, const std::string& key = kKey) {
  return kit::crypto::base64Encode(*kit::crypto::desCbcEncrypt(kit::dumpJson(params), key));
}

// The envelope inside an encrypted reply body; nullopt when it does not decrypt to JSON.
inline std::optional<nlohmann::json> decryptReply(const std::string& body,
                                                  const std::string& key = kKey) {
  auto cipher = kit::crypto::base64Decode(body);
  if (!cipher) return std::nullopt;
  auto plain = kit::crypto::desCbcDecrypt(*cipher, key);
  if (!plain) return std::nullopt;
  return kit::parseJson(*plain);
}

// The two headers the app sends with every API request.
inline httplib::Headers appHeaders() {
  return {{"User-Agent", "RozeroZA IOS V2.3.0(iOS; iOS 10.3; iPhone; iPhone6 Build/14E277;ABC)"},
          {"RozeroZA", "2"}};
}

inline httplib::Client clientFor(int port, double readTimeoutSeconds = 10) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5);
  client.set_read_timeout(std::chrono::microseconds(int64_t(readTimeoutSeconds * 1e6)));
  return client;
}

// POST of the encrypted parameters as an HTML form, the way the app sends most requests.
inline httplib::Result postParams(httplib::Client& client, const std::string& path,
                                  const nlohmann::json& params) {
  return client.Post(("/" + path).c_str(), appHeaders(),
                     "content=" + percentEncode(contentField(params)),
                     "application/x-www-form-urlencoded");
}

// GET with the encrypted parameters in the query string.
inline httplib::Result getParams(httplib::Client& client, const std::string& path,
                                 const nlohmann::json& params) {
  return client.Get(("/" + path + "?content=" + percentEncode(contentField(params))).c_str(),
                    appHeaders());
}

}  // namespace sandbox_test
