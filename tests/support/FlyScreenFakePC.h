#pragma once

// Fly-screen test helpers for any test executable: messages built byte by byte, and a fake PC
// companion on loopback that sends discovery datagrams, answers list requests as a test
// scripts it (one reply at a time, or by a rule for every request) and serves its files and
// thumbnails over HTTP with kit::net::FileServer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/net/FileServer.h"

namespace fly_test {

using Bytes = std::vector<uint8_t>;

inline void appendLE(Bytes& out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void appendText(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

// "rqvr" read as a little-endian u32.
inline constexpr uint32_t kMagic = 0x72767172;

// A discovery datagram: head, version, the address in its 64-byte field, the two ports.
inline Bytes datagram(const std::string& address, uint32_t httpPort, uint32_t tcpPort,
                      uint8_t version = 1, uint32_t head = 0x01020304) {
  Bytes out;
  appendLE(out, head, 4);
  out.push_back(version);
  Bytes field(64, 0);
  std::copy_n(address.begin(), std::min<size_t>(address.size(), 64), field.begin());
  out.insert(out.end(), field.begin(), field.end());
  appendLE(out, httpPort, 4);
  appendLE(out, tcpPort, 4);
  return out;
}

struct Entry {
  uint8_t alive = 1;
  uint8_t thumb = 1;
  std::string name;
  std::string fileName;
};

// A list reply; every field can be bent to make a malformed one.
struct Reply {
  uint32_t magic = kMagic;
  uint8_t version = 1;
  uint16_t cmd = 256;
  uint32_t timestamp = 0;
  std::vector<Entry> entries;
  std::optional<uint32_t> count;  // the count field, when it should lie
  std::string marker = "rvqr";

  Bytes bytes() const {
    Bytes out;
    appendLE(out, magic, 4);
    out.push_back(version);
    appendLE(out, cmd, 2);
    appendLE(out, timestamp, 4);
    appendLE(out, count.value_or(static_cast<uint32_t>(entries.size())), 4);
    for (const Entry& e : entries) {
      out.push_back(e.alive);
      out.push_back(e.thumb);
      appendLE(out, e.name.size(), 2);
      appendText(out, e.name);
      appendLE(out, e.fileName.size(), 2);
      appendText(out, e.fileName);
    }
    appendText(out, marker);
    return out;
  }
};

// A reply of the header and the end marker only.
inline Bytes headerOnlyReply(uint16_t cmd, uint32_t magic = kMagic, uint8_t version = 1) {
  Bytes out;
  appendLE(out, magic, 4);
  out.push_back(version);
  appendLE(out, cmd, 2);
  appendLE(out, 0, 4);
  appendText(out, "rvqr");
  return out;
}

// Sends one datagram from `fromAddress` (any 127.x.y.z) to the phone's port on 127.0.0.1.
inline bool sendDatagram(const std::string& fromAddress, uint16_t toPort, const Bytes& bytes) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, fromAddress.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(toPort);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
            ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return ok;
}

// A UDP port that nobody held a moment ago.
inline uint16_t freeUdpPort() {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// The PC's list service on 127.0.0.1: accepts connections one after the other, records every
// 11-byte request and sends what the test queued for it (or closes the connection); with a
// rule set and nothing queued, the rule answers. Its HTTP side serves a folder: the videos by
// their file names and the thumbnails as "image/<fileName>.jpg".
class FakeFlyPC {
 public:
  struct Request {
    int connection;
    uint16_t type;
    uint32_t timestamp;
    Bytes raw;
  };

  FakeFlyPC() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeFlyPC() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    {
      std::lock_guard lock(mutex_);
      if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    }
    cv_.notify_all();
    thread_.join();
    ::close(listener_);
    http_.stop();
  }

  uint16_t port() const { return port_; }

  // Answers every request that finds nothing queued (the rule runs on the PC's thread).
  using Rule = std::function<Bytes(const Request& request)>;
  void answerWith(Rule rule) {
    {
      std::lock_guard lock(mutex_);
      rule_ = std::move(rule);
    }
    cv_.notify_all();
  }

  // Starts the HTTP side over `folder`; false when it cannot.
  bool serveFiles(const std::string& folder) {
    http_.setDocumentRoot(folder);
    http_.setPort(0);
    return http_.start();
  }
  void stopServingFiles() { http_.stop(); }
  int httpPort() const { return http_.listeningPort(); }

  // The discovery datagram of this PC: address 127.0.0.1, its HTTP and list ports.
  Bytes announcement() const { return datagram("127.0.0.1", uint32_t(httpPort()), port_); }
  // Sends the announcement to the phone's discovery port.
  bool announce(uint16_t phonePort) const {
    return sendDatagram("127.0.0.1", phonePort, announcement());
  }

  // What to do for the next request: send these bytes, or close the connection.
  void reply(const Bytes& bytes) { queue({bytes, false}); }
  void closeConnection() { queue({{}, true}); }
  // Sends bytes at once, outside the request-and-reply rhythm.
  void sendNow(const Bytes& bytes) {
    std::lock_guard lock(mutex_);
    if (client_ >= 0) writeAll(client_, bytes);
  }

  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int connections() const { return connections_.load(); }
  // Nothing from the phone waits to be read: no bytes on the connection, no connection to
  // accept.
  bool quiet() {
    std::lock_guard lock(mutex_);
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 0) > 0) return false;
    int unread = 0;
    return client_ < 0 || (::ioctl(client_, FIONREAD, &unread) == 0 && unread == 0);
  }
  // No queued action waits for a request that is already here.
  bool acted() {
    std::lock_guard lock(mutex_);
    return actions_.empty() || !answering_;
  }
  // Whether the phone closed the current connection.
  bool peerClosed() const { return peerClosed_.load(); }

