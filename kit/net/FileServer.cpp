#include "kit/net/FileServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace kit::net {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Decimal digits only; nullopt for anything else. A value past the 64-bit range reads as the
// largest one: it is beyond every file anyway.
std::optional<uint64_t> digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned d = unsigned(c - '0');
    if (value > (UINT64_MAX - d) / 10)
      value = UINT64_MAX;
    else
      value = value * 10 + d;
  }
  return value;
}

// One range-spec of a Range header: nullopt when malformed, else whether it can be satisfied
// and the inclusive bounds.
struct OneRange {
  bool satisfiable = false;
  uint64_t first = 0, last = 0;
};

std::optional<OneRange> parseOneRange(std::string_view spec, uint64_t size) {
  spec = trim(spec);
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view a = trim(spec.substr(0, dash)), b = trim(spec.substr(dash + 1));
  OneRange range;
  if (a.empty()) {  // suffix: the last n bytes
    auto n = digits(b);
    if (!n) return std::nullopt;
    if (*n == 0 || size == 0) return range;
    range.satisfiable = true;
    range.first = size - std::min(*n, size);
    range.last = size - 1;
    return range;
  }
  auto first = digits(a);
  if (!first) return std::nullopt;
  std::optional<uint64_t> last;
  if (!b.empty()) {
    last = digits(b);
    if (!last || *last < *first) return std::nullopt;
  }
  if (*first >= size) return range;
  range.satisfiable = true;
  range.first = *first;
  range.last = last ? std::min(*last, size - 1) : size - 1;
  return range;
}

// Percent-decoding of a request path; nullopt for a malformed escape or a NUL byte.
std::optional<std::string> decodePath(std::string_view raw) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      if (i + 2 >= raw.size()) return std::nullopt;
      int h = hex(raw[i + 1]), l = hex(raw[i + 2]);
      if (h < 0 || l < 0) return std::nullopt;
      c = char(h * 16 + l);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

// The path of a request target: the target itself in origin form ("/name"), the part after the
// authority in absolute form ("http://127.0.0.1:8080/name", which a client may send to any
// server; the authority plays no part in finding the file). Nullopt for any other form or
// scheme.
std::optional<std::string_view> pathOfTarget(std::string_view target) {
  if (target.starts_with('/')) return target;
  constexpr std::string_view kScheme = "http://";
  if (target.size() < kScheme.size() ||
      !equalsIgnoringCase(target.substr(0, kScheme.size()), kScheme))
    return std::nullopt;
  target.remove_prefix(kScheme.size());
  size_t slash = target.find('/');
  if (slash == std::string_view::npos) return std::string_view("/");
  return target.substr(slash);
}

// Connections from one address: the player opens a few; a thousand is far beyond any real use
// and still leaves the process descriptors for its files.
constexpr unsigned kConnectionsPerAddress = 1024;
constexpr unsigned kListenBacklog = 4096;  // the kernel caps it at net.core.somaxconn

// The per-address limit, within this process's limit on open files (each connection holds a
// socket, and a file while it is sent) so that accept() does not run out of descriptors.
unsigned connectionsPerAddress() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kConnectionsPerAddress;
  rlim_t spare = limit.rlim_cur > 256 ? (limit.rlim_cur - 128) / 2 : 64;
  return static_cast<unsigned>(std::min<rlim_t>(kConnectionsPerAddress, spare));
}

// libmicrohttpd would decode the path itself; it is decoded here instead, once and strictly.
size_t keepEscapes(void*, MHD_Connection*, char* s) {
  return std::strlen(s);
}

}  // namespace

