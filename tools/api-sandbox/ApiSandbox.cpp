#include "tools/api-sandbox/ApiSandbox.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "kit/core/Json.h"
#include "kit/core/Settings.h"
#include "kit/crypto/Base64.h"
#include "kit/crypto/Des.h"
#include "kit/net/Authority.h"
#include "tools/api-sandbox/SandboxData.h"
#include "tools/api-sandbox/SandboxLog.h"
#include "tools/api-sandbox/SandboxWrites.h"

namespace sandbox {
namespace {

constexpr const char* kEnvelopeContentType = "text/html; charset=UTF-8";
constexpr const char* kPlainContentType = "application/json; charset=UTF-8";
constexpr const char* kStaticPrefix = "/static/";
// The web host's pages (the fly-screen FAQ at "/statics/html/zurodi_faq.html") come from the
// same folder.
constexpr const char* kWebStaticPrefix = "/statics/";

// Headers that httplib adds to every request for its own handlers; the client never sent them.
bool isPseudoHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding of one form component; "+" is a space. Runs of plain characters are copied
// whole: a form may carry megabytes.
std::string formDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    size_t plain = std::min(text.find_first_of("+%", i), text.size());
    out.append(text, i, plain - i);
    i = plain;
    if (i == text.size()) break;
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Fields of an "application/x-www-form-urlencoded" text (a body or a query string); a name that
// appears twice keeps its first value.
void parseForm(const std::string& text, std::map<std::string, std::string>& fields) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    std::string pair = text.substr(start, end - start);
    if (!pair.empty()) {
      size_t equals = pair.find('=');
      std::string name = formDecode(pair.substr(0, equals));
      std::string value = equals == std::string::npos ? "" : formDecode(pair.substr(equals + 1));
      fields.emplace(std::move(name), std::move(value));
    }
    start = end + 1;
  }
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The path below the static folder of a static request, or nullopt for any other path.
std::optional<std::string> staticRelativePath(const std::string& path) {
  for (const char* prefix : {kStaticPrefix, kWebStaticPrefix})
    if (startsWith(path, prefix)) return path.substr(std::strlen(prefix));
  return std::nullopt;
}

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string contentTypeForFile(const std::string& path) {
  static const std::map<std::string, std::string> types = {
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".mp4", "video/mp4"},
      {".mov", "video/quicktime"},
      {".m3u8", "application/vnd.apple.mpegurl"},
      {".ts", "video/mp2t"},
      {".json", "application/json"},
      {".html", "text/html; charset=UTF-8"},
      {".txt", "text/plain; charset=UTF-8"},
      {".plist", "application/xml"},
  };
  auto it = types.find(lowercase(std::filesystem::path(path).extension().string()));
  return it == types.end() ? "application/octet-stream" : it->second;
}

std::string portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return std::to_string(ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port));
  }
  if (address.ss_family == AF_INET6) {
    return std::to_string(ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port));
  }
  return "";
}

// Calls `visit` with each accepted socket of this process whose own port is `localPort` (the
// server's connections; the listening socket has no peer) and its peer's port. httplib does not
// hand its sockets to handlers, and closing connections without an answer needs them.
template <typename Visit>
void forEachConnection(int localPort, Visit visit) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  const std::string port = std::to_string(localPort);
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    int fd = std::atoi(entry->d_name);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockaddr_storage peer{}, local{};
    socklen_t peerLength = sizeof peer, localLength = sizeof local;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
    if (portOf(local) == port && !visit(fd, portOf(peer))) break;
  }
  closedir(dir);
}

// The accepted socket that carries this request: the one whose peer port is the request's
// remote port and whose own port is the server's.
int connectionSocket(const httplib::Request& req) {
  int found = -1;
  forEachConnection(req.local_port, [&](int fd, const std::string& peerPort) {
    if (peerPort != std::to_string(req.remote_port)) return true;
    found = fd;
    return false;
  });
  return found;
}

// Ends every connection of the server on `port` in both directions, so that a worker blocked
// reading a slow client, or writing to one that does not read, returns at once.
void shutdownConnections(int port) {
  forEachConnection(port, [](int fd, const std::string&) {
    shutdown(fd, SHUT_RDWR);
    return true;
  });
}

// The connections' workers: each connection runs on a worker of its own, started when no idle
// one is left (up to `maxWorkers`; beyond that connections wait their turn), and kept for the
// next connection. A client that sends slowly holds one worker and never delays the others, as
// it would in httplib's fixed pool of a few threads.
class ConnectionPool : public httplib::TaskQueue {
 public:
  explicit ConnectionPool(size_t maxWorkers) : maxWorkers_(maxWorkers) {}
  ~ConnectionPool() override { shutdown(); }

  void enqueue(std::function<void()> job) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idle_ < jobs_.size() && workers_.size() < maxWorkers_) {
      workers_.emplace_back([this] { work(); });
    } else {
      ready_.notify_one();
    }
  }

  // Runs the connections still waiting (httplib's jobs close them once the server stopped) and
  // joins the workers. Called by the accept loop once it has ended, so nothing is enqueued
  // meanwhile.
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (auto& worker : workers_) {
      if (worker.joinable()) worker.join();
    }
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (jobs_.empty()) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const size_t maxWorkers_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

constexpr size_t kMaxWorkers = 64;

