#include "kit/net/FileServer.h"

#include "kit/core/Clock.h"
#include "kit/net/Authority.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <thread>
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

// A request target: in origin form ("/name") its path; in absolute form
// ("http://127.0.0.1:8080/name", which a client may send to any server) the part after the
// authority, and the authority, which then stands for the Host header. Nullopt for any other
// form or scheme.
struct Target {
  std::string_view path;
  std::optional<std::string_view> authority;
};
std::optional<Target> splitTarget(std::string_view target) {
  if (target.starts_with('/')) return Target{target, std::nullopt};
  constexpr std::string_view kScheme = "http://";
  if (target.size() < kScheme.size() ||
      !equalsIgnoringCase(target.substr(0, kScheme.size()), kScheme))
    return std::nullopt;
  target.remove_prefix(kScheme.size());
  size_t slash = target.find('/');
  if (slash == std::string_view::npos) return Target{"/", target};
  return Target{target.substr(slash), target.substr(0, slash)};
}

// Connections served at once: the player opens a few; a thousand is far beyond any real use
// and still leaves the process descriptors for its files.
constexpr unsigned kMaxConnections = 1024;
constexpr unsigned kListenBacklog = 4096;  // the kernel caps it at net.core.somaxconn

// The limit on connections, within this process's limit on open files (each connection holds a
// socket, and a file while it is sent) so that accept() does not run out of descriptors.
unsigned connectionLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kMaxConnections;
  rlim_t spare = limit.rlim_cur > 256 ? (limit.rlim_cur - 128) / 2 : 64;
  return static_cast<unsigned>(std::min<rlim_t>(kMaxConnections, spare));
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

std::string playlistForPort(std::string_view text, int port) {
  std::string out;
  out.reserve(text.size() + 64);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(start, end - start);
    start = end;
    const size_t first = line.find_first_not_of(" \t");
    std::string_view uri = first == std::string_view::npos ? std::string_view() : line.substr(first);
    size_t hostEnd = 0;
    for (std::string_view prefix : {std::string_view("http://127.0.0.1:"),
                                    std::string_view("http://localhost:")})
      if (uri.size() > prefix.size() && equalsIgnoringCase(uri.substr(0, prefix.size()), prefix))
        hostEnd = prefix.size();
    size_t digits = hostEnd;
    while (hostEnd > 0 && digits < uri.size() && digits - hostEnd < 5 && uri[digits] >= '0' &&
           uri[digits] <= '9')
      ++digits;
    if (hostEnd == 0 || digits == hostEnd || digits >= uri.size() || uri[digits] != '/') {
      out += line;
      continue;
    }
    out += line.substr(0, first + hostEnd);
    out += std::to_string(port);
    out += uri.substr(digits);
  }
  return out;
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

namespace {

using SteadyClock = std::chrono::steady_clock;

// A request head (request line and header fields) may take this many bytes; a longer one is
// answered 414 (the request line alone) or 431 and the connection closed.
constexpr size_t kMaxRequestHead = 32 * 1024;
// A reply's body is queued a little at a time: one sendfile call queues at most kSendfileChunk,
// and the worker is woken to queue more once fewer than kUnsentLowWater bytes wait unsent in
// the socket (TCP_NOTSENT_LOWAT). Queuing a whole megabyte at once would leave most of it to be
// sent by the kernel as the client's acknowledgements open the window, and on loopback that
// work runs on the client's CPU: the client, not the server, is what limits a transfer here,
// and it would also read through a receive buffer that never grows. Kept short, the queue is
// sent from the worker's own sendfile calls, and each connection holds little socket memory.
constexpr size_t kSendfileChunk = 256 * 1024;
constexpr int kUnsentLowWater = 128 * 1024;
// A connection closed after its reply keeps reading (and dropping) what the client still sends
// for at most this long, so that the reply is not lost to a reset.
constexpr auto kLingerTime = std::chrono::seconds(2);
// A server full of its clients' heads closes one to take a new connection only when it has
// been reading its head this long: one just accepted (its client about to send, or its request
// not read yet) is not closed for another. A connection accepted in the place of a head closed
// for it has no such time: while connections that send nothing keep coming, every one of them
// makes room for the next at once, the oldest first, so that a client behind thousands of them
// in the listen queue waits for no more than the first of them.
constexpr auto kHeadClosableAfter = std::chrono::seconds(1);

bool isTokenChar(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// Whether a comma-separated header value (Connection) names `token`, without case.
bool hasToken(std::string_view value, std::string_view token) {
  size_t start = 0;
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    if (equalsIgnoringCase(trim(value.substr(start, comma - start)), token)) return true;
    start = comma + 1;
  }
  return false;
}

const char* reasonPhrase(unsigned status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 414:
      return "URI Too Long";
    case 416:
      return "Range Not Satisfiable";
    case 421:
      return "Misdirected Request";
    case 431:
      return "Request Header Fields Too Large";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Unknown";
  }
}

// The Date header's value, formatted once per second per thread.
const std::string& httpDate() {
  thread_local std::time_t formattedAt = 0;
  thread_local std::string text;
  std::time_t now = std::time(nullptr);
  if (now != formattedAt || text.empty()) {
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    text = buffer;
    formattedAt = now;
  }
  return text;
}

// What a request is answered with: a status, header fields, and a text body or a range of an
// open file (owned by the reply).
bool isPlaylistName(std::string_view name) {
  constexpr std::string_view kExtension = ".m3u8";
  return name.size() > kExtension.size() &&
         equalsIgnoringCase(name.substr(name.size() - kExtension.size()), kExtension);
}

