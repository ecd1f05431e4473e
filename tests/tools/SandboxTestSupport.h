#pragma once

#include "kit/testing/TempDir.h"

// Helpers shared by the sandbox tests: a temporary folder, the wire form of the protocol as the
// app writes it, and a plain HTTP client against the sandbox.

#include <arpa/inet.h>
#include <errno.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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

// A client of the sandbox on `port` that waits at most `timeoutSeconds` for the server, reading
// and writing.
inline httplib::Client clientFor(int port, double timeoutSeconds = 10) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5);
  const auto timeout = std::chrono::microseconds(int64_t(timeoutSeconds * 1e6));
  client.set_read_timeout(timeout);
  client.set_write_timeout(timeout);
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

// A plain TCP connection to the sandbox, for clients that httplib's client will not imitate:
// one that sends part of a request and then nothing, or stops early.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool send(const std::string& bytes) {
    return fd_ >= 0 &&
           ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  void finishSending() { ::shutdown(fd_, SHUT_WR); }
  // Whether the server has neither answered nor closed the connection by now; looks without
  // waiting.
  bool waiting() const {
    if (fd_ < 0) return false;
    char byte;
    ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }

  // Whether the server has sent something or closed the connection within `timeout` (a bound
  // against a hang, not a measure); reads nothing.
  bool answered(std::chrono::milliseconds timeout) const {
    pollfd entry{fd_, POLLIN, 0};
    return fd_ >= 0 && ::poll(&entry, 1, int(timeout.count())) > 0;
  }

  // Everything the server sends until it closes the connection; nullopt when it is still open
  // after `timeout`.
  std::optional<std::string> receiveAll(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string text;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd entry{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&entry, 1, int(left.count())) <= 0) return std::nullopt;
      char buffer[4096];
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return text;
      text.append(buffer, size_t(n));
    }
  }

 private:
  int fd_ = -1;
};

// The head of a form POST to the sandbox on `port` that announces `length` body bytes.
inline std::string formPostHead(int port, const std::string& path, size_t length) {
  return "POST /" + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(length) + "\r\n\r\n";
}

}  // namespace sandbox_test