 private:
  struct Action {
    Bytes bytes;
    bool close;
  };
  void queue(Action action) {
    {
      std::lock_guard lock(mutex_);
      actions_.push_back(std::move(action));
    }
    cv_.notify_all();
  }
  static void writeAll(int fd, const Bytes& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  // Connections are accepted and requests taken off the socket under the lock, once they are
  // there whole, so that quiet() never sees one taken and not yet counted.
  void serve() {
    while (!stopping_) {
      pollfd incoming{listener_, POLLIN, 0};
      if (::poll(&incoming, 1, -1) < 0) return;
      int fd, connection;
      {
        std::lock_guard lock(mutex_);
        fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        connection = ++connections_;
        peerClosed_ = false;
        client_ = fd;
      }
      for (;;) {
        uint8_t request[11];
        if (::recv(fd, request, sizeof request, MSG_PEEK | MSG_WAITALL) < ssize_t(sizeof request)) {
          peerClosed_ = true;
          break;
        }
        Action action;
        {
          std::unique_lock lock(mutex_);
          ::recv(fd, request, sizeof request, 0);
          requests_.push_back(
              Request{connection, static_cast<uint16_t>(request[5] | (request[6] << 8)),
                      static_cast<uint32_t>(request[7] | (request[8] << 8) | (request[9] << 16) |
                                            (static_cast<uint32_t>(request[10]) << 24)),
                      Bytes(request, request + 11)});
          answering_ = true;
          cv_.wait(lock, [&] { return stopping_ || !actions_.empty() || rule_; });
          answering_ = false;
          if (stopping_) break;
          if (!actions_.empty()) {
            action = std::move(actions_.front());
            actions_.pop_front();
          } else {
            action = {rule_(requests_.back()), false};
          }
          // Written (or the link closed) under the lock, so that acted() means the bytes or
          // the end are on their way.
          if (action.close)
            ::shutdown(fd, SHUT_RDWR);
          else
            writeAll(fd, action.bytes);
        }
        if (action.close) break;
      }
      {
        std::lock_guard lock(mutex_);
        client_ = -1;
      }
      ::close(fd);
    }
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Action> actions_;
  Rule rule_;
  std::vector<Request> requests_;
  int client_ = -1;
  bool answering_ = false;  // a request waits for its action
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<bool> peerClosed_{false};
  kit::net::FileServer http_;
};

// What a PC companion holds: a list per type, each with its version stamp. As a rule of a
// FakeFlyPC it answers a request with the list of the asked type, or with a header-only reply
// (which the phone ignores) when the phone already holds that version. Changing a list gives it
// a new stamp. Any thread.
class PCLists {
 public:
  void set(uint16_t type, std::vector<Entry> entries) {
    std::lock_guard lock(mutex_);
    List& list = lists_[type];
    list.timestamp = ++stamps_;
    list.entries = std::move(entries);
  }
  FakeFlyPC::Rule rule() {
    return [this](const FakeFlyPC::Request& request) {
      std::lock_guard lock(mutex_);
      auto found = lists_.find(request.type);
      if (found == lists_.end() || found->second.timestamp == request.timestamp)
        return headerOnlyReply(request.type);
      Reply reply;
      reply.cmd = request.type;
      reply.timestamp = found->second.timestamp;
      reply.entries = found->second.entries;
      return reply.bytes();
    };
  }

 private:
  struct List {
    uint32_t timestamp = 0;
    std::vector<Entry> entries;
  };
  std::mutex mutex_;
  std::map<uint16_t, List> lists_;
  uint32_t stamps_ = 1000;
};

}  // namespace fly_test