// The whole of a regular file open at `fd` (at most `limit` bytes); null when it cannot be read
// or is longer.
std::optional<std::string> readWhole(int fd, uint64_t size, uint64_t limit) {
  if (size > limit) return std::nullopt;
  std::string text(size_t(size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::pread(fd, text.data() + done, text.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // shrunk meanwhile: what there is
    done += size_t(n);
  }
  text.resize(done);
  return text;
}

struct Reply {
  unsigned status = 200;
  std::vector<std::pair<const char*, std::string>> headers;
  std::string text;
  int file = -1;
  uint64_t offset = 0, length = 0;
};

Reply textReply(unsigned status, std::string text,
                const std::vector<std::pair<const char*, std::string>>& headers = {}) {
  Reply reply;
  reply.status = status;
  reply.text = std::move(text);
  reply.headers.reserve(headers.size() + 1);
  reply.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  for (const auto& header : headers) reply.headers.push_back(header);
  return reply;
}

// An answer to a request that cannot be served: the reason phrase as its text.
Reply errorReply(unsigned status) {
  return textReply(status, std::string(reasonPhrase(status)) + "\n");
}

// The parts of a request head that the server looks at.
struct RequestHead {
  std::string method;
  std::string target;
  bool http10 = false;
  unsigned hostFields = 0;  // a request names its host once
  std::string host;
  // Where the page that made the request came from, as its browser says in Origin and Referer
  // (fields a page cannot set): on this machine's loopback interface, or anywhere else ("null"
  // and addresses that cannot be read included). A client such as the player sends neither.
  bool loopbackPage = false;
  bool foreignPage = false;
  // A browser's Sec-Fetch-* fields, which it sends with what it asks for a page (or for the
  // user), and Sec-Fetch-Site's value.
  bool fetchFields = false;
  std::optional<std::string> fetchSite;
  // A User-Agent of a web browser's ("Mozilla/5.0 ..."): every engine sends one with what a
  // page asks for, and a page can neither leave it out nor set another without its request
  // being refused by the browser first (a preflight this server does not answer).
  bool browserAgent = false;
  std::optional<std::string> range;
  std::string connection;
  std::optional<std::string> contentLength;
  bool hasTransferEncoding = false;
};

enum class ParseOutcome {
  NeedMore,  // the head is not complete yet
  Request,   // `head` is filled, `consumed` bytes make up the head
  Error,     // answer `status` and close
  Drop,      // close without an answer (a request line without any space)
};

struct Parsed {
  ParseOutcome outcome = ParseOutcome::NeedMore;
  unsigned status = 0;
  size_t consumed = 0;
  RequestHead head;
};

// Reads one request head from the start of `in`. Lines end with CRLF or a bare LF; empty lines
// before the request line are skipped; a header line starting with a space or tab continues the
// previous field.
Parsed parseRequestHead(std::string_view in) {
  Parsed parsed;
  size_t pos = 0;
  auto nextLine = [&](std::string_view& line) {
    size_t newline = in.find('\n', pos);
    if (newline == std::string_view::npos) return false;
    line = in.substr(pos, newline - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = newline + 1;
    return true;
  };
  auto needMore = [&](unsigned tooLongStatus) {
    if (in.size() > kMaxRequestHead) {
      parsed.outcome = ParseOutcome::Error;
      parsed.status = tooLongStatus;
    }
    return parsed;
  };
  auto error = [&](unsigned status) {
    parsed.outcome = ParseOutcome::Error;
    parsed.status = status;
    return parsed;
  };

  std::string_view line;
  do {
    if (!nextLine(line)) return needMore(414);
  } while (line.empty());
  if (pos > kMaxRequestHead) return error(414);

  size_t firstSpace = line.find(' ');
  if (firstSpace == std::string_view::npos) {
    parsed.outcome = ParseOutcome::Drop;
    return parsed;
  }
  size_t lastSpace = line.rfind(' ');
  std::string_view method = line.substr(0, firstSpace);
  if (method.empty() || !std::all_of(method.begin(), method.end(), isTokenChar)) return error(400);
  if (lastSpace == firstSpace) return error(400);  // no version
  std::string_view target = trim(line.substr(firstSpace + 1, lastSpace - firstSpace - 1));
  std::string_view version = line.substr(lastSpace + 1);
  if (target.empty()) return error(400);
  if (version.size() != 8 || version.substr(0, 5) != "HTTP/" ||
      !std::isdigit(uint8_t(version[5])) || version[6] != '.' || !std::isdigit(uint8_t(version[7])))
    return error(400);
  if (version[5] != '1') return error(505);
  parsed.head.http10 = version[7] == '0';
  parsed.head.method = method;
  parsed.head.target = target;

  std::string* lastValue = nullptr;
  for (;;) {
    if (!nextLine(line)) return needMore(431);
    if (pos > kMaxRequestHead) return error(431);
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') {
      if (!lastValue) return error(400);
      *lastValue += ' ';
      *lastValue += trim(line);
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return error(400);
    std::string_view name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), isTokenChar)) return error(400);
    std::string value(trim(line.substr(colon + 1)));
    lastValue = nullptr;
    RequestHead& head = parsed.head;
    if (equalsIgnoringCase(name, "Host")) {
      ++head.hostFields;
      head.host = std::move(value);
    } else if (equalsIgnoringCase(name, "Origin") || equalsIgnoringCase(name, "Referer")) {
      auto page = authorityOfUrl(value);
      if (page && isLoopbackHost(page->host))
        head.loopbackPage = true;
      else
        head.foreignPage = true;
    } else if (name.size() > 10 && equalsIgnoringCase(name.substr(0, 10), "Sec-Fetch-")) {
      head.fetchFields = true;
      if (equalsIgnoringCase(name, "Sec-Fetch-Site")) head.fetchSite = std::move(value);
    } else if (equalsIgnoringCase(name, "User-Agent")) {
      head.browserAgent = value.starts_with("Mozilla/");
    } else if (equalsIgnoringCase(name, "Range")) {
      head.range = std::move(value);
      lastValue = &*head.range;
    } else if (equalsIgnoringCase(name, "Connection")) {
      if (!head.connection.empty()) head.connection += ',';
      head.connection += value;
      lastValue = &head.connection;
    } else if (equalsIgnoringCase(name, "Content-Length")) {
      if (head.contentLength && *head.contentLength != value) return error(400);
      head.contentLength = std::move(value);
    } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
      head.hasTransferEncoding = true;
    }
  }
  parsed.outcome = ParseOutcome::Request;
  parsed.consumed = pos;
  return parsed;
}

// The connections held at once, up to a limit. Every client of a loopback server is a process of
// this machine (127.0.0.1 for all of them), so one count stands for them all.
class ConnectionSlots {
 public:
  explicit ConnectionSlots(unsigned limit) : limit_(limit) {}
  // Takes a slot; false when all are taken.
  bool take() {
    unsigned used = used_.load();
    while (used < limit_)
      if (used_.compare_exchange_weak(used, used + 1)) return true;
    return false;
  }
  void give() { used_.fetch_sub(1); }
  bool anyFree() const { return used_.load() < limit_; }

 private:
  std::atomic<unsigned> used_{0};
  const unsigned limit_;
};

// A file opened for a request, or the status that answers it.
struct Opened {
  int fd = -1;
  unsigned status = 404;  // when fd < 0: 404, or 403 for a path that leads out of the root
  struct stat info {};
  std::string realPath;  // the file's path, every link resolved
};

using HiddenTopFolderRule = std::function<bool(std::string_view name)>;

// Whether a segment of `path` (split at "/", relative to the root) is hidden: starts with a
// dot. The first segment is not when it names a folder (more segments follow) that `topFolder`
// serves.
bool hasHiddenSegment(std::string_view path, const HiddenTopFolderRule& topFolder) {
  size_t start = 0;
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start && path[start] == '.') {
      const bool servedTop = start == 0 && slash < path.size() && topFolder &&
                             topFolder(path.substr(0, slash));
      if (!servedTop) return true;
    }
    start = slash + 1;
  }
  return false;
}