// The name under which a request's "Range" header passes httplib's request parser.
constexpr const char* kSetAsideRangeHeader = "X-Sandbox-Set-Aside-Range";
constexpr size_t kMaxHeadBytes = 64 * 1024;

// A connection's socket as httplib's request parser reads it, with one change: every "Range"
// header of the request head is renamed to kSetAsideRangeHeader. Reads are buffered, and waits
// honour the server's read and write timeouts as httplib's own socket stream does.
class RangeSetAsideStream : public httplib::Stream {
 public:
  RangeSetAsideStream(int sock, timeval readTimeout, timeval writeTimeout)
      : sock_(sock), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

  bool is_readable() const override {
    return offset_ < buffer_.size() || waitFor(POLLIN, readTimeout_);
  }
  bool is_writable() const override { return waitFor(POLLOUT, writeTimeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (!headRead_) {
      readHead();
    } else if (offset_ == buffer_.size()) {
      if (!waitFor(POLLIN, readTimeout_)) return -1;
      buffer_.resize(kChunk);
      ssize_t n = receive(buffer_.data(), buffer_.size());
      buffer_.resize(n > 0 ? size_t(n) : 0);
      offset_ = 0;
      if (n <= 0) return n;
    }
    if (offset_ == buffer_.size()) return 0;  // the client ended its side
    size_t count = std::min(size, buffer_.size() - offset_);
    std::memcpy(ptr, buffer_.data() + offset_, count);
    offset_ += count;
    return ssize_t(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    addressOf(false, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    addressOf(true, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  static constexpr size_t kChunk = 16 * 1024;

  bool waitFor(short events, timeval timeout) const {
    pollfd poller{sock_, events, 0};
    int milliseconds = int(timeout.tv_sec * 1000 + timeout.tv_usec / 1000);
    int ready;
    do {
      ready = ::poll(&poller, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
  }

  ssize_t receive(char* into, size_t size) {
    ssize_t n;
    do {
      n = ::recv(sock_, into, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  // Reads until the head is whole (or the client stops, or it grows past kMaxHeadBytes) and
  // renames its Range headers; what arrived of the body stays behind it in the buffer.
  void readHead() {
    headRead_ = true;
    std::string text;
    size_t end = std::string::npos;
    char chunk[kChunk];
    while (text.size() < kMaxHeadBytes && waitFor(POLLIN, readTimeout_)) {
      ssize_t n = receive(chunk, sizeof chunk);
      if (n <= 0) break;
      text.append(chunk, size_t(n));
      end = text.find("\r\n\r\n");
      if (end != std::string::npos) break;
    }
    if (end != std::string::npos) {
      std::string head;
      size_t line = 0;
      while (line < end + 2) {
        size_t next = text.find("\r\n", line) + 2;
        std::string current = text.substr(line, next - line);
        auto colon = current.find(':');
        if (line > 0 && colon != std::string::npos &&
            lowercase(current.substr(0, colon)) == "range")
          current = kSetAsideRangeHeader + current.substr(colon);
        head += current;
        line = next;
      }
      text = head + text.substr(end + 2);
    }
    buffer_.assign(text.begin(), text.end());
    offset_ = 0;
  }

  void addressOf(bool local, std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((local ? ::getsockname(sock_, raw, &length) : ::getpeername(sock_, raw, &length)) != 0)
      return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
      auto& in = reinterpret_cast<const sockaddr_in&>(address);
      inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
      port = ntohs(in.sin_port);
    } else if (address.ss_family == AF_INET6) {
      auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
      inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
      port = ntohs(in6.sin6_port);
    }
    ip = text;
  }

  int sock_;
  timeval readTimeout_, writeTimeout_;
  std::vector<char> buffer_;
  size_t offset_ = 0;
  bool headRead_ = false;
};

// httplib listens with a backlog of 5: a burst of connections beyond it has its handshakes
// dropped and retried a second later. The listening socket is reached through this subclass and
// given the system's largest backlog.
//
// Range headers are ours alone: httplib answers 416 itself, before any handler runs and before
// a body is read, to a Range header it cannot parse ("items=0-10", a reversed range), where HTTP
// asks a server to ignore it, and would slice answers by the ranges it can. Each connection (one
// request, as the server keeps none alive) is read through RangeSetAsideStream, which hides the
// header from the parser, and the request gets it back before any handler sees it: static files
// apply their own range rules, API answers none.
class SandboxServer : public httplib::Server {
 public:
  void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

 private:
  // How long a connection may wait for its request. A web engine opens its connection to a
  // page's server as the load is asked, and sends the request once the navigation has been
  // decided, on a busy machine seconds later: closed meanwhile, the connection fails the page
  // as cut off. stop() ends the wait at once (it shuts every connection).
  static constexpr int kFirstRequestWaitMilliseconds = 30000;

  bool process_and_close_socket(socket_t sock) override {
    bool answered = false;
    pollfd poller{sock, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&poller, 1, kFirstRequestWaitMilliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready > 0 && svr_sock_ != INVALID_SOCKET) {
      RangeSetAsideStream stream(sock, timeval{read_timeout_sec_, read_timeout_usec_},
                                 timeval{write_timeout_sec_, write_timeout_usec_});
      bool closed = false;
      answered = process_request(stream, true, closed, [](httplib::Request& req) {
        for (auto it = req.headers.find(kSetAsideRangeHeader); it != req.headers.end();
             it = req.headers.find(kSetAsideRangeHeader)) {
          std::string value = it->second;
          req.headers.erase(it);
          req.headers.emplace("Range", value);
        }
      });
    }
    lingerAndClose(sock);
    return answered;
  }

  // Closing a socket with unread bytes resets the connection, and a client still sending (a body
  // refused part way, as too large) then loses the answer written to it. The sending side is
  // shut first and what the client still sends is read and dropped until it closes, for a
  // bounded time and amount; stop() ends the wait at once (it shuts every connection).
  static void lingerAndClose(int sock) {
    constexpr int kLingerMilliseconds = 2000;
    constexpr size_t kLingerBytes = 64 * 1024 * 1024;
    ::shutdown(sock, SHUT_WR);
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kLingerMilliseconds);
    std::vector<char> scratch(64 * 1024);
    size_t dropped = 0;
    while (dropped < kLingerBytes) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd poller{sock, POLLIN, 0};
      int ready = ::poll(&poller, 1, int(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      ssize_t n = ::recv(sock, scratch.data(), scratch.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      dropped += size_t(n);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
  }
};

// The answer to a "Range" header for a file of `size` bytes. Like the app's loopback file
// server, a header of another unit or with a malformed range-spec ("bytes=abc-def",
// "bytes=50-10") is ignored and the whole file is served; empty list elements are skipped, as
// HTTP's list syntax allows ("bytes=0-9," is the single range 0-9). Several ranges are not
// served (416).
struct ByteRange {
  uint64_t first = 0, last = 0;
};
enum class RangeRequest { None, Single, Unsatisfiable, Multiple };

std::optional<uint64_t> decimal(const std::string& text) {
  if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), ::isdigit)) {
    return std::nullopt;
  }
  return std::stoull(text);
}

RangeRequest parseRange(const std::string& header, uint64_t size, ByteRange& range) {
  const std::string unit = "bytes=";
  if (!startsWith(lowercase(header), unit)) return RangeRequest::None;
  std::string specs = header.substr(unit.size());
  specs.erase(
      std::remove_if(specs.begin(), specs.end(), [](char c) { return c == ' ' || c == '\t'; }),
      specs.end());
  std::vector<std::string> list;
  for (size_t start = 0; start <= specs.size();) {
    size_t comma = std::min(specs.find(',', start), specs.size());
    if (comma > start) list.push_back(specs.substr(start, comma - start));
    start = comma + 1;
  }
  if (list.empty()) return RangeRequest::None;

  std::vector<std::optional<ByteRange>> ranges;  // nullopt: beyond the file
  for (const std::string& spec : list) {
    size_t dash = spec.find('-');
    if (dash == std::string::npos) return RangeRequest::None;
    std::optional<uint64_t> from = decimal(spec.substr(0, dash));
    std::string toText = spec.substr(dash + 1);
    std::optional<uint64_t> to = decimal(toText);
    if (dash == 0) {  // the last N bytes
      if (!to) return RangeRequest::None;
      if (*to == 0 || size == 0) {
        ranges.push_back(std::nullopt);
      } else {
        ranges.push_back(ByteRange{*to >= size ? 0 : size - *to, size - 1});
      }
      continue;
    }
    if (!from || (!toText.empty() && (!to || *to < *from))) return RangeRequest::None;
    if (*from >= size) {
      ranges.push_back(std::nullopt);
    } else {
      ranges.push_back(ByteRange{*from, to ? std::min<uint64_t>(*to, size - 1) : size - 1});
    }
  }
  if (ranges.size() > 1) return RangeRequest::Multiple;
  if (!ranges[0]) return RangeRequest::Unsatisfiable;
  range = *ranges[0];
  return RangeRequest::Single;
}

// A value as the request log shows it: long values (a large upload's fields) are cut.
constexpr size_t kLoggedValueChars = 200;
std::string cutForLog(const std::string& text) {
  if (text.size() <= kLoggedValueChars) return text;
  size_t cut = kLoggedValueChars;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // UTF-8
  return text.substr(0, cut) + "...(" + std::to_string(text.size()) + " bytes)";
}

// Why `host:port` cannot be bound (httplib reports only that it failed): binds a socket of our
// own the way httplib does and returns the system's reason.
std::string bindProblem(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* result = nullptr;
  if (int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &result)) {
    return gai_strerror(status);
  }
  std::string problem = "the address is not available";
  for (addrinfo* entry = result; entry; entry = entry->ai_next) {
    int fd = socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
    if (fd < 0) continue;
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    int status = bind(fd, entry->ai_addr, entry->ai_addrlen);
    int reason = errno;
    close(fd);
    if (status != 0) {
      problem = std::strerror(reason);
      break;
    }
  }
  freeaddrinfo(result);
  return problem;
}

std::string logHeaders(const std::map<std::string, std::string>& headers) {
  nlohmann::json object = nlohmann::json::object();
  for (auto& [name, value] : headers) object[name] = looksSecret(name) ? "***" : cutForLog(value);
  return kit::dumpJson(object);
}

// What is wrong with the "content" field of a request of an encrypted route.
enum class ContentProblem { None, Missing, NotBase64, Truncated, Undecryptable, NotJson };

// The status_desc of the error envelope that answers the problem, in the server's language.
std::string statusDescOf(ContentProblem problem) {
  switch (problem) {
    case ContentProblem::None:
      break;
    case ContentProblem::Missing:
      return "缺少参数 content";
    case ContentProblem::NotBase64:
      return "参数 content 不是 Base64 文本";
    case ContentProblem::Truncated:
      return "参数 content 的密文不完整";
    case ContentProblem::Undecryptable:
      return "参数 content 无法解密(密钥不符或密文损坏)";
    case ContentProblem::NotJson:
      return "参数 content 解密后不是 JSON";
  }
  return "";
}

// The same for the request log.
std::string logTextOf(ContentProblem problem) {
  switch (problem) {
    case ContentProblem::None:
      break;
    case ContentProblem::Missing:
      return "no content field";
    case ContentProblem::NotBase64:
      return "content is not Base64";
    case ContentProblem::Truncated:
      return "content is not a whole number of cipher blocks";
    case ContentProblem::Undecryptable:
      return "content did not decrypt";
    case ContentProblem::NotJson:
      return "content did not decrypt to JSON";
  }
  return "";
}

// The status of the envelope that answers a request the sandbox cannot take (the one that also
// answers unknown paths).
constexpr int kRefusedStatus = 2;

std::string allowedMethods(bool staticPath) {
  return staticPath ? "GET, HEAD" : "GET, HEAD, POST";
}

}  // namespace

Reply Reply::envelope(int status, nlohmann::json content, std::string desc) {
  Reply reply;
  reply.kind = Kind::Envelope;
  reply.status = status;
  reply.content = std::move(content);
  reply.statusDesc = desc.empty() ? statusText(status) : std::move(desc);
  return reply;
}

Reply Reply::http(int code, std::string body) {
  Reply reply;
  reply.kind = Kind::Http;
  reply.httpStatus = code;
  reply.body = std::move(body);
  return reply;
}

Reply Reply::raw(std::string body) {
  Reply reply;
  reply.kind = Kind::Raw;
  reply.body = std::move(body);
  return reply;
}

Reply Reply::drop() {
  Reply reply;
  reply.kind = Kind::Drop;
  return reply;
}

Reply Reply::after(double seconds) const {
  Reply reply = *this;
  reply.delay = seconds;
  return reply;
}

Reply Reply::heldBack() const {
  Reply reply = *this;
  reply.held = true;
  return reply;
}

std::string encryptEnvelope(const nlohmann::json& envelope, const std::string& key) {
  auto cipher = kit::crypto::desCbcEncrypt(kit::dumpJson(envelope), key);
  return cipher ? kit::crypto::base64Encode(*cipher) : std::string();
}

struct ApiSandbox::Impl {
  Options options;
  std::string key;
  RequestLog log;
  // What the clients wrote while the sandbox runs, shown by the reads that follow.
  std::unique_ptr<UserWrites> writes;

  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  std::string lastError;

  mutable std::mutex mutex;
  // A request was recorded, the server is stopping, or its accept loop has ended.
  mutable std::condition_variable changed;
  bool stopping = false;
  bool listenEnded = false;
  std::map<std::string, std::deque<Reply>> scripts;
  std::map<std::string, Reply> fixedReplies;
  std::set<std::string> released;        // paths whose held replies go at once
  size_t heldNow = 0;                    // requests waiting for their path's release
  std::deque<RecordedRequest> recorded;  // the latest, bounded by count and body bytes
  size_t recordedBodyBytes = 0;
  size_t recordedCount = 0;  // since the start or the last clear, including dropped ones

  std::string baseURL() const {
    std::string host = options.host;
    if (host == "0.0.0.0" || host.empty()) host = "127.0.0.1";
    if (host == "::") host = "::1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(port) + "/";
  }

  RecordedRequest recordOf(const httplib::Request& req) const {
    RecordedRequest record;
    record.method = req.method;
    record.path = relativePath(req.path);
    if (size_t mark = req.target.find('?'); mark != std::string::npos) {
      record.query = req.target.substr(mark + 1);
    }
    for (auto& [name, value] : req.headers) {
      if (!isPseudoHeader(name)) record.headers.emplace(name, value);
    }
    parseForm(record.query, record.fields);
    return record;
  }

  // Fills `params` from the "content" field; what was wrong with it when it could not.
  ContentProblem decryptContent(RecordedRequest& record) const {
    auto it = record.fields.find("content");
    if (it == record.fields.end() || it->second.empty()) return ContentProblem::Missing;
    auto cipher = kit::crypto::base64Decode(it->second);
    if (!cipher) return ContentProblem::NotBase64;
    if (cipher->empty() || cipher->size() % 8 != 0) return ContentProblem::Truncated;
    auto plain = kit::crypto::desCbcDecrypt(*cipher, key);
    if (!plain) return ContentProblem::Undecryptable;
    record.params = kit::parseJson(*plain);
    return record.params ? ContentProblem::None : ContentProblem::NotJson;
  }

  // What a record holds of its request's body: the body, the fields parsed from it, the files.
  static size_t bodyBytesOf(const RecordedRequest& record) {
    size_t bytes = record.rawBody.size();
    for (auto& [name, value] : record.fields) bytes += name.size() + value.size();
    for (const Part& part : record.files) bytes += part.data.size();
    return bytes;
  }

  void remember(RecordedRequest record) {
    {
      std::lock_guard lock(mutex);
      recordedBodyBytes += bodyBytesOf(record);
      recorded.push_back(std::move(record));
      ++recordedCount;
      while (recorded.size() > 1 &&
             (recorded.size() > kKeptRequests || recordedBodyBytes > kKeptBodyBytes)) {
        recordedBodyBytes -= bodyBytesOf(recorded.front());
        recorded.pop_front();
      }
    }
    changed.notify_all();
  }

  std::optional<Reply> scriptedReply(const std::string& path) {
    std::lock_guard lock(mutex);
    if (auto it = scripts.find(path); it != scripts.end() && !it->second.empty()) {
      Reply reply = std::move(it->second.front());
      it->second.pop_front();
      if (it->second.empty()) scripts.erase(it);
      return reply;
    }
    if (auto it = fixedReplies.find(path); it != fixedReplies.end()) return it->second;
    return std::nullopt;
  }

  // Waits until `path` is released; false when the sandbox is stopping meanwhile.
  bool waitForRelease(const std::string& path) {
    std::unique_lock lock(mutex);
    if (released.count(path) || stopping) return !stopping;
    ++heldNow;
    changed.notify_all();
    changed.wait(lock, [&] { return released.count(path) || stopping; });
    --heldNow;
    return !stopping;
  }

  // Waits out a scripted delay; false when the sandbox is stopping meanwhile.
  bool waitOut(double seconds) {
    if (seconds <= 0) return true;
    std::unique_lock lock(mutex);
    return !changed.wait_for(lock, std::chrono::duration<double>(seconds),
                             [this] { return stopping; });
  }

  static void dropConnection(const httplib::Request& req) {
    int fd = connectionSocket(req);
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
  }

  std::string describeRequest(const RecordedRequest& record) const {
    std::string line = record.method + " " + record.path + " headers=" + logHeaders(record.headers);
    bool hadContent = false;
    nlohmann::json fields = nlohmann::json::object();
    for (auto& [name, value] : record.fields) {
      if (name == "content") {
        hadContent = true;
      } else {
        fields[name] = cutForLog(value);
      }
    }
    if (record.params) {
      line += " params=" + cutForLog(kit::dumpJson(maskSecrets(*record.params)));
    } else if (hadContent) {
      line += " params=<content did not decrypt>";
    }
    if (!fields.empty()) line += " fields=" + kit::dumpJson(maskSecrets(fields));
    if (!record.rawBody.empty() && record.fields.empty()) {
      line += " body=" + std::to_string(record.rawBody.size()) + " bytes";
    }
    if (!record.files.empty()) {
      line += " files=[";
      for (size_t i = 0; i < record.files.size(); ++i) {
        const Part& part = record.files[i];
        line += (i ? ", " : "") + part.name + ":" + part.fileName + " (" +
                std::to_string(part.data.size()) + " bytes)";
      }
      line += "]";
    }
    return line;
  }

  // The overlay's data file when it has one for the path, else the data folder's.
  DataAnswer answerOf(const std::string& path, const nlohmann::json& params) const {
    if (!options.overlayDir.empty()) {
      DataAnswer overlay = answerFromData(options.overlayDir, path, params, baseURL());
      if (overlay.source != DataAnswer::Source::Unknown) return overlay;
    }
    return answerFromData(options.dataDir, path, params, baseURL());
  }

  // One API request (anything outside /static/), after its body was read.
  void answer(const httplib::Request& req, httplib::Response& res, RecordedRequest record) {
    ContentProblem problem = decryptContent(record);
    std::string line = describeRequest(record);
    const std::string path = record.path;
    const nlohmann::json params = record.params.value_or(nlohmann::json::object());
    remember(std::move(record));

    std::optional<Reply> scripted = scriptedReply(path);
    if (!scripted) {
      DataAnswer data = answerOf(path, params);
      switch (data.source) {
        case DataAnswer::Source::File:
          if (!data.plain && problem != ContentProblem::None) {
            // An encrypted route cannot be answered without its parameters.
            line += " -> " + logTextOf(problem) + ", answering status " +
                    std::to_string(kRefusedStatus);
            data.body = {{"status", kRefusedStatus},
                         {"status_desc", statusDescOf(problem)},
                         {"content", nlohmann::json::array()}};
            break;
          }
          line += data.plain ? " -> data file, plain" : " -> data file";
          if (data.caseIndex >= 0) line += " case " + std::to_string(data.caseIndex);
          if (!data.plain) writes->apply(path, params, data.body, baseURL());
          if (!data.plain) line += " status " + kit::jsonString(data.body, "status");
          break;
        case DataAnswer::Source::Unknown:
          line += " -> unknown path, answering status 2";
          break;
        case DataAnswer::Source::Broken:
          line += " -> " + data.problem + ", answering status 2";
          break;
      }
      log.write(line);
      if (data.plain) {
        res.set_content(kit::dumpJson(data.body), kPlainContentType);
      } else {
        res.set_content(encryptEnvelope(data.body, key), kEnvelopeContentType);
      }
      return;
    }

    Reply reply = std::move(*scripted);
    switch (reply.kind) {
      case Reply::Kind::Envelope:
        line += " -> scripted status " + std::to_string(reply.status);
        break;
      case Reply::Kind::Http:
        line += " -> scripted HTTP " + std::to_string(reply.httpStatus);
        break;
      case Reply::Kind::Raw:
        line += " -> scripted raw body (" + std::to_string(reply.body.size()) + " bytes)";
        break;
      case Reply::Kind::Drop:
        line += " -> scripted drop";
        break;
    }
    if (reply.held) line += " once released";
    if (reply.delay > 0) line += " after " + std::to_string(reply.delay) + " s";
    log.write(line);

    if ((reply.held && !waitForRelease(path)) || !waitOut(reply.delay)) {
      dropConnection(req);
      return;
    }
    switch (reply.kind) {
      case Reply::Kind::Envelope: {
        nlohmann::json envelope = {{"status", reply.status},
                                   {"status_desc", reply.statusDesc},
                                   {"content", reply.content}};
        res.set_content(encryptEnvelope(envelope, key), kEnvelopeContentType);
        break;
      }
      case Reply::Kind::Http:
        res.status = reply.httpStatus;
        res.set_content(reply.body, kEnvelopeContentType);
        break;
      case Reply::Kind::Raw:
        res.set_content(reply.body, kEnvelopeContentType);
        break;
      case Reply::Kind::Drop:
        dropConnection(req);
        break;
    }
  }

  void answerGet(const httplib::Request& req, httplib::Response& res) {
    if (staticRelativePath(req.path)) {  // static paths the pre-routing step let through
      res.status = 404;
      return;
    }
    // An API answer is never cut to a byte range, whatever the client asked for (httplib is
    // never shown the Range header, see SandboxServer).
    answer(req, res, recordOf(req));
  }

  void answerPost(const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& reader) {
    RecordedRequest record = recordOf(req);
    // httplib refuses a Content-Length above kMaxBodyBytes itself (413) and a body that ends
    // early (400); a chunked body is held to the same limit here, and every body to a deadline.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(options.bodyTimeout));
    size_t received = 0;
    bool tooLarge = false, tooSlow = false;
    auto take = [&](size_t length) {
      received += length;
      tooLarge = received > kMaxBodyBytes;
      tooSlow = std::chrono::steady_clock::now() > deadline;
      return !tooLarge && !tooSlow;
    };
    bool complete = false;
    if (req.is_multipart_form_data()) {
      std::vector<httplib::MultipartFormData> parts;
      complete = reader(
          [&](const httplib::MultipartFormData& header) {
            parts.push_back(header);
            return true;
          },
          [&](const char* data, size_t length) {
            if (!take(length)) return false;
            if (!parts.empty()) parts.back().content.append(data, length);
            return true;
          });
      if (complete) {
        for (auto& part : parts) {
          if (part.filename.empty()) {
            record.fields.insert_or_assign(part.name, std::move(part.content));
          } else {
            record.files.push_back(
                {part.name, part.filename, part.content_type, std::move(part.content)});
          }
        }
      }
    } else {
      if (auto length = req.get_header_value<uint64_t>("Content-Length"); length <= kMaxBodyBytes) {
        record.rawBody.reserve(size_t(length));
      }
      complete = reader([&](const char* data, size_t length) {
        if (!take(length)) return false;
        record.rawBody.append(data, length);
        return true;
      });
      if (complete && startsWith(lowercase(req.get_header_value("Content-Type")),
                                 "application/x-www-form-urlencoded")) {
        std::map<std::string, std::string> bodyFields;
        parseForm(record.rawBody, bodyFields);
        for (auto& [name, value] : bodyFields) record.fields.insert_or_assign(name, value);
      }
    }
    if (!complete) {
      refuseBody(req, res, std::move(record), tooLarge, tooSlow);
      return;
    }
    answer(req, res, std::move(record));
  }

  // A request whose body did not arrive whole is recorded without it and answered with an HTTP
  // error, never with an envelope.
  void refuseBody(const httplib::Request& req, httplib::Response& res, RecordedRequest record,
                  bool tooLarge, bool tooSlow) {
    record.rawBody.clear();
    record.fields.clear();
    record.files.clear();
    parseForm(record.query, record.fields);
    std::string line = describeRequest(record);
    remember(std::move(record));
    if (tooLarge || res.status == 413) {
      res.status = 413;
      line += " -> 413 body larger than " + std::to_string(kMaxBodyBytes) + " bytes";
    } else if (tooSlow) {
      res.status = 408;
      line += " -> 408 body took longer than " + std::to_string(options.bodyTimeout) + " s";
    } else {
      res.status = 400;
      line += " -> 400 body shorter than its Content-Length";
      log.write(line);
      answerOnSocket(req, "400 Bad Request", "the body is shorter than its Content-Length\n");
      return;
    }
    log.write(line);
    res.set_header("Connection", "close");
  }

  // httplib writes nothing to a client that has closed its sending side (it takes the end of
  // stream waiting to be read for a dead connection), which is how a client that sent less
  // than it announced usually ends. The answer is written to the socket here instead, and the
  // connection shut, so that httplib's own attempt ends at once.
  static void answerOnSocket(const httplib::Request& req, const std::string& status,
                             const std::string& text) {
    int fd = connectionSocket(req);
    if (fd < 0) return;
    std::string response = "HTTP/1.1 " + status +
                           "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: " +
                           std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
    for (size_t sent = 0; sent < response.size();) {
      ssize_t n = ::send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
    shutdown(fd, SHUT_RDWR);
  }

  // Whether a request is addressed to the sandbox: one Host field naming its port and an
  // address of its own (the one it was bound to, the one this connection reached) or
  // "localhost". A page whose name was made to resolve to this machine asks with that name.
  bool addressedHere(const httplib::Request& req) const {
    if (req.get_header_value_count("Host") != 1) return false;
    auto authority = kit::net::parseAuthority(req.get_header_value("Host"));
    if (!authority || authority->port.value_or(80) != port) return false;
    const std::string bound = lowercase(options.host);
    const bool wildcard = bound.empty() || bound == "0.0.0.0" || bound == "::";
    return authority->host == "localhost" || (!wildcard && authority->host == bound) ||
           (!req.local_addr.empty() && authority->host == lowercase(req.local_addr));
  }

  // Runs before httplib's routing, for every request whose head was read: requests addressed
  // elsewhere, static files, and methods that no path takes (httplib would answer those 404).
  httplib::Server::HandlerResponse route(const httplib::Request& req, httplib::Response& res) {
    if (!addressedHere(req)) {
      RecordedRequest record = recordOf(req);
      std::string line = describeRequest(record) + " -> 421 addressed to another host";
      remember(std::move(record));
      log.write(line);
      res.status = 421;
      res.set_header("Connection", "close");
      res.set_content("Misdirected Request\n", "text/plain; charset=UTF-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (staticRelativePath(req.path)) return serveStatic(req, res);
    if (req.method == "GET" || req.method == "HEAD" || req.method == "POST") {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    RecordedRequest record = recordOf(req);
    std::string line = describeRequest(record) + " -> 405 method not allowed";
    remember(std::move(record));
    log.write(line);
    res.status = 405;
    res.set_header("Allow", allowedMethods(false));
    res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  }

  // Files under /static/ with single byte ranges; /static/media/ from the media folder when
  // one is set. httplib's own range handling is bypassed (see SandboxServer): it trusts the
  // client's range end and serves multi-range requests wrongly.
  httplib::Server::HandlerResponse serveStatic(const httplib::Request& req,
                                               httplib::Response& res) {
    RecordedRequest record = recordOf(req);
    std::string line = describeRequest(record);
    remember(std::move(record));
    auto finish = [&](int status, const std::string& outcome) {
      res.status = status;
      log.write(line + " -> " + outcome);
      return httplib::Server::HandlerResponse::Handled;
    };

    if (req.method != "GET" && req.method != "HEAD") {
      res.set_header("Allow", allowedMethods(true));
      res.set_header("Connection", "close");
      return finish(405, "405 method not allowed");
    }
    std::string relative = staticRelativePath(req.path).value_or("");
    std::string folder = options.staticDir;
    const std::string mediaPrefix = "media/";
    if (!options.mediaDir.empty() && startsWith(relative, mediaPrefix)) {
      folder = options.mediaDir;
      relative = relative.substr(mediaPrefix.size());
    }
    if (!isSafeRelativePath(relative) || folder.empty()) {
      return finish(404, "404 refused path");
    }
    std::error_code error;
    auto root = std::filesystem::weakly_canonical(folder, error);
    auto file = std::filesystem::weakly_canonical(root / relative, error);
    auto inside = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (error || inside.first != root.end() || !std::filesystem::is_regular_file(file, error)) {
      return finish(404, "404 no such file");
    }
    uint64_t size = std::filesystem::file_size(file, error);
    if (error) return finish(404, "404 unreadable");

    res.set_header("Accept-Ranges", "bytes");
    ByteRange range{0, size == 0 ? 0 : size - 1};
    int status = 200;
    switch (parseRange(req.get_header_value("Range"), size, range)) {
      case RangeRequest::None:
        break;
      case RangeRequest::Single:
        status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                            std::to_string(range.last) + "/" +
                                            std::to_string(size));
        break;
      case RangeRequest::Unsatisfiable:
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return finish(416, "416 unsatisfiable range");
      case RangeRequest::Multiple:
        return finish(416, "416 multiple ranges are not served");
    }
    uint64_t length = size == 0 ? 0 : range.last - range.first + 1;
    std::string type = contentTypeForFile(file.string());
    if (length == 0) {
      res.set_content("", type);
    } else {
      auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
      uint64_t first = range.first;
      res.set_content_provider(
          length, type, [stream, first](size_t offset, size_t count, httplib::DataSink& sink) {
            std::vector<char> buffer(std::min<size_t>(count, 64 * 1024));
            stream->seekg(std::streamoff(first + offset));
            stream->read(buffer.data(), std::streamsize(buffer.size()));
            std::streamsize got = stream->gcount();
            if (got <= 0) return false;
            sink.write(buffer.data(), size_t(got));
            return true;
          });
    }
    std::string outcome = std::to_string(status);
    if (status == 206) {
      outcome += " bytes " + std::to_string(range.first) + "-" + std::to_string(range.last);
    }
    return finish(status, outcome + " of " + std::to_string(size));
  }
};

ApiSandbox::ApiSandbox(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->key =
      impl_->options.key ? *impl_->options.key : kit::Settings::shared().string("api.payloadKey");
  Impl* impl = impl_.get();
  impl_->writes = std::make_unique<UserWrites>(
      impl_->options.dataDir, [impl](const std::string& path, const nlohmann::json& params) {
        return impl->answerOf(path, params).body;
      });
}

ApiSandbox::~ApiSandbox() {
  stop();
}

bool ApiSandbox::start() {
  if (impl_->server) return true;
  Impl& impl = *impl_;
  // A client that goes away while its answer is written must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  if (!impl.log.open(impl.options.logFile, impl.options.logToStderr)) {
    impl.lastError = "cannot open the log file " + impl.options.logFile;
    return false;
  }
  {
    std::lock_guard lock(impl.mutex);
    impl.stopping = false;
    impl.listenEnded = false;
  }

  auto server = std::make_unique<SandboxServer>();
  server->new_task_queue = [] { return new ConnectionPool(kMaxWorkers); };
  auto seconds = [](double value) {
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::duration<double>(value));
  };
  server->set_read_timeout(seconds(impl.options.readTimeout));
  server->set_write_timeout(seconds(impl.options.writeTimeout));
  server->set_payload_max_length(kMaxBodyBytes);
  // One request per connection: connections kept alive would hold worker threads between
  // requests.
  server->set_keep_alive_max_count(1);
  // httplib's default socket options include SO_REUSEPORT, which lets a second server bind a
  // port that is in use and share its connections; a busy port must be an error instead.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server->set_pre_routing_handler([&impl](const httplib::Request& req, httplib::Response& res) {
    return impl.route(req, res);
  });
  server->Get(".*", [&impl](const httplib::Request& req, httplib::Response& res) {
    impl.answerGet(req, res);
  });
  server->Post(
      ".*", [&impl](const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader) { impl.answerPost(req, res, reader); });

  int port = impl.options.port;
  bool bound = false;
  if (port == 0) {
    port = server->bind_to_any_port(impl.options.host);
    bound = port > 0;
  } else {
    bound = server->bind_to_port(impl.options.host, port);
  }
  if (!bound) {
    impl.lastError = "cannot listen on " + impl.options.host + ":" +
                     std::to_string(impl.options.port) + ": " +
                     bindProblem(impl.options.host, impl.options.port);
    impl.log.close();
    return false;
  }
  server->widenBacklog();
  impl.port = port;
  impl.server = std::move(server);
  impl.thread = std::thread([&impl, server = impl.server.get()] {
    server->listen_after_bind();
    {
      std::lock_guard lock(impl.mutex);
      impl.listenEnded = true;
    }
    impl.changed.notify_all();
  });
  // httplib's stop() does nothing until the accept loop runs; wait for it, so that a stop right
  // after the start cannot be lost.
  for (;;) {
    {
      std::lock_guard lock(impl.mutex);
      if (impl.listenEnded) break;
    }
    if (impl.server->is_running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void ApiSandbox::stop() {
  Impl& impl = *impl_;
  if (!impl.server) return;
  {
    std::lock_guard lock(impl.mutex);
    impl.stopping = true;
  }
  impl.changed.notify_all();
  impl.server->stop();
  // The accept loop ends at once, then waits for the connections' workers, which may be blocked
  // on clients that send or read slowly: their sockets are shut until it has ended (a
  // connection accepted meanwhile is caught by the next round).
  {
    std::unique_lock lock(impl.mutex);
    while (!impl.listenEnded) {
      lock.unlock();
      shutdownConnections(impl.port);
      lock.lock();
      impl.changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return impl.listenEnded; });
    }
  }
  if (impl.thread.joinable()) impl.thread.join();
  impl.server.reset();
  impl.log.close();
}

int ApiSandbox::port() const {
  return impl_->port;
}

std::string ApiSandbox::baseURL() const {
  return impl_->baseURL();
}

std::string ApiSandbox::lastError() const {
  return impl_->lastError;
}

void ApiSandbox::script(const std::string& path, std::vector<Reply> sequence) {
  std::lock_guard lock(impl_->mutex);
  auto& queue = impl_->scripts[relativePath(path)];
  for (auto& reply : sequence) queue.push_back(std::move(reply));
}

void ApiSandbox::setReply(const std::string& path, Reply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->fixedReplies.insert_or_assign(relativePath(path), std::move(reply));
}

void ApiSandbox::clearScripts() {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts.clear();
  impl_->fixedReplies.clear();
  impl_->released.clear();
}

void ApiSandbox::release(const std::string& path) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->released.insert(relativePath(path));
  }
  impl_->changed.notify_all();
}

size_t ApiSandbox::heldCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->heldNow;
}

bool ApiSandbox::waitForHeld(size_t count, double timeoutSeconds) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                 [&] { return impl_->heldNow >= count; });
}

std::vector<RecordedRequest> ApiSandbox::requests() const {
  std::lock_guard lock(impl_->mutex);
  return {impl_->recorded.begin(), impl_->recorded.end()};
}

void ApiSandbox::clearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->recorded.clear();
  impl_->recordedBodyBytes = 0;
  impl_->recordedCount = 0;
}

bool ApiSandbox::waitForRequests(size_t count, double timeoutSeconds) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                 [&] { return impl_->recordedCount >= count; });
}

nlohmann::json ApiSandbox::envelopeFor(const std::string& path,
                                       const nlohmann::json& params) const {
  return impl_->answerOf(path, params).body;
}

}  // namespace sandbox
