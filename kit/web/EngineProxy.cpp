#include "kit/web/EngineProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "kit/core/Log.h"
#include "kit/core/LoopbackAddress.h"

namespace kit {

namespace {

// A request's or a response's head may take this much; a longer one ends its connection.
constexpr size_t kMaxHead = 64 * 1024;
// How long a connection of the engine's may wait for its request (one it opened ahead, or kept).
constexpr int kHeadTimeoutMs = 120'000;
constexpr int kConnectTimeoutMs = 30'000;
// What is read at once, and held for a side that does not read.
constexpr size_t kBuffer = 64 * 1024;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

bool startsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

struct Head {
  std::string line;
  std::vector<std::pair<std::string, std::string>> fields;

  const std::string* field(std::string_view name) const {
    for (const auto& [n, v] : fields)
      if (equalsNoCase(n, name)) return &v;
    return nullptr;
  }
};

// A head ("line CRLF (name: value CRLF)* CRLF"), strictly: no bare CR or LF, no folded line, no
// field without a name.
std::optional<Head> parseHead(std::string_view text) {
  Head head;
  size_t pos = 0;
  bool first = true;
  for (;;) {
    const size_t end = text.find("\r\n", pos);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 2;
    if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    if (first) {
      if (line.empty()) return std::nullopt;
      head.line = std::string(line);
      first = false;
      continue;
    }
    if (line.empty()) return head;
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    if (name.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
    head.fields.emplace_back(std::string(name), std::string(trim(line.substr(colon + 1))));
  }
}

// Fields that concern one connection, which the proxy's own replace, and the mark of the
// machine's pages, which is the proxy's alone.
bool isHopField(std::string_view name) {
  return equalsNoCase(name, "Connection") || equalsNoCase(name, "Proxy-Connection") ||
         equalsNoCase(name, "Keep-Alive") || equalsNoCase(name, "Proxy-Authorization") ||
         equalsNoCase(name, "Proxy-Authenticate") || equalsNoCase(name, EngineProxy::kMarkField);
}

// Whether `a` is `b`, in a time that does not tell how much of it matched.
bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

// 128 random bits in hexadecimal, from the kernel's generator.
std::string randomMark() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  if (got < sizeof bytes) {
    std::random_device device;
    for (auto& b : bytes) b = static_cast<unsigned char>(device());
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string joinHead(const std::string& line, const Head& head, const std::string& connection) {
  std::string out = line + "\r\n";
  for (const auto& [name, value] : head.fields) {
    if (isHopField(name)) continue;
    out += name + ": " + value + "\r\n";
  }
  out += "Connection: " + connection + "\r\n\r\n";
  return out;
}

// Adds the mark's field to what a response of the machine's varies by (every field of its own, and
// any "*", stay as they were).
void varyByTheMark(Head& head) {
  for (auto& [name, value] : head.fields) {
    if (!equalsNoCase(name, "Vary")) continue;
    if (trim(value) == "*") return;
    value = trim(value).empty() ? std::string(EngineProxy::kMarkField) : value + ", " + EngineProxy::kMarkField;
    return;
  }
  head.fields.emplace_back("Vary", EngineProxy::kMarkField);
}

// A host and port as a request names them ("host:port", "[v6]:port"); the host keeps its
// brackets, as kit_host_is_loopback reads it.
struct Target {
  std::string host;
  uint16_t port = 0;
};

std::optional<uint16_t> parsePort(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + unsigned(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return uint16_t(value);
}

std::optional<Target> parseHostPort(std::string_view text, std::optional<uint16_t> defaultPort) {
  Target target;
  std::string_view rest;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    target.host = std::string(text.substr(0, close + 1));
    rest = text.substr(close + 1);
  } else {
    const size_t colon = text.find(':');
    target.host = std::string(text.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
  }
  if (target.host.empty() || target.host == "[]") return std::nullopt;
  if (target.host.find_first_of(" \t/?#@\\") != std::string::npos) return std::nullopt;
  if (rest.empty()) {
    if (!defaultPort) return std::nullopt;
    target.port = *defaultPort;
    return target;
  }
  if (rest.front() != ':') return std::nullopt;
  const auto port = parsePort(rest.substr(1));
  if (!port) return std::nullopt;
  target.port = *port;
  return target;
}

std::string bare(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

void setPort(EngineProxy::Address& a, uint16_t port) {
  if (a.storage.ss_family == AF_INET) reinterpret_cast<sockaddr_in&>(a.storage).sin_port = htons(port);
  if (a.storage.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6&>(a.storage).sin6_port = htons(port);
}

std::vector<EngineProxy::Address> addressesOf(const std::string& host, int flags) {
  std::vector<EngineProxy::Address> out;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return out;
  for (const addrinfo* i = list; i; i = i->ai_next) {
    if (i->ai_family != AF_INET && i->ai_family != AF_INET6) continue;
    if (i->ai_addrlen > sizeof(sockaddr_storage)) continue;
    EngineProxy::Address a;
    std::memcpy(&a.storage, i->ai_addr, i->ai_addrlen);
    a.length = i->ai_addrlen;
    out.push_back(a);
  }
  ::freeaddrinfo(list);
  return out;
}

// The loopback addresses a loopback spelling connects to: the address itself, or for a name
// (localhost, its subdomains) 127.0.0.1 and ::1, never what a resolver says of it.
std::vector<EngineProxy::Address> loopbackAddresses(const std::string& host) {
  auto numeric = addressesOf(bare(host), AI_NUMERICHOST);
  if (!numeric.empty()) return numeric;
  std::vector<EngineProxy::Address> out(2);
  auto& v4 = reinterpret_cast<sockaddr_in&>(out[0].storage);
  v4.sin_family = AF_INET;
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  out[0].length = sizeof(sockaddr_in);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(out[1].storage);
  v6.sin6_family = AF_INET6;
  v6.sin6_addr = in6addr_loopback;
  out[1].length = sizeof(sockaddr_in6);
  return out;
}


}  // namespace

// One connection of the engine's, on a thread of its own.
struct EngineProxyConnection {
  EngineProxy& proxy;
  int wake;  // readable once the proxy stops
  int client;
  int server = -1;
  bool machine = false;  // the request went to the machine

  ~EngineProxyConnection() {
    if (server >= 0) ::close(server);
    ::close(client);
  }

  // Waits for `events` on `fd` (or the proxy's stop) at most `timeoutMs`; whether they came.
  bool waitFor(int fd, short events, int timeoutMs) const {
    pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    for (;;) {
      const int n = ::poll(fds, 2, timeoutMs);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || fds[1].revents) return false;
      return true;
    }
  }

  // The request's head, and what came after it in `rest`.
  std::optional<std::string> readHead(std::string& rest) {
    std::string text;
    char buffer[4096];
    for (;;) {
      if (!waitFor(client, POLLIN, kHeadTimeoutMs)) return std::nullopt;
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return std::nullopt;
      const size_t from = text.size() >= 3 ? text.size() - 3 : 0;
      text.append(buffer, size_t(n));
      const size_t end = text.find("\r\n\r\n", from);
      if (end != std::string::npos) {
        rest = text.substr(end + 4);
        text.resize(end + 4);
        return text;
      }
      if (text.size() > kMaxHead) return std::nullopt;
    }
  }

  bool connectTo(std::vector<EngineProxy::Address> addresses, uint16_t port) {
    for (auto& a : addresses) {
      setPort(a, port);
      const int fd = ::socket(a.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) continue;
      int error = 0;
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) != 0) {
        error = errno;
        if (error == EINPROGRESS && waitFor(fd, POLLOUT, kConnectTimeoutMs)) {
          socklen_t length = sizeof error;
          if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        } else if (error == EINPROGRESS) {
          error = ETIMEDOUT;
        }
      }
      if (error == 0) {
        server = fd;
        return true;
      }
      ::close(fd);
    }
    return false;
  }

  bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        if (!waitFor(fd, POLLOUT, kConnectTimeoutMs)) return false;
        continue;
      }
      if (n <= 0) return false;
      data.remove_prefix(size_t(n));
    }
    return true;
  }

