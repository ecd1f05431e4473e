#pragma once

// A loopback HTTP server whose replies a test scripts: per route (method and path) a queue of
// replies used once each, then the route's default reply, then 404. Every request is
// recorded. Replies can be delayed, paced to a rate, can drop the connection or stall until
// stop() or until the test opens a gate, also after part of their body; files can be served
// with byte ranges.
//
// Binds 127.0.0.1 on a free port and serves from threads of its own; stop() (and the
// destructor) returns promptly, cutting stalled and idle connections.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kit::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Holds stalled replies (see ScriptedReply::gate) until the test opens it; opening is for good.
class ReplyGate {
 public:
  void open();
  bool isOpen() const;

 private:
  friend class ScriptedHttpServer;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

struct ScriptedReply {
  enum class Action {
    Answer,  // send the reply
    Drop,    // close the connection instead (after `partialBody` bytes, when set)
    Stall,   // answer nothing until stop(), then close (after `partialBody` bytes, when set)
  };

  int status = 200;
  HeaderList headers;
  std::string body;
  std::string contentType = "text/plain";  // a Content-Type in `headers` wins
  double delay = 0;  // real seconds before the reply starts; stop() cuts it short
  Action action = Action::Answer;
  // With Drop or Stall: send the status, the headers (Content-Length of the whole body) and
  // this many bytes of the body first. With a paced Answer: these bytes go at once, and the
  // pace starts after them.
  std::optional<size_t> partialBody;
  // With Answer and above 0: the body goes out at about this many bytes a second (in
  // 50 small steps a second), as over a slow link; stop() cuts it short.
  double bytesPerSecond = 0;
  // With Stall after `partialBody` bytes: when this gate opens, the rest of the body follows
  // and the reply ends normally, as over a link that came back. stop() still cuts it.
  std::shared_ptr<ReplyGate> gate;

  static ScriptedReply text(int status, std::string body, std::string contentType = "text/plain");
  static ScriptedReply redirect(int status, std::string location);
  static ScriptedReply drop();
  static ScriptedReply stall();
};

struct RecordedPart {
  std::string name;
  std::string fileName;
  std::string contentType;
  std::string data;
};

struct RecordedRequest {
  std::string method;
  std::string path;        // without the query, not decoded
  std::string query;       // raw, without "?"
  HeaderList queryParams;  // decoded, in order
  // As received, names sorted without case, repeats in order. cpp-httplib 0.11 decodes %XX
  // sequences in header values; a value with a literal "%41" is recorded as "A".
  HeaderList headers;
  std::string body;                 // the raw body; empty for multipart/form-data (see parts)
  HeaderList formFields;            // an application/x-www-form-urlencoded body, decoded, in order
  std::vector<RecordedPart> parts;  // a multipart/form-data body, in order

  // The first value of header `name` (compared without case).
  std::optional<std::string> header(const std::string& name) const;
  std::optional<std::string> queryParam(const std::string& name) const;
  std::optional<std::string> formField(const std::string& name) const;
};

class ScriptedHttpServer {
 public:
  static constexpr const char* kAnyMethod = "*";
  using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

  ScriptedHttpServer();  // listening when constructed
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  int port() const;
  std::string baseURL() const;  // "http://127.0.0.1:PORT/"
  // baseURL() followed by `path` (a leading "/" is dropped).
  std::string url(const std::string& path) const;

  // Off by default: every reply says "Connection: close" and the connection ends, so that each
  // request comes on a fresh connection. (curl sends a GET once more when a kept-alive
  // connection is cut before any reply, which would turn a scripted drop into a second
  // request.) On: connections are kept until the client closes them or stop().
  void setKeepAlive(bool keepAlive);
  // Connections accepted since the server started.
  size_t connectionCount() const;

  // `method` is "GET", "POST", ... or kAnyMethod; `path` starts with "/". Routes of the exact
  // method are tried before kAnyMethod ones, queued replies before defaults.
  void enqueue(const std::string& method, const std::string& path, ScriptedReply reply);
  void setDefault(const std::string& method, const std::string& path, ScriptedReply reply);
  // A default computed from the request (runs on a server thread).
  void setHandler(const std::string& method, const std::string& path, Handler handler);
  // GET/HEAD `path` answers with `bytes`. With `acceptRanges`, "Range: bytes=a-b" (also "a-"
  // and "-n") gets 206 with Content-Range, an unsatisfiable range 416; without, the whole
  // file with 200.
  void serveFile(const std::string& path, std::string bytes, bool acceptRanges = true,
                 std::string contentType = "application/octet-stream");

  std::vector<RecordedRequest> requests() const;
  size_t requestCount() const;
  // Blocks until `count` requests were recorded or `timeout` real seconds passed.
  bool waitForRequests(size_t count, double timeout = 5.0) const;
  void clearRequests();

  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit::testing