ByteRangeAnswer answerForRange(const std::optional<std::string>& rangeHeader, uint64_t size) {
  ByteRangeAnswer answer;
  if (!rangeHeader) return answer;
  std::string_view header = trim(*rangeHeader);
  constexpr std::string_view kUnit = "bytes=";
  if (header.size() < kUnit.size() || !equalsIgnoringCase(header.substr(0, kUnit.size()), kUnit))
    return answer;
  header.remove_prefix(kUnit.size());

  std::vector<OneRange> ranges;
  size_t start = 0;
  while (start <= header.size()) {
    size_t comma = header.find(',', start);
    if (comma == std::string_view::npos) comma = header.size();
    std::string_view spec = trim(header.substr(start, comma - start));
    start = comma + 1;
    if (spec.empty()) continue;  // the list syntax allows empty elements ("bytes=0-9,")
    auto one = parseOneRange(spec, size);
    if (!one) return answer;  // malformed: the header is ignored
    ranges.push_back(*one);
  }
  if (ranges.empty()) return answer;
  bool anySatisfiable =
      std::any_of(ranges.begin(), ranges.end(), [](const OneRange& r) { return r.satisfiable; });
  if (!anySatisfiable) {
    answer.kind = ByteRangeAnswer::Kind::Unsatisfiable;
    return answer;
  }
  if (ranges.size() > 1) return answer;  // several ranges: the whole file
  answer.kind = ByteRangeAnswer::Kind::Partial;
  answer.first = ranges[0].first;
  answer.last = ranges[0].last;
  return answer;
}

std::string mediaTypeForFileName(const std::string& name) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"m3u8", "application/vnd.apple.mpegurl"},
      {"ts", "video/mp2t"},
      {"mp4", "video/mp4"},
      {"m4v", "video/x-m4v"},
      {"mov", "video/quicktime"},
      {"mkv", "video/x-matroska"},
      {"aac", "audio/aac"},
      {"mp3", "audio/mpeg"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"png", "image/png"},
      {"html", "text/html; charset=utf-8"},
      {"txt", "text/plain; charset=utf-8"},
      {"json", "application/json"},
  };
  auto dot = name.rfind('.');
  if (dot != std::string::npos) {
    std::string_view ext(name.c_str() + dot + 1);
    for (auto& [e, type] : kTypes)
      if (equalsIgnoringCase(ext, e)) return type;
  }
  return "application/octet-stream";
}

struct FileServer::Impl {
  mutable std::mutex mutex;
  std::string root;  // as set
  int port = 0;
  int threads = 4;
  unsigned idleTimeout = 30;  // seconds

  MHD_Daemon* daemon = nullptr;
  std::string realRoot;  // canonical, while running
  int boundPort = 0;

  static MHD_Result handle(void* cls, MHD_Connection* connection, const char* url,
                           const char* method, const char* version, const char*, size_t*, void**);
  MHD_Result answer(MHD_Connection* connection, const char* url, const char* method,
                    const char* version) const;
};

namespace {

MHD_Result sendText(MHD_Connection* connection, unsigned status, const char* text,
                    const std::vector<std::pair<const char*, std::string>>& headers = {}) {
  MHD_Response* response = MHD_create_response_from_buffer(
      std::strlen(text), const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
  for (auto& [name, value] : headers) MHD_add_response_header(response, name, value.c_str());
  MHD_Result result = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return result;
}

}  // namespace

MHD_Result FileServer::Impl::handle(void* cls, MHD_Connection* connection, const char* url,
                                    const char* method, const char* version, const char*,
                                    size_t* uploadSize, void** requestState) {
  // The first call comes with the headers; answering then would make libmicrohttpd close the
  // connection (the request might still carry a body). The answer goes out on the call after
  // the whole request, and a body, which no GET or HEAD of ours needs, is skipped.
  static int headersSeen;
  if (!*requestState) {
    *requestState = &headersSeen;
    return MHD_YES;
  }
  if (*uploadSize) {
    *uploadSize = 0;
    return MHD_YES;
  }
  return static_cast<const Impl*>(cls)->answer(connection, url, method, version);
}

MHD_Result FileServer::Impl::answer(MHD_Connection* connection, const char* url, const char* method,
                                    const char* version) const {
  // HTTP/1.1 requires the Host header (HTTP/1.0 predates it). libmicrohttpd checks it only in
  // its strict mode, which refuses more than that.
  if (version && std::strcmp(version, MHD_HTTP_VERSION_1_1) == 0 &&
      !MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST))
    return sendText(connection, MHD_HTTP_BAD_REQUEST, "Bad Request\n");