  // Whether a request's head says it comes from what may reach the machine: an Origin of the
  // machine, or no Origin and this launch's mark.
  bool fromTheMachine(const Head& head) const {
    if (const std::string* origin = head.field("Origin")) return kit_uri_is_loopback(origin->c_str());
    for (const auto& [name, value] : head.fields)
      if (equalsNoCase(name, EngineProxy::kMarkField) && sameSecret(value, proxy.mark_)) return true;
    return false;
  }

  // The addresses a request for `target` may go to; empty when it goes nowhere. `head` is the
  // request's (null for a tunnel).
  std::vector<EngineProxy::Address> judge(const Target& target, const Head* head) {
    if (kit_host_is_loopback(target.host.data(), target.host.size())) {
      if (!head || !fromTheMachine(*head)) return {};
      machine = true;
      return loopbackAddresses(target.host);
    }
    auto addresses = proxy.resolve(bare(target.host));
    for (const auto& a : addresses)
      if (kit_socket_address_is_machines(reinterpret_cast<const sockaddr*>(&a.storage))) return {};
    return addresses;
  }

  void run() {
    std::string rest;
    const auto text = readHead(rest);
    if (!text) return;
    const auto head = parseHead(*text);
    if (!head) return refuse();
    // METHOD SP TARGET SP VERSION
    const size_t space1 = head->line.find(' ');
    const size_t space2 = head->line.find(' ', space1 == std::string::npos ? 0 : space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos) return refuse();
    const std::string method = head->line.substr(0, space1);
    const std::string target = head->line.substr(space1 + 1, space2 - space1 - 1);
    const std::string version = head->line.substr(space2 + 1);
    if (method.empty() || target.empty() || !startsNoCase(version, "HTTP/1.")) return refuse();

    if (method == "CONNECT") {
      const auto where = parseHostPort(target, std::nullopt);
      if (!where) return refuse();
      auto addresses = judge(*where, nullptr);
      if (addresses.empty()) return refuse();
      if (!connectTo(std::move(addresses), where->port)) return;
      proxy.forwarded_++;
      if (!sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n")) return;
      return relay(rest, false);
    }

    // An absolute address of plain HTTP ("http://host[:port]/path"; a WebSocket's as ws://).
    std::string_view address = target;
    size_t schemeLength = 0;
    if (startsNoCase(address, "http://")) schemeLength = 7;
    else if (startsNoCase(address, "ws://")) schemeLength = 5;
    else return refuse();
    const std::string_view afterScheme = address.substr(schemeLength);
    const size_t pathStart = afterScheme.find_first_of("/?");
    std::string_view authority = afterScheme.substr(0, pathStart);
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    const auto where = parseHostPort(authority, uint16_t(80));
    if (!where) return refuse();
    std::string path = pathStart == std::string_view::npos ? "/" : std::string(afterScheme.substr(pathStart));
    if (path.front() == '?') path.insert(0, "/");
    auto addresses = judge(*where, &*head);
    if (addresses.empty()) return refuse();
    if (!connectTo(std::move(addresses), where->port)) return;
    proxy.forwarded_++;
    Head out = *head;
    if (!out.field("Host")) out.fields.emplace_back("Host", std::string(authority));
    const bool upgrade = out.field("Upgrade") != nullptr;
    const std::string sent = joinHead(method + " " + path + " " + version, out, upgrade ? "Upgrade" : "close");
    if (!sendAll(server, sent)) return;
    relay(rest, true);
  }

  void refuse() {
    proxy.refused_++;
    log(LogLevel::Debug, "WebView: the engine's way out refused a request (an address of this machine, or no proxy's request)");
  }

  // Carries bytes both ways until both sides have ended. With `response`, the server's first
  // final response head is told that the connection closes after it (a 1xx passes as it is; a
  // 101's connection is the WebSocket's from then on).
  void relay(std::string up, bool response) {
    std::string down;
    std::string head;  // the server's response head, while it comes
    bool upEnded = false, downEnded = false, upShut = false, downShut = false;
    char buffer[kBuffer];
    for (;;) {
      if (upEnded && up.empty() && !upShut) {
        ::shutdown(server, SHUT_WR);
        upShut = true;
      }
      if (downEnded && down.empty() && !downShut) {
        ::shutdown(client, SHUT_WR);
        downShut = true;
      }
      if (upShut && downShut) return;
      pollfd fds[3] = {{client, 0, 0}, {server, 0, 0}, {wake, POLLIN, 0}};
      if (!upEnded && up.size() < kBuffer) fds[0].events |= POLLIN;
      if (!down.empty()) fds[0].events |= POLLOUT;
      if (!downEnded && down.size() < kBuffer) fds[1].events |= POLLIN;
      if (!up.empty()) fds[1].events |= POLLOUT;
      const int n = ::poll(fds, 3, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || fds[2].revents) return;
      // Reads.
      if ((fds[0].events & POLLIN) && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        const ssize_t r = ::recv(client, buffer, sizeof buffer, 0);
        if (r > 0) up.append(buffer, size_t(r));
        else if (r == 0) upEnded = true;
        else if (errno != EAGAIN && errno != EINTR) return;
      }
      if ((fds[1].events & POLLIN) && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        const ssize_t r = ::recv(server, buffer, sizeof buffer, 0);
        if (r > 0) {
          if (response) {
            head.append(buffer, size_t(r));
            if (!takeResponseHeads(head, down, response, machine)) return;
          } else {
            down.append(buffer, size_t(r));
          }
        } else if (r == 0) {
          // A head that never ended is no answer.
          if (response && !head.empty()) return;
          downEnded = true;
        } else if (errno != EAGAIN && errno != EINTR) {
          return;
        }
      }
      // Writes.
      if (!down.empty() && (fds[0].revents & POLLOUT)) {
        const ssize_t w = ::send(client, down.data(), down.size(), MSG_NOSIGNAL);
        if (w > 0) down.erase(0, size_t(w));
        else if (w < 0 && errno != EAGAIN && errno != EINTR) return;
      } else if (fds[0].revents & POLLERR) {
        return;
      }
      if (!up.empty() && (fds[1].revents & POLLOUT)) {
        const ssize_t w = ::send(server, up.data(), up.size(), MSG_NOSIGNAL);
        if (w > 0) up.erase(0, size_t(w));
        else if (w < 0 && errno != EAGAIN && errno != EINTR) return;
      } else if (fds[1].revents & POLLERR) {
        return;
      }
    }
  }

  // Moves the complete response heads of `head` to `down`, rewritten; `response` ends once the
  // final one has passed (what follows is passed as it is). False for a head too long or
  // malformed. An answer of the machine's varies by the mark: the engine's HTTP cache then gives
  // what a page of the machine was answered only to a request that bears the mark too, never to
  // a worker of a page from outside (which would learn from it what the machine's pages loaded).
  static bool takeResponseHeads(std::string& head, std::string& down, bool& response, bool machine) {
    while (response) {
      const size_t end = head.find("\r\n\r\n");
      if (end == std::string::npos) return head.size() <= kMaxHead;
      const std::string text = head.substr(0, end + 4);
      head.erase(0, end + 4);
      const auto parsed = parseHead(text);
      if (!parsed || !startsNoCase(parsed->line, "HTTP/1.") || parsed->line.size() < 12) return false;
      const std::string_view status = std::string_view(parsed->line).substr(9, 3);
      const bool informational = status[0] == '1';
      if (informational && status != "101") {
        down += text;
        continue;
      }
      response = false;
      if (status == "101") {
        down += text;
        continue;
      }
      Head out = *parsed;
      if (machine) varyByTheMark(out);
      down += joinHead(out.line, out, "close");
    }
    down += head;
    head.clear();
    return true;
  }
};

EngineProxy::EngineProxy() : mark_(randomMark()) {}

EngineProxy::~EngineProxy() { stop(); }

bool EngineProxy::start() {
  std::lock_guard lock(mutex_);
  if (listener_ >= 0) return true;
  if (stopping_) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return false;
  }
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) {
    ::close(fd);
    return false;
  }
  listener_ = fd;
  port_ = ntohs(address.sin_port);
  ++running_;
  try {
    std::thread([this] { acceptLoop(); }).detach();
  } catch (const std::system_error&) {
    --running_;
    ::close(listener_);
    ::close(wake_);
    listener_ = wake_ = -1;
    return false;
  }
  return true;
}