// Whether openat2 may be called here: it opens the root itself. A kernel before 5.6 answers
// ENOSYS, and a seccomp profile that does not know the call answers what it was told to (EPERM
// in several container runtimes, sometimes EACCES or another code); since the root was just
// found to be a folder, any failure means that the call is refused, not that a path is bad.
bool openat2Serves(const char* root) {
  const int folder = ::open(root, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  int fd = -1;
  for (int tries = 0; tries < 4 && fd < 0; ++tries) {
    fd = static_cast<int>(::syscall(SYS_openat2, folder, ".", &how, sizeof how));
    if (fd < 0 && errno != EAGAIN && errno != EINTR) break;
  }
  ::close(folder);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Splits a path at "/" onto the front of `pending`, in order (empty segments dropped).
void pushSegmentsFront(std::string_view path, std::vector<std::string>& pending) {
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) segments.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  // `pending` is a stack: its back is the next segment.
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) pending.push_back(*it);
}

// The folder reached from `root` through `names` (real folders, no link followed); -1 when one
// of them is no longer a folder.
int openFolderPath(int root, const std::vector<std::string>& names) {
  int folder = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
  for (const std::string& name : names) {
    if (folder < 0) return -1;
    int next = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(folder);
    folder = next;
  }
  return folder;
}

// openat with what openat2's RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS does, for where openat2
// cannot be called: the path is walked a segment at a time from `root`, no link is followed by
// the system (each is read and its target walked in its place), and a path that would leave
// the root (an absolute link, ".." above the root) fails with EXDEV, as does openat2's. The
// last segment is opened with `flags` and O_NOFOLLOW, so that a link put in its place after it
// was looked at is refused, not followed. -1 with errno on failure.
int openBeneath(int root, std::string_view relative, int flags) {
  if (relative.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  constexpr int kMaxLinks = 40;  // the system's own bound (ELOOP)
  std::vector<std::string> pending;  // segments still to walk, the next one last
  std::vector<std::string> below;    // the folders walked so far below the root
  pushSegmentsFront(relative, pending);
  int folder = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
  int links = 0;
  auto fail = [&](int code) {
    if (folder >= 0) ::close(folder);
    errno = code;
    return -1;
  };
  if (folder < 0) return fail(errno);
  while (!pending.empty()) {
    const std::string segment = std::move(pending.back());
    pending.pop_back();
    if (segment == ".") continue;
    if (segment == "..") {
      if (below.empty()) return fail(EXDEV);
      below.pop_back();
      ::close(folder);
      folder = openFolderPath(root, below);
      if (folder < 0) return fail(ENOENT);
      continue;
    }
    const int item = ::openat(folder, segment.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (item < 0) return fail(errno);
    struct stat info {};
    if (::fstat(item, &info) != 0) {
      const int code = errno;
      ::close(item);
      return fail(code);
    }
    if (S_ISLNK(info.st_mode)) {
      char target[PATH_MAX];
      const ssize_t length = ::readlinkat(item, "", target, sizeof target);
      ::close(item);
      if (length <= 0 || size_t(length) >= sizeof target) return fail(ENOENT);
      if (++links > kMaxLinks) return fail(ELOOP);
      if (target[0] == '/') return fail(EXDEV);
      pushSegmentsFront(std::string_view(target, size_t(length)), pending);
      continue;
    }
    if (pending.empty()) {  // the file itself
      ::close(item);
      const int fd = ::openat(folder, segment.c_str(), flags | O_NOFOLLOW);
      const int code = errno;
      ::close(folder);
      errno = code;
      return fd;
    }
    if (!S_ISDIR(info.st_mode)) {
      ::close(item);
      return fail(ENOTDIR);
    }
    ::close(folder);
    folder = item;
    below.push_back(segment);
  }
  // The path named a folder (it ended in "." or ".." or a link to one): no file.
  return fail(EISDIR);
}

}  // namespace

struct FileServer::Impl {
  mutable std::mutex mutex;
  std::string root;  // as set
  int port = 0;
  int threads = 4;
  unsigned idleTimeout = 30;  // seconds
  unsigned headTimeout = 10;  // seconds
  std::shared_ptr<const kit::Clock> clockAsSet;  // null: the machine's steady clock
  bool openat2Allowed = true;  // as set (tests: false takes the other way)
  int sendBuffer = 0;         // bytes; 0: the system's
  unsigned connectionLimit = 0;  // 0: kMaxConnections, within the open-file limit
  HiddenTopFolderRule hiddenTopFolder;  // as set; copied into `servedHiddenTop` at start
  bool servesBrowserAgents = false;     // as set; copied into `servedBrowserAgents` at start
  bool rewritesPlaylists = false;       // as set; copied into `rewrittenPlaylists` at start

  // While running.
  struct Worker;
  std::vector<std::unique_ptr<Worker>> workers;
  int listenFd = -1;
  int stopFd = -1;       // an eventfd: readable once stop() has begun
  std::string realRoot;  // canonical
  std::shared_ptr<const kit::Clock> clock;  // as set at start
  // Whether openat2 serves this run: looked at once at start (below, openBelowRoot).
  bool useOpenat2 = true;
  HiddenTopFolderRule servedHiddenTop;
  bool servedBrowserAgents = false;
  bool rewrittenPlaylists = false;
  int boundPort = 0;
  uint16_t ownPort = 0;  // the port listened on, as the workers compare it (set before they run)
  std::unique_ptr<ConnectionSlots> slots;
  // While every slot is taken the workers stop accepting: new connections wait in the listen
  // queue (not refused) until one closes.
  std::mutex acceptMutex;
  std::atomic<bool> acceptPaused{false};
  // Heads closed for connections that wait, not yet matched by an accept: each accept takes
  // one, and the connection it takes is then in the place of a head (see kHeadClosableAfter).
  // An accept that finds nothing waiting after closing a head takes its one back.
  std::atomic<unsigned> headsClosedForWaiting{0};
  bool takeHeadClosedForWaiting() {
    unsigned count = headsClosedForWaiting.load(std::memory_order_relaxed);
    while (count > 0)
      if (headsClosedForWaiting.compare_exchange_weak(count, count - 1,
                                                      std::memory_order_relaxed))
        return true;
    return false;
  }
  std::atomic<bool> stopping{false};

  SteadyClock::time_point now() const {
    if (!clock) return SteadyClock::now();
    return SteadyClock::time_point(std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(clock->now())));
  }
  // Whether a request is this server's to answer: addressed to its own address and port (Host,
  // and the authority of a target in absolute form), and asked for by no page from outside
  // this machine. The status that refuses it, else 0. Judged before its path is looked at, so
  // that a refused request learns nothing of what the root holds.
  unsigned refusal(const RequestHead& request) const;
  bool addressedHere(std::string_view authority) const;
  Reply answer(const RequestHead& request) const;
  // The regular file at `relative` (segments joined by "/", none of them "..", "." or hidden)
  // below the root, opened for reading; else the status to answer.
  Opened openBelowRoot(const std::string& relative) const;
  // Adds the listening socket to a worker's event set: the worker is woken alone
  // (EPOLLEXCLUSIVE) when a connection waits.
  bool watchListener(int epoll) {
    epoll_event listen{};
    listen.events = EPOLLIN | EPOLLEXCLUSIVE;
    listen.data.ptr = &listenFd;
    return ::epoll_ctl(epoll, EPOLL_CTL_ADD, listenFd, &listen) == 0;
  }
};