  bool head = std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
  if (!head && std::strcmp(method, MHD_HTTP_METHOD_GET) != 0)
    return sendText(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Method Not Allowed\n",
                    {{MHD_HTTP_HEADER_ALLOW, "GET, HEAD"}});

  auto target = pathOfTarget(url ? url : "");
  auto path = target ? decodePath(*target) : std::nullopt;
  if (!path) return sendText(connection, MHD_HTTP_BAD_REQUEST, "Bad Request\n");

  // Segments below the root: empty ones and "." are skipped, ".." is refused outright.
  std::string relative;
  size_t start = 0;
  while (start <= path->size()) {
    size_t slash = path->find('/', start);
    if (slash == std::string::npos) slash = path->size();
    std::string_view segment(path->data() + start, slash - start);
    if (segment == "..") return sendText(connection, MHD_HTTP_FORBIDDEN, "Forbidden\n");
    if (!segment.empty() && segment != ".") {
      relative += '/';
      relative += segment;
    }
    start = slash + 1;
  }
  if (relative.empty()) return sendText(connection, MHD_HTTP_NOT_FOUND, "Not Found\n");

  std::string full = realRoot + relative;
  char resolved[PATH_MAX];
  if (!::realpath(full.c_str(), resolved))
    return sendText(connection, MHD_HTTP_NOT_FOUND, "Not Found\n");
  std::string_view real(resolved);
  if (real.size() <= realRoot.size() || real.compare(0, realRoot.size(), realRoot) != 0 ||
      real[realRoot.size()] != '/')
    return sendText(connection, MHD_HTTP_FORBIDDEN, "Forbidden\n");

  // The resolved path holds no link any more; one put in its place since is not followed.
  int fd = ::open(resolved, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return sendText(connection, MHD_HTTP_NOT_FOUND, "Not Found\n");
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return sendText(connection, MHD_HTTP_NOT_FOUND, "Not Found\n");
  }
  uint64_t size = uint64_t(info.st_size);

  const char* rangeValue = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Range");
  ByteRangeAnswer range =
      answerForRange(rangeValue ? std::optional<std::string>(rangeValue) : std::nullopt, size);