void EngineProxy::stop() {
  std::unique_lock lock(mutex_);
  if (listener_ < 0 || stopping_) return;
  stopping_ = true;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  ended_.wait(lock, [&] { return running_ == 0; });
  ::close(listener_);
  ::close(wake_);
  listener_ = wake_ = -1;
}

std::string EngineProxy::uri() const {
  std::lock_guard lock(mutex_);
  if (listener_ < 0) return {};
  return "http://127.0.0.1:" + std::to_string(port_);
}

void EngineProxy::setResolver(Resolver resolver) {
  std::lock_guard lock(mutex_);
  resolver_ = std::move(resolver);
}

std::vector<EngineProxy::Address> EngineProxy::resolve(const std::string& host) const {
  Resolver resolver;
  {
    std::lock_guard lock(mutex_);
    resolver = resolver_;
  }
  return resolver ? resolver(host) : systemResolve(host);
}

std::vector<EngineProxy::Address> EngineProxy::systemResolve(const std::string& host) {
  return addressesOf(host, 0);
}

EngineProxy& EngineProxy::shared() {
  static auto* proxy = new EngineProxy;  // lives for the process: the engine may use it to the end
  return *proxy;
}

void EngineProxy::acceptLoop() {
  pthread_setname_np(pthread_self(), "web way out");
  int listener, wake;
  {
    std::lock_guard lock(mutex_);
    listener = listener_;
    wake = wake_;
  }
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || fds[1].revents) break;
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) continue;
    std::unique_lock lock(mutex_);
    if (running_ > kMaxConnections) {
      lock.unlock();
      ::close(client);
      continue;
    }
    ++running_;
    lock.unlock();
    try {
      std::thread([this, client, wake] {
        {
          EngineProxyConnection connection{*this, wake, client};
          connection.run();
        }
        std::lock_guard held(mutex_);
        if (--running_ == 0) ended_.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      ::close(client);
      std::lock_guard held(mutex_);
      --running_;
    }
  }
  std::lock_guard lock(mutex_);
  if (--running_ == 0) ended_.notify_all();
}

}  // namespace kit