// One thread with its own epoll set: it accepts connections from the shared listening socket
// (woken alone, EPOLLEXCLUSIVE) and serves them until they close.
struct FileServer::Impl::Worker {
  struct Connection {
    int fd = -1;
    size_t slot = 0;  // index in `connections`
    uint32_t interest = 0;
    std::string in;  // received, not yet consumed
    uint64_t bodyToSkip = 0;
    // The reply in progress.
    bool replying = false;
    std::string out;
    size_t outSent = 0;
    int file = -1;
    uint64_t fileOffset = 0, fileLeft = 0;
    bool corked = false;
    bool closeAfterReply = false;
    bool lingering = false;  // output shut, input dropped until the client closes
    // Accepted in the place of a head closed for it (see kHeadClosableAfter).
    bool inPlaceOfHead = false;
    SteadyClock::time_point lastActivity;
    // When the request head now being read began: the connection's accept for its first
    // request (a connection that has sent nothing yet is a head too), else the arrival of its
    // first byte (or of a body being dropped); unset between requests. The head has the head
    // timeout from then on, however slowly its bytes come.
    std::optional<SteadyClock::time_point> headStarted;
    // Waiting for its first request, or in the middle of a head: what a full server closes,
    // the oldest first, to take a new connection.
    bool readingHead() const { return !replying && !lingering && headStarted.has_value(); }
  };
  // An accepted socket handed to another worker.
  struct Handed {
    int fd;
    bool inPlaceOfHead;
  };

  Impl& server;
  int epoll = -1;
  int wakeFd = -1;  // an eventfd: connections have been handed to this worker
  std::mutex inboxMutex;
  std::vector<Handed> inbox;  // accepted sockets handed to this worker
  std::atomic<int> load{0};  // connections held and handed
  std::vector<std::unique_ptr<Connection>> connections;
  // Connections closed while a batch of events is handled (one may be closed for another's
  // sake: a full server makes room): freed once the batch is done, since events later in it
  // may still name them. Their descriptor is -1.
  std::vector<std::unique_ptr<Connection>> closedInBatch;
  std::thread thread;
  std::chrono::milliseconds idle;
  std::chrono::milliseconds headTime;
  SteadyClock::time_point nextSweep;

  std::vector<Worker*> peers;  // all workers of the server, this one included; fixed while running

  int sendBuffer;  // as set at the start

  explicit Worker(Impl& impl)
      : server(impl),
        idle(std::chrono::seconds(impl.idleTimeout)),
        headTime(std::chrono::seconds(impl.headTimeout)),
        sendBuffer(impl.sendBuffer) {}
  ~Worker() {
    for (const Handed& handed : inbox) {  // handed over after this worker had stopped
      server.slots->give();
      ::close(handed.fd);
    }
    if (wakeFd >= 0) ::close(wakeFd);
    if (epoll >= 0) ::close(epoll);
  }

  void run();
  void acceptSome();
  void takeInbox();
  void adopt(int fd, bool inPlaceOfHead);
  // Every slot taken: the listening socket leaves the workers' event sets until one is given
  // back (giveSlot), unless one was given back meanwhile.
  void pauseAccepting();
  void giveSlot();
  // Every slot taken and a connection waiting: closes this worker's connection that has been
  // reading its head the longest, if it holds one, and takes its slot. A client that trickles a
  // head, or connects and says nothing, is then what makes room for a new connection, not the
  // client that waits. Sets `closed` when it closed one.
  enum class Room { Taken, NoneWaits, NoHead };
  Room takeSlotOfOldestHead(bool& closed);
  // A new connection waits in the listen queue.
  bool connectionWaits() const;
  // Reading its head at least kHeadClosableAfter, or any time for one accepted in the place of
  // another head: what a full server may close for a new connection.
  bool closableHead(const Connection& c, SteadyClock::time_point now) const;
  bool holdsClosableHead() const;
  // Closes the closable head (see closableHead) that has been read the longest; false when
  // there is none.
  bool closeOldestHead();
  void onEvent(Connection& c, uint32_t events);
  void setInterest(Connection& c, uint32_t interest);
  // Reads what has arrived; false when the connection is over.
  bool readInput(Connection& c);
  // Answers the complete requests in `in` while no reply is waiting for the socket.
  bool serveInput(Connection& c);
  void startReply(Connection& c, Reply reply, bool head, bool keepAlive, bool http10);
  // Writes the reply in progress; false when the connection is over.
  bool writeReply(Connection& c);
  void finishReply(Connection& c);
  void beginLinger(Connection& c);
  void close(Connection& c);
  void sweep(SteadyClock::time_point now);
};

void FileServer::Impl::Worker::run() {
  // sendfile raises SIGPIPE on a connection the client has reset; the error return is enough.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

  epoll_event events[256];
  auto sweepEvery = std::min({std::chrono::milliseconds(1000), idle / 4, headTime / 4});
  nextSweep = server.now() + sweepEvery;
  while (!server.stopping.load(std::memory_order_relaxed)) {
    int timeout = -1;
    if (!connections.empty()) {
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextSweep - server.now());
      wait = std::min(wait, sweepEvery);  // a clock of the tests' own may stand still
      timeout = int(std::max<int64_t>(0, wait.count()));
    }
    int n = ::epoll_wait(epoll, events, 256, timeout);
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      void* tag = events[i].data.ptr;
      if (tag == &server.listenFd)
        acceptSome();
      else if (tag == &wakeFd)
        takeInbox();
      else if (tag == &server.stopFd)
        break;
      else
        onEvent(*static_cast<Connection*>(tag), events[i].events);
    }
    closedInBatch.clear();
    auto now = server.now();
    // While new connections wait for a slot, every turn looks for a head to close (sweep).
    if (!connections.empty() &&
        (now >= nextSweep || server.acceptPaused.load(std::memory_order_relaxed))) {
      sweep(now);
      nextSweep = now + sweepEvery;
    }
  }
  // The event set stays open until every worker has ended: another may still be reaching it.
  while (!connections.empty()) close(*connections.back());
}