  if (range.kind == ByteRangeAnswer::Kind::Unsatisfiable) {
    ::close(fd);
    return sendText(connection, MHD_HTTP_RANGE_NOT_SATISFIABLE, "Range Not Satisfiable\n",
                    {{MHD_HTTP_HEADER_CONTENT_RANGE, "bytes */" + std::to_string(size)},
                     {MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes"}});
  }

  uint64_t offset = 0, length = size;
  unsigned status = MHD_HTTP_OK;
  if (range.kind == ByteRangeAnswer::Kind::Partial) {
    offset = range.first;
    length = range.last - range.first + 1;
    status = MHD_HTTP_PARTIAL_CONTENT;
  }

  MHD_Response* response;
  if (length == 0) {
    ::close(fd);
    response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
  } else {
    // The response owns the descriptor from here on.
    response = MHD_create_response_from_fd_at_offset64(length, fd, offset);
    if (!response) ::close(fd);
  }
  if (!response) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                          mediaTypeForFileName(std::string(real)).c_str());
  MHD_add_response_header(response, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
  if (status == MHD_HTTP_PARTIAL_CONTENT) {
    std::string contentRange = "bytes " + std::to_string(range.first) + "-" +
                               std::to_string(range.last) + "/" + std::to_string(size);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE, contentRange.c_str());
  }
  MHD_Result result = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return result;
}

FileServer::FileServer() : impl_(std::make_unique<Impl>()) {}

FileServer::~FileServer() {
  stop();
}

void FileServer::setDocumentRoot(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->root = path;
}

void FileServer::setPort(int port) {
  std::lock_guard lock(impl_->mutex);
  impl_->port = port;
}

void FileServer::setThreadCount(int count) {
  std::lock_guard lock(impl_->mutex);
  impl_->threads = std::max(1, count);
}

void FileServer::setIdleTimeout(int seconds) {
  std::lock_guard lock(impl_->mutex);
  impl_->idleTimeout = static_cast<unsigned>(std::max(1, seconds));
}

bool FileServer::start(kit::Error* error) {
  stop();
  std::lock_guard lock(impl_->mutex);
  auto fail = [&](int64_t code, std::string message) {
    if (error) *error = kit::Error{kFileServerErrorDomain, code, std::move(message), {}};
    return false;
  };
  char resolved[PATH_MAX];
  struct stat info {};
  if (impl_->root.empty() || !::realpath(impl_->root.c_str(), resolved) ||
      ::stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode))
    return fail(ENOENT, "document root is not a folder: " + impl_->root);
  impl_->realRoot = resolved;
  if (impl_->realRoot == "/") impl_->realRoot.clear();  // "/" + relative below

  if (impl_->port < 0 || impl_->port > 65535) return fail(EINVAL, "bad port");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(impl_->port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

  // poll(), not epoll: libmicrohttpd's epoll loop (0.9.75) takes at most 128 events per
  // epoll_wait and, when it got exactly that many, waits again with the full idle timeout
  // before handling them. A worker whose 128 connections all sent their next request at once
  // then answered none of them until they timed out. poll() has no such batch. The
  // inter-thread channel wakes every worker at stop() even when none of them watches the
  // listening socket.
  unsigned flags = MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_ITC;
  // Every worker takes connections from the one listening socket, up to its share of the
  // connection limit; the share is at least the per-address limit, so a worker is never full
  // while another is free. A client past the per-address limit (on loopback every client is
  // 127.0.0.1) is refused at once instead of waiting, and the backlog queues connections
  // that the workers have not taken yet.
  unsigned threads = static_cast<unsigned>(impl_->threads);
  unsigned perAddress = connectionsPerAddress();
  impl_->daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Impl::handle, impl_.get(),       //
                                   MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),  //
                                   MHD_OPTION_THREAD_POOL_SIZE, threads,                         //
                                   MHD_OPTION_CONNECTION_LIMIT, perAddress * threads,            //
                                   MHD_OPTION_PER_IP_CONNECTION_LIMIT, perAddress,               //
                                   MHD_OPTION_CONNECTION_TIMEOUT, impl_->idleTimeout,            //
                                   MHD_OPTION_LISTEN_BACKLOG_SIZE, kListenBacklog,               //
                                   MHD_OPTION_UNESCAPE_CALLBACK, &keepEscapes, nullptr,          //
                                   MHD_OPTION_END);
  if (!impl_->daemon)
    return fail(EADDRINUSE, "cannot listen on port " + std::to_string(impl_->port));
  const MHD_DaemonInfo* bound = MHD_get_daemon_info(impl_->daemon, MHD_DAEMON_INFO_BIND_PORT);
  impl_->boundPort = bound ? bound->port : impl_->port;
  return true;
}

void FileServer::stop() {
  MHD_Daemon* daemon;
  {
    std::lock_guard lock(impl_->mutex);
    daemon = impl_->daemon;
    impl_->daemon = nullptr;
    impl_->boundPort = 0;
  }
  if (daemon) MHD_stop_daemon(daemon);
}

bool FileServer::isRunning() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->daemon != nullptr;
}

int FileServer::listeningPort() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->boundPort;
}

std::string FileServer::documentRoot() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->root;
}

}  // namespace kit::net
