#include "tools/api-sandbox/ApiSandbox.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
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
#include <thread>

#include "kit/core/Json.h"
#include "kit/core/Settings.h"
#include "kit/crypto/Base64.h"
#include "kit/crypto/Des.h"
#include "tools/api-sandbox/SandboxData.h"
#include "tools/api-sandbox/SandboxLog.h"

namespace sandbox {
namespace {

constexpr const char* kEnvelopeContentType = "text/html; charset=UTF-8";
constexpr const char* kPlainContentType = "application/json; charset=UTF-8";
constexpr const char* kStaticPrefix = "/static/";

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

// Percent-decoding of one form component; "+" is a space.
std::string formDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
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

// The accepted socket that carries this request: the one whose peer port is the request's
// remote port and whose own port is the server's. httplib does not hand its sockets to handlers,
// and closing the connection without any answer needs it.
int connectionSocket(const httplib::Request& req) {
  int found = -1;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return found;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    int fd = std::atoi(entry->d_name);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockaddr_storage peer{}, local{};
    socklen_t peerLength = sizeof peer, localLength = sizeof local;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
    if (portOf(peer) == std::to_string(req.remote_port) &&
        portOf(local) == std::to_string(req.local_port)) {
      found = fd;
      break;
    }
  }
  closedir(dir);
  return found;
}

// The one byte range of a "Range" header, clamped to a file of `size` bytes. A header that is
// not a byte range is ignored (the whole file is served), as HTTP asks.
struct ByteRange {
  uint64_t first = 0, last = 0;
};
enum class RangeRequest { None, Single, Unsatisfiable, Multiple };

RangeRequest parseRange(const std::string& header, uint64_t size, ByteRange& range) {
  if (header.empty()) return RangeRequest::None;
  const std::string unit = "bytes=";
  if (!startsWith(lowercase(header), unit)) return RangeRequest::None;
  std::string spec = header.substr(unit.size());
  if (spec.find(',') != std::string::npos) return RangeRequest::Multiple;
  spec.erase(std::remove(spec.begin(), spec.end(), ' '), spec.end());
  size_t dash = spec.find('-');
  if (dash == std::string::npos) return RangeRequest::None;
  std::string from = spec.substr(0, dash), to = spec.substr(dash + 1);
  auto digits = [](const std::string& s) {
    return !s.empty() && s.size() <= 18 && std::all_of(s.begin(), s.end(), ::isdigit);
  };
  if (from.empty()) {  // the last N bytes
    if (!digits(to)) return RangeRequest::None;
    uint64_t count = std::stoull(to);
    if (count == 0 || size == 0) return RangeRequest::Unsatisfiable;
    range.first = count >= size ? 0 : size - count;
    range.last = size - 1;
    return RangeRequest::Single;
  }
  if (!digits(from) || (!to.empty() && !digits(to))) return RangeRequest::None;
  range.first = std::stoull(from);
  if (!to.empty() && std::stoull(to) < range.first) return RangeRequest::None;  // malformed
  if (range.first >= size) return RangeRequest::Unsatisfiable;
  range.last = to.empty() ? size - 1 : std::min<uint64_t>(std::stoull(to), size - 1);
  return RangeRequest::Single;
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
  for (auto& [name, value] : headers) object[name] = looksSecret(name) ? "***" : value;
  return kit::dumpJson(object);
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

std::string encryptEnvelope(const nlohmann::json& envelope, const std::string& key) {
  auto cipher = kit::crypto::desCbcEncrypt(kit::dumpJson(envelope), key);
  return cipher ? kit::crypto::base64Encode(*cipher) : std::string();
}

struct ApiSandbox::Impl {
  Options options;
  std::string key;
  RequestLog log;

  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  std::string lastError;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;  // a request was recorded, or the server is stopping
  bool stopping = false;
  std::map<std::string, std::deque<Reply>> scripts;
  std::map<std::string, Reply> fixedReplies;
  std::vector<RecordedRequest> recorded;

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

  void decryptContent(RecordedRequest& record) const {
    auto it = record.fields.find("content");
    if (it == record.fields.end()) return;
    auto cipher = kit::crypto::base64Decode(it->second);
    if (!cipher) return;
    auto plain = kit::crypto::desCbcDecrypt(*cipher, key);
    if (!plain) return;
    record.params = kit::parseJson(*plain);
  }

  void remember(const RecordedRequest& record) {
    {
      std::lock_guard lock(mutex);
      recorded.push_back(record);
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
    std::map<std::string, std::string> fields = record.fields;
    bool hadContent = fields.erase("content") > 0;
    if (record.params) {
      line += " params=" + kit::dumpJson(maskSecrets(*record.params));
    } else if (hadContent) {
      line += " params=<content did not decrypt>";
    }
    if (!fields.empty()) {
      nlohmann::json object = nlohmann::json::object();
      for (auto& [name, value] : fields) object[name] = value;
      line += " fields=" + kit::dumpJson(maskSecrets(object));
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

  // One API request (anything outside /static/), after its body was read.
  void answer(const httplib::Request& req, httplib::Response& res, RecordedRequest record) {
    decryptContent(record);
    remember(record);
    std::string line = describeRequest(record);

    std::optional<Reply> scripted = scriptedReply(record.path);
    if (!scripted) {
      DataAnswer data = answerFromData(options.dataDir, record.path,
                                       record.params.value_or(nlohmann::json::object()), baseURL());
      switch (data.source) {
        case DataAnswer::Source::File:
          line += data.plain ? " -> data file, plain" : " -> data file";
          if (data.caseIndex >= 0) line += " case " + std::to_string(data.caseIndex);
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
    if (reply.delay > 0) line += " after " + std::to_string(reply.delay) + " s";
    log.write(line);

    if (!waitOut(reply.delay)) {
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
    if (startsWith(req.path, kStaticPrefix)) {  // static paths the pre-routing step let through
      res.status = 404;
      return;
    }
    // An API answer is never cut to a byte range, whatever the client asked for.
    const_cast<httplib::Request&>(req).ranges.clear();
    answer(req, res, recordOf(req));
  }

  void answerPost(const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& reader) {
    RecordedRequest record = recordOf(req);
    if (req.is_multipart_form_data()) {
      std::vector<httplib::MultipartFormData> parts;
      reader(
          [&](const httplib::MultipartFormData& header) {
            parts.push_back(header);
            return true;
          },
          [&](const char* data, size_t length) {
            if (!parts.empty()) parts.back().content.append(data, length);
            return true;
          });
      for (auto& part : parts) {
        if (part.filename.empty()) {
          record.fields.insert_or_assign(part.name, part.content);
        } else {
          record.files.push_back({part.name, part.filename, part.content_type, part.content});
        }
      }
    } else {
      reader([&](const char* data, size_t length) {
        record.rawBody.append(data, length);
        return true;
      });
      if (startsWith(lowercase(req.get_header_value("Content-Type")),
                     "application/x-www-form-urlencoded")) {
        std::map<std::string, std::string> bodyFields;
        parseForm(record.rawBody, bodyFields);
        for (auto& [name, value] : bodyFields) record.fields.insert_or_assign(name, value);
      }
    }
    answer(req, res, std::move(record));
  }

  // Files under /static/ with single byte ranges. httplib's own range handling is bypassed:
  // it trusts the client's range end and serves multi-range requests wrongly.
  httplib::Server::HandlerResponse serveStatic(const httplib::Request& req,
                                               httplib::Response& res) {
    if (!startsWith(req.path, kStaticPrefix)) return httplib::Server::HandlerResponse::Unhandled;
    RecordedRequest record = recordOf(req);
    remember(record);
    std::string line = describeRequest(record);
    auto finish = [&](int status, const std::string& outcome) {
      res.status = status;
      log.write(line + " -> " + outcome);
      return httplib::Server::HandlerResponse::Handled;
    };

    if (req.method != "GET" && req.method != "HEAD") return finish(405, "405 not GET");
    std::string relative = req.path.substr(std::strlen(kStaticPrefix));
    if (!isSafeRelativePath(relative) || options.staticDir.empty()) {
      return finish(404, "404 refused path");
    }
    std::error_code error;
    auto root = std::filesystem::weakly_canonical(options.staticDir, error);
    auto file = std::filesystem::weakly_canonical(root / relative, error);
    auto inside = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (error || inside.first != root.end() || !std::filesystem::is_regular_file(file, error)) {
      return finish(404, "404 no such file");
    }
    uint64_t size = std::filesystem::file_size(file, error);
    if (error) return finish(404, "404 unreadable");

    // Range handling is ours from here on; httplib must not slice the answer again.
    const_cast<httplib::Request&>(req).ranges.clear();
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
  }

  auto server = std::make_unique<httplib::Server>();
  // One request per connection, and a short wait for it: idle connections would otherwise hold
  // worker threads, and so `stop`, for seconds.
  server->set_keep_alive_max_count(1);
  // httplib's default socket options include SO_REUSEPORT, which lets a second server bind a
  // port that is in use and share its connections; a busy port must be an error instead.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server->set_keep_alive_timeout(2);
  server->set_pre_routing_handler([&impl](const httplib::Request& req, httplib::Response& res) {
    return impl.serveStatic(req, res);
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
  impl.port = port;
  impl.server = std::move(server);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  impl.thread = std::thread([server = impl.server.get(), finished] {
    server->listen_after_bind();
    *finished = true;
  });
  // httplib's stop() does nothing until the accept loop runs; wait for it, so that a stop right
  // after the start cannot be lost.
  while (!impl.server->is_running() && !*finished) {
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
}

std::vector<RecordedRequest> ApiSandbox::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

void ApiSandbox::clearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->recorded.clear();
}

bool ApiSandbox::waitForRequests(size_t count, double timeoutSeconds) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                 [&] { return impl_->recorded.size() >= count; });
}

nlohmann::json ApiSandbox::envelopeFor(const std::string& path,
                                       const nlohmann::json& params) const {
  return answerFromData(impl_->options.dataDir, path, params, impl_->baseURL()).body;
}

}  // namespace sandbox