void FileServer::Impl::Worker::acceptSome() {
  // A burst of connections wakes one worker; each goes to the worker holding the fewest, so
  // that no thread is left with most of them while others idle.
  for (int i = 0; i < 64; ++i) {
    // A connection is taken only with a slot for it. Without one it waits in the listen queue:
    // refused, it would lose its request to a connection that its client has closed already
    // but whose close the workers have not read yet.
    bool closedAHead = false;
    if (!server.slots->take()) {
      switch (takeSlotOfOldestHead(closedAHead)) {
        case Room::Taken:
          break;
        case Room::NoneWaits:
          // The listening socket stays watched while a head here can make room: the next
          // connection is taken as soon as it comes, not at the next sweep.
          if (!holdsClosableHead()) pauseAccepting();
          return;
        case Room::NoHead:
          if (closedAHead) {  // another worker took the slot given back: try again
            server.takeHeadClosedForWaiting();
            continue;
          }
          pauseAccepting();
          return;
      }
    }
    int fd = ::accept4(server.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {  // EAGAIN: another worker took it; or out of descriptors
      // The head closed for it is matched by no accept: no later connection takes its place.
      if (closedAHead) server.takeHeadClosedForWaiting();
      giveSlot();
      return;
    }
    const bool inPlaceOfHead = server.takeHeadClosedForWaiting();
    Worker* target = this;
    for (Worker* worker : peers)
      if (worker->load.load(std::memory_order_relaxed) <
          target->load.load(std::memory_order_relaxed))
        target = worker;
    target->load.fetch_add(1, std::memory_order_relaxed);
    if (target == this) {
      adopt(fd, inPlaceOfHead);
      continue;
    }
    {
      std::lock_guard lock(target->inboxMutex);
      target->inbox.push_back({fd, inPlaceOfHead});
    }
    uint64_t one = 1;
    (void)!::write(target->wakeFd, &one, sizeof one);
  }
}

void FileServer::Impl::Worker::pauseAccepting() {
  std::lock_guard lock(server.acceptMutex);
  if (server.acceptPaused || server.stopping) return;
  // Paused first, then the slots looked at again: a slot given back before this sees it free,
  // one given back after it sees the pause (giveSlot) and ends it.
  server.acceptPaused = true;
  if (server.slots->anyFree()) {
    server.acceptPaused = false;
    return;
  }
  for (Worker* worker : peers) ::epoll_ctl(worker->epoll, EPOLL_CTL_DEL, server.listenFd, nullptr);
}

void FileServer::Impl::Worker::giveSlot() {
  server.slots->give();
  if (!server.acceptPaused) return;
  std::lock_guard lock(server.acceptMutex);
  if (!server.acceptPaused || server.stopping || !server.slots->anyFree()) return;
  for (Worker* worker : peers) server.watchListener(worker->epoll);
  server.acceptPaused = false;
}

bool FileServer::Impl::Worker::connectionWaits() const {
  pollfd waiting{server.listenFd, POLLIN, 0};
  return ::poll(&waiting, 1, 0) == 1;
}

FileServer::Impl::Worker::Room FileServer::Impl::Worker::takeSlotOfOldestHead(bool& closed) {
  // Only for a connection that waits: an accept that finds none closes nobody.
  if (!connectionWaits()) return Room::NoneWaits;
  closed = closeOldestHead();
  // Another worker may take the slot given back before this one does.
  return closed && server.slots->take() ? Room::Taken : Room::NoHead;
}

bool FileServer::Impl::Worker::closableHead(const Connection& c,
                                            SteadyClock::time_point now) const {
  return c.readingHead() && (c.inPlaceOfHead || now - *c.headStarted >= kHeadClosableAfter);
}

bool FileServer::Impl::Worker::holdsClosableHead() const {
  const auto now = server.now();
  for (const auto& c : connections)
    if (closableHead(*c, now)) return true;
  return false;
}

bool FileServer::Impl::Worker::closeOldestHead() {
  const auto now = server.now();
  auto closable = [&](const Connection& c) { return closableHead(c, now); };
  for (size_t tries = connections.size(); tries-- > 0;) {
    Connection* oldest = nullptr;
    for (auto& c : connections)
      if (closable(*c) && (!oldest || *c->headStarted < *oldest->headStarted)) oldest = c.get();
    if (!oldest) return false;
    // What it has sent is read first: a client whose request has come meanwhile is answered,
    // not closed for a slow one, and one that has gone gives its slot back.
    const bool alive = readInput(*oldest) && (oldest->lingering || serveInput(*oldest));
    if (!alive || closable(*oldest)) {
      close(*oldest);
      server.headsClosedForWaiting.fetch_add(1, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

void FileServer::Impl::Worker::takeInbox() {
  uint64_t count;
  (void)!::read(wakeFd, &count, sizeof count);
  std::vector<Handed> handed;
  {
    std::lock_guard lock(inboxMutex);
    handed.swap(inbox);
  }
  for (const Handed& h : handed) adopt(h.fd, h.inPlaceOfHead);
}

void FileServer::Impl::Worker::adopt(int fd, bool inPlaceOfHead) {
  auto c = std::make_unique<Connection>();
  c->fd = fd;
  c->slot = connections.size();
  c->inPlaceOfHead = inPlaceOfHead;
  // Its first request's head has the head timeout from now: a connection that sends nothing
  // is a head that never ends.
  c->lastActivity = server.now();
  c->headStarted = c->lastActivity;
  c->in.reserve(512);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = c.get();
  if (::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
    giveSlot();
    load.fetch_sub(1, std::memory_order_relaxed);
    ::close(fd);
    return;
  }
  c->interest = EPOLLIN;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &kUnsentLowWater, sizeof kUnsentLowWater);
  if (sendBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  connections.push_back(std::move(c));
}

void FileServer::Impl::Worker::setInterest(Connection& c, uint32_t interest) {
  if (c.interest == interest) return;
  epoll_event event{};
  event.events = interest;
  event.data.ptr = &c;
  ::epoll_ctl(epoll, EPOLL_CTL_MOD, c.fd, &event);
  c.interest = interest;
}

void FileServer::Impl::Worker::onEvent(Connection& c, uint32_t events) {
  if (c.fd < 0) return;  // closed earlier in this batch
  bool alive = true;
  if (c.replying) {
    alive = (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) ? writeReply(c) : true;
    if (alive && !c.replying && !c.lingering) alive = serveInput(c);
  } else if (events & (EPOLLIN | EPOLLERR | EPOLLHUP)) {
    alive = readInput(c);
    if (alive && !c.lingering) alive = serveInput(c);
  }
  if (!alive) close(c);
}

bool FileServer::Impl::Worker::readInput(Connection& c) {
  char buffer[16384];
  ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  // What a closing connection still receives is dropped and does not extend its linger.
  if (c.lingering) return true;
  c.lastActivity = server.now();
  std::string_view data(buffer, size_t(n));
  if (c.bodyToSkip) {
    size_t skip = size_t(std::min<uint64_t>(c.bodyToSkip, data.size()));
    c.bodyToSkip -= skip;
    data.remove_prefix(skip);
  }
  c.in.append(data);
  if (c.in.empty() && c.bodyToSkip == 0)
    c.headStarted.reset();  // a dropped body has ended: the connection waits idle
  else if (!c.headStarted)
    c.headStarted = c.lastActivity;
  return true;
}

bool FileServer::Impl::Worker::serveInput(Connection& c) {
  while (!c.replying && !c.lingering && !c.in.empty()) {
    Parsed parsed = parseRequestHead(c.in);
    if (parsed.outcome == ParseOutcome::NeedMore) return true;
    if (parsed.outcome == ParseOutcome::Drop) return false;
    if (parsed.outcome == ParseOutcome::Error) {
      c.in.clear();
      startReply(c, errorReply(parsed.status), false, false, false);
    } else {
      const RequestHead& head = parsed.head;
      c.in.erase(0, parsed.consumed);
      c.headStarted.reset();  // the reply's time is the idle timeout's
      bool keepAlive = head.http10 ? hasToken(head.connection, "keep-alive")
                                   : !hasToken(head.connection, "close");
      Reply reply;
      if (head.contentLength) {
        auto length = digits(*head.contentLength);
        if (!length) {
          c.in.clear();
          startReply(c, errorReply(400), false, false, head.http10);
          return writeReply(c);
        }
        size_t now = size_t(std::min<uint64_t>(*length, c.in.size()));
        c.in.erase(0, now);
        c.bodyToSkip = *length - now;
      }
      if (head.hasTransferEncoding) {
        // A body in chunks is not read: the reply is the last thing on this connection.
        keepAlive = false;
        c.in.clear();
      }
      if (unsigned status = server.refusal(head)) {
        reply = errorReply(status);
        keepAlive = false;
      } else {
        reply = server.answer(head);
      }
      startReply(c, std::move(reply), head.method == "HEAD", keepAlive, head.http10);
    }
    if (!writeReply(c)) return false;
  }
  return true;
}

void FileServer::Impl::Worker::startReply(Connection& c, Reply reply, bool head, bool keepAlive,
                                          bool http10) {
  uint64_t length = reply.file >= 0 ? reply.length : reply.text.size();
  std::string& out = c.out;
  out.clear();
  out += "HTTP/1.1 ";
  out += std::to_string(reply.status);
  out += ' ';
  out += reasonPhrase(reply.status);
  out += "\r\nDate: ";
  out += httpDate();
  out += "\r\n";
  for (auto& [name, value] : reply.headers) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  out += "Content-Length: ";
  out += std::to_string(length);
  out += "\r\n";
  if (!keepAlive)
    out += "Connection: close\r\n";
  else if (http10)
    out += "Connection: keep-alive\r\n";
  out += "\r\n";
  if (!head) out += reply.text;
  c.outSent = 0;
  c.replying = true;
  c.closeAfterReply = !keepAlive;
  if (reply.file >= 0 && (head || reply.length == 0)) {
    ::close(reply.file);
    reply.file = -1;
  }
  c.file = reply.file;
  c.fileOffset = reply.offset;
  c.fileLeft = c.file >= 0 ? reply.length : 0;
}

bool FileServer::Impl::Worker::writeReply(Connection& c) {
  // The head and the body leave in full segments, the head in the first one with the start of
  // the body: the socket is corked until the last byte is queued. A head pushed out alone ahead
  // of the body keeps a client's receive buffer from ever growing past its first size (the
  // kernel sizes it from round trips that it measures on full segments); the client then reads
  // through a small window at a far higher cost per byte.
  if (c.file >= 0 && !c.corked) {
    int on = 1;
    ::setsockopt(c.fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    c.corked = true;
  }
  while (c.outSent < c.out.size()) {
    ssize_t n = ::send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        setInterest(c, EPOLLOUT);
        return true;
      }
      return false;
    }
    c.outSent += size_t(n);
    c.lastActivity = server.now();
  }
  if (c.fileLeft > 0) {
    off_t offset = off_t(c.fileOffset);
    ssize_t n =
        ::sendfile(c.fd, c.file, &offset, size_t(std::min<uint64_t>(c.fileLeft, kSendfileChunk)));
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        setInterest(c, EPOLLOUT);
        return true;
      }
      return false;
    }
    if (n == 0) return false;  // the file has shrunk: the promised length cannot be sent
    c.fileOffset += uint64_t(n);
    c.fileLeft -= uint64_t(n);
    c.lastActivity = server.now();
    if (c.fileLeft > 0) {
      // The rest when the socket has sent most of what waits in it (see kUnsentLowWater),
      // after the other connections of this worker.
      setInterest(c, EPOLLOUT);
      return true;
    }
  }
  finishReply(c);
  return true;
}

void FileServer::Impl::Worker::finishReply(Connection& c) {
  if (c.file >= 0) {
    ::close(c.file);
    c.file = -1;
  }
  if (c.corked) {  // uncorking sends the last, partial segment
    int off = 0;
    ::setsockopt(c.fd, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
    c.corked = false;
  }
  c.replying = false;
  c.out.clear();
  c.out.shrink_to_fit();
  // Bytes of the next request (or of a body to drop) that came with this one: its head's
  // time runs from now.
  if (!c.in.empty() || c.bodyToSkip > 0) c.headStarted = server.now();
  if (c.closeAfterReply)
    beginLinger(c);
  else
    setInterest(c, EPOLLIN);
}

void FileServer::Impl::Worker::beginLinger(Connection& c) {
  ::shutdown(c.fd, SHUT_WR);
  c.lingering = true;
  c.in.clear();
  c.headStarted.reset();
  c.lastActivity = server.now();
  setInterest(c, EPOLLIN);
}

void FileServer::Impl::Worker::close(Connection& c) {
  if (c.file >= 0) ::close(c.file);
  ::epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
  ::close(c.fd);
  c.fd = -1;
  c.file = -1;
  giveSlot();
  load.fetch_sub(1, std::memory_order_relaxed);
  size_t slot = c.slot;
  closedInBatch.push_back(std::move(connections[slot]));
  if (slot + 1 != connections.size()) {
    connections[slot] = std::move(connections.back());
    connections[slot]->slot = slot;
  }
  connections.pop_back();
}

void FileServer::Impl::Worker::sweep(SteadyClock::time_point now) {
  for (size_t i = connections.size(); i-- > 0;) {
    Connection& c = *connections[i];
    auto limit = c.lingering ? std::min<SteadyClock::duration>(idle, kLingerTime) : idle;
    if (now - c.lastActivity >= limit ||
        (c.headStarted && !c.replying && now - *c.headStarted >= headTime))
      close(c);
  }
  // New connections wait while every slot is taken: one reading its head makes room, as at an
  // accept (the slot given back lets the workers accept again). With none waiting nobody is
  // closed: a connection just taken in the place of a head may not have sent its request yet.
  if (server.acceptPaused.load(std::memory_order_relaxed) && connectionWaits()) closeOldestHead();
}

// Nothing on the way to the file may lead out of the root: the kernel resolves the path beneath
// the root's folder (RESOLVE_BENEATH: a link at any place of the path that points out of it
// fails, and so does an absolute one), or, where openat2 is refused (an old kernel, a seccomp
// profile), openBeneath walks it with the same rules. The file is opened without blocking, so that a named
// pipe in its place waits for no writer and a device or socket answers at once, and what was
// opened is looked at, not the path again (which may have changed since): it must be a regular
// file, and the path it really has must hold no hidden name (as a link inside the root that
// points at one would give).
Opened FileServer::Impl::openBelowRoot(const std::string& relative) const {
  Opened opened;
  const int root = ::open(realRoot.empty() ? "/" : realRoot.c_str(),
                          O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return opened;
  // O_NONBLOCK changes nothing for the reads of a regular file.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = -1;
  if (useOpenat2) {
    open_how how{};
    how.flags = kFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // EAGAIN: a rename elsewhere raced with the walk; it is tried again a few times.
    for (int tries = 0; tries < 4; ++tries) {
      fd = static_cast<int>(::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how));
      if (fd >= 0 || (errno != EAGAIN && errno != EINTR)) break;
    }
  } else {
    fd = openBeneath(root, relative, kFlags);
  }
  const int error = errno;
  ::close(root);
  if (fd < 0) {
    opened.status = error == EXDEV ? 403 : 404;
    return opened;
  }
  auto refuse = [&](unsigned status) {
    ::close(fd);
    opened.status = status;
    return opened;
  };
  if (::fstat(fd, &opened.info) != 0 || !S_ISREG(opened.info.st_mode)) return refuse(404);

  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char real[PATH_MAX];
  const ssize_t length = ::readlink(link, real, sizeof real);
  if (length <= 0 || size_t(length) >= sizeof real) return refuse(404);
  std::string_view path(real, size_t(length));
  if (path.size() <= realRoot.size() || path.compare(0, realRoot.size(), realRoot) != 0 ||
      path[realRoot.size()] != '/')
    return refuse(403);
  if (hasHiddenSegment(path.substr(realRoot.size() + 1), servedHiddenTop)) return refuse(404);
  opened.fd = fd;
  opened.realPath = path;
  return opened;
}

// Its own address as a client names it: 127.0.0.1 or localhost, with its port (80 when none is
// named). Any other name is one that a page's browser was made to look up as 127.0.0.1.
bool FileServer::Impl::addressedHere(std::string_view text) const {
  auto authority = parseAuthority(text);
  return authority && (authority->host == "127.0.0.1" || authority->host == "localhost") &&
         authority->port.value_or(80) == ownPort;
}

unsigned FileServer::Impl::refusal(const RequestHead& request) const {
  // HTTP/1.1 asks for one Host field; an HTTP/1.0 client that sends none says nothing of whom
  // it asks either.
  if (request.hostFields != 1) return 400;
  auto target = splitTarget(request.target);
  if (!addressedHere(request.host) ||
      (target && target->authority && !addressedHere(*target->authority)))
    return 421;
  if (request.foreignPage) return 403;
  // A browser that names no page of this machine (a page's referrer policy leaves its address
  // out): only what the user asked for (a typed address) or what a page of this machine's
  // address asked for (same site), as far as its Sec-Fetch-Site says.
  const bool browser = request.fetchFields || (request.browserAgent && !servedBrowserAgents);
  if (browser && !request.loopbackPage) {
    const std::string site = request.fetchSite.value_or("");
    if (!equalsIgnoringCase(site, "none") && !equalsIgnoringCase(site, "same-origin") &&
        !equalsIgnoringCase(site, "same-site"))
      return 403;
  }
  return 0;
}

Reply FileServer::Impl::answer(const RequestHead& request) const {
  bool head = request.method == "HEAD";
  if (!head && request.method != "GET")
    return textReply(405, "Method Not Allowed\n", {{"Allow", "GET, HEAD"}});

  auto target = splitTarget(request.target);
  auto path = target ? decodePath(target->path) : std::nullopt;
  if (!path) return textReply(400, "Bad Request\n");

  // Segments below the root: empty ones and "." are skipped, ".." is refused outright, and a
  // hidden name (one that starts with a dot, but for a top folder served by the rule) is not
  // there for a client.
  std::string relative;
  size_t start = 0;
  while (start <= path->size()) {
    size_t slash = path->find('/', start);
    if (slash == std::string::npos) slash = path->size();
    std::string_view segment(path->data() + start, slash - start);
    if (segment == "..") return textReply(403, "Forbidden\n");
    if (!segment.empty() && segment != ".") {
      if (!relative.empty()) relative += '/';
      relative += segment;
    }
    start = slash + 1;
  }
  if (relative.empty() || hasHiddenSegment(relative, servedHiddenTop))
    return textReply(404, "Not Found\n");

  Opened opened = openBelowRoot(relative);
  if (opened.fd < 0)
    return textReply(opened.status, opened.status == 403 ? "Forbidden\n" : "Not Found\n");
  const int fd = opened.fd;
  const struct stat& info = opened.info;
  const std::string& real = opened.realPath;
  uint64_t size = uint64_t(info.st_size);

  // A playlist whose loopback addresses name this run's port: served from its rewritten text.
  std::optional<std::string> rewritten;
  if (rewrittenPlaylists && isPlaylistName(real)) {
    if (auto text = readWhole(fd, size, FileServer::kMaxRewrittenPlaylist)) {
      rewritten = playlistForPort(*text, ownPort);
      size = rewritten->size();
    }
  }

  ByteRangeAnswer range = answerForRange(request.range, size);
  if (range.kind == ByteRangeAnswer::Kind::Unsatisfiable) {
    ::close(fd);
    return textReply(
        416, "Range Not Satisfiable\n",
        {{"Content-Range", "bytes */" + std::to_string(size)}, {"Accept-Ranges", "bytes"}});
  }

  Reply reply;
  reply.file = fd;  // the reply owns the descriptor from here on
  reply.length = size;
  reply.headers.push_back({"Content-Type", mediaTypeForFileName(real)});
  reply.headers.push_back({"Accept-Ranges", "bytes"});
  if (range.kind == ByteRangeAnswer::Kind::Partial) {
    reply.status = 206;
    reply.offset = range.first;
    reply.length = range.last - range.first + 1;
    reply.headers.push_back({"Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                  std::to_string(range.last) + "/" +
                                                  std::to_string(size)});
  }
  if (rewritten) {
    ::close(fd);
    reply.file = -1;
    reply.text = rewritten->substr(size_t(reply.offset), size_t(reply.length));
  }
  return reply;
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

void FileServer::setRequestHeadTimeout(int seconds) {
  std::lock_guard lock(impl_->mutex);
  impl_->headTimeout = static_cast<unsigned>(std::max(1, seconds));
}

void FileServer::setClock(std::shared_ptr<const kit::Clock> clock) {
  std::lock_guard lock(impl_->mutex);
  impl_->clockAsSet = std::move(clock);
}

void FileServer::setOpenat2AllowedForTesting(bool allowed) {
  std::lock_guard lock(impl_->mutex);
  impl_->openat2Allowed = allowed;
}

bool FileServer::usesOpenat2() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->useOpenat2;
}

void FileServer::setSendBufferSize(int bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->sendBuffer = std::max(0, bytes);
}

void FileServer::setConnectionLimit(int connections) {
  std::lock_guard lock(impl_->mutex);
  impl_->connectionLimit = static_cast<unsigned>(std::max(0, connections));
}

void FileServer::setServesHiddenTopFolder(std::function<bool(std::string_view name)> serves) {
  std::lock_guard lock(impl_->mutex);
  impl_->hiddenTopFolder = std::move(serves);
}

void FileServer::setRewritesLoopbackPlaylists(bool rewrites) {
  std::lock_guard lock(impl_->mutex);
  impl_->rewritesPlaylists = rewrites;
}

void FileServer::setServesBrowserAgents(bool serves) {
  std::lock_guard lock(impl_->mutex);
  impl_->servesBrowserAgents = serves;
}

bool FileServer::start(kit::Error* error) {
  stop();
  std::lock_guard lock(impl_->mutex);
  Impl& impl = *impl_;
  auto fail = [&](int64_t code, std::string message) {
    if (impl.listenFd >= 0) ::close(impl.listenFd);
    if (impl.stopFd >= 0) ::close(impl.stopFd);
    impl.listenFd = impl.stopFd = -1;
    if (error) *error = kit::Error{kFileServerErrorDomain, code, std::move(message), {}};
    return false;
  };
  char resolved[PATH_MAX];
  struct stat info {};
  if (impl.root.empty() || !::realpath(impl.root.c_str(), resolved) ||
      ::stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode))
    return fail(ENOENT, "document root is not a folder: " + impl.root);
  impl.realRoot = resolved;
  impl.servedHiddenTop = impl.hiddenTopFolder;
  impl.servedBrowserAgents = impl.servesBrowserAgents;
  impl.rewrittenPlaylists = impl.rewritesPlaylists;
  impl.clock = impl.clockAsSet;
  impl.useOpenat2 = impl.openat2Allowed && openat2Serves(resolved);
  if (impl.realRoot == "/") impl.realRoot.clear();  // "/" + relative below

  if (impl.port < 0 || impl.port > 65535) return fail(EINVAL, "bad port");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(impl.port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

  // One listening socket for all workers (no SO_REUSEPORT: another server must not be able to
  // share the port). The backlog queues connections that the workers have not taken yet.
  impl.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int on = 1;
  if (impl.listenFd < 0 ||
      ::setsockopt(impl.listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(impl.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(impl.listenFd, int(kListenBacklog)) != 0)
    return fail(EADDRINUSE, "cannot listen on port " + std::to_string(impl.port));
  socklen_t length = sizeof address;
  ::getsockname(impl.listenFd, reinterpret_cast<sockaddr*>(&address), &length);
  impl.boundPort = ntohs(address.sin_port);
  impl.ownPort = uint16_t(impl.boundPort);

  impl.stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (impl.stopFd < 0) return fail(errno, "cannot create the stop event");
  impl.stopping = false;
  // Every worker can hold all the connections.
  impl.slots = std::make_unique<ConnectionSlots>(
      impl.connectionLimit > 0 ? std::min(impl.connectionLimit, connectionLimit())
                               : connectionLimit());
  impl.acceptPaused = false;
  impl.headsClosedForWaiting = 0;
  for (int i = 0; i < impl.threads; ++i) {
    auto worker = std::make_unique<Impl::Worker>(impl);
    worker->epoll = ::epoll_create1(EPOLL_CLOEXEC);
    worker->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event stopEvent{};
    stopEvent.events = EPOLLIN;
    stopEvent.data.ptr = &impl.stopFd;
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.ptr = &worker->wakeFd;
    if (worker->epoll < 0 || worker->wakeFd < 0 ||
        ::epoll_ctl(worker->epoll, EPOLL_CTL_ADD, worker->wakeFd, &wake) != 0 ||
        !impl.watchListener(worker->epoll) ||
        ::epoll_ctl(worker->epoll, EPOLL_CTL_ADD, impl.stopFd, &stopEvent) != 0)
      break;
    impl.workers.push_back(std::move(worker));
  }
  if (impl.workers.size() != size_t(impl.threads)) {
    impl.workers.clear();
    impl.boundPort = 0;
    return fail(EMFILE, "cannot create the workers' event sets");
  }
  std::vector<Impl::Worker*> peers;
  for (auto& worker : impl.workers) peers.push_back(worker.get());
  for (auto& worker : impl.workers) worker->peers = peers;
  for (auto& worker : impl.workers) worker->thread = std::thread([w = worker.get()] { w->run(); });
  return true;
}

void FileServer::stop() {
  std::vector<std::unique_ptr<Impl::Worker>> workers;
  int stopFd;
  {
    std::lock_guard lock(impl_->mutex);
    workers = std::move(impl_->workers);
    impl_->workers.clear();
    stopFd = impl_->stopFd;
    impl_->boundPort = 0;
    if (!workers.empty()) impl_->stopping = true;
  }
  if (stopFd >= 0) {
    uint64_t one = 1;
    (void)!::write(stopFd, &one, sizeof one);
  }
  for (auto& worker : workers) worker->thread.join();
  workers.clear();
  // The workers have ended: what they shared goes now.
  std::lock_guard lock(impl_->mutex);
  if (impl_->listenFd >= 0) ::close(impl_->listenFd);
  if (impl_->stopFd >= 0) ::close(impl_->stopFd);
  impl_->listenFd = impl_->stopFd = -1;
  impl_->slots.reset();
}

bool FileServer::isRunning() const {
  std::lock_guard lock(impl_->mutex);
  return !impl_->workers.empty();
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
