#pragma once

// A local stand-in for the API server: the same encrypted form protocol over loopback HTTP,
// answers from editable data files, scripted answers for tests, and static files. What the
// clients write (favourites, ratings, follows, comments, posts, history) is kept while it runs
// and shows in the answers that follow (SandboxWrites.h). Only tools and tests include this
// header.

#include <cstddef>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

// The largest request body taken; a longer one is answered 413 without being kept.
inline constexpr size_t kMaxBodyBytes = size_t(16) << 20;
// How many of the latest requests `requests()` holds, and how many bytes of bodies (with the
// fields and files parsed from them) they may keep together; the newest is always kept whole.
inline constexpr size_t kKeptRequests = 256;
inline constexpr size_t kKeptBodyBytes = size_t(32) << 20;

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;           // 0: any free port
  std::string dataDir;    // <dataDir>/<path>.json answers <path>
  // When set, <overlayDir>/<path>.json answers <path> before the data folder does (a variant
  // of a few answers, e.g. a newer version for the update check).
  std::string overlayDir;
  std::string staticDir;  // served under /static/
  // When set, /static/media/ is served from this folder instead of <staticDir>/media (the
  // demo clips are made at build time, into the build tree).
  std::string mediaDir;
  // The payload key; without one, the app's setting "api.payloadKey".
  std::optional<std::string> key;
  std::string logFile;  // one line per request, appended; empty: no file
  bool logToStderr = false;
  // The longest a connection may stay silent while its request is read (each read), the
  // longest a whole request body may take to arrive, and the longest a client may leave an
  // answer unread (each write).
  double readTimeout = 5;
  double bodyTimeout = 30;
  double writeTimeout = 5;
};

// One part of a multipart request that carried a file name.
struct Part {
  std::string name, fileName, contentType, data;
};

struct RecordedRequest {
  std::string method;
  std::string path;   // relative, without the leading "/": "video/detail", "static/a.png"
  std::string query;  // the raw query string, without "?"
  std::map<std::string, std::string> headers;
  // The body as received; empty for multipart requests (their parts are in `fields` and `files`).
  std::string rawBody;
  // The decrypted "content" field; nullopt when there was none or it did not decrypt to JSON.
  std::optional<nlohmann::json> params;
  // Form fields from the query, a url-encoded body, or the multipart parts without a file name.
  std::map<std::string, std::string> fields;
  std::vector<Part> files;
};

// One scripted answer.
struct Reply {
  enum class Kind {
    Envelope,  // HTTP 200, the encrypted envelope {status, status_desc, content}
    Http,      // `httpStatus` with `body` as it is
    Raw,       // HTTP 200 with `body` exactly (garbage, empty, unencrypted JSON)
    Drop,      // the connection is closed without any answer
  };
  Kind kind = Kind::Envelope;
  int status = 1;
  std::string statusDesc = "成功";
  nlohmann::json content = nlohmann::json::array();
  int httpStatus = 200;
  std::string body;
  double delay = 0;  // seconds of real time before answering
  // Not answered until the test releases the path (`ApiSandbox::release`) or the sandbox stops:
  // a reply that is late for as long as the test wants, whatever the machine's speed.
  bool held = false;

  // An empty `desc` takes the status text the client knows for that status.
  static Reply envelope(int status, nlohmann::json content = nlohmann::json::array(),
                        std::string desc = "");
  static Reply http(int code, std::string body = "");
  static Reply raw(std::string body);
  static Reply drop();
  Reply after(double seconds) const;
  Reply heldBack() const;  // this reply with `held` set
};

class ApiSandbox {
 public:
  explicit ApiSandbox(Options options);
  ~ApiSandbox();  // stops
  ApiSandbox(const ApiSandbox&) = delete;
  ApiSandbox& operator=(const ApiSandbox&) = delete;

  // Binds (port 0 picks a free port) and serves on threads of its own. False when the address
  // cannot be bound; `lastError()` says why.
  bool start();
  // Returns promptly whatever the clients do: delayed answers that are pending and connections
  // still being read or written are closed.
  void stop();
  int port() const;
  std::string baseURL() const;  // "http://127.0.0.1:PORT/"
  std::string lastError() const;

  // The next requests of `path` ("video/detail"; a leading "/" is ignored) get these answers in
  // order; after them the path answers as before.
  void script(const std::string& path, std::vector<Reply> sequence);
  // Every request of `path` gets this answer (after any scripted sequence of the path).
  void setReply(const std::string& path, Reply reply);
  void clearScripts();  // drops scripted sequences and fixed answers, and the releases

  // Lets the held replies of `path` go: those held now are sent, and those that come later are
  // sent at once (until `clearScripts`).
  void release(const std::string& path);
  // How many requests are held back now (their replies are `held` and not yet released); a
  // request held while its client has given up still counts until it is released or stopped.
  size_t heldCount() const;
  // Waits (real time) until at least `count` requests are held back.
  bool waitForHeld(size_t count, double timeoutSeconds) const;

  // The latest requests in the order they came (at most kKeptRequests of them, fewer when their
  // bodies pass kKeptBodyBytes together).
  std::vector<RecordedRequest> requests() const;
  void clearRequests();
  // Waits (real time) until at least `count` requests came since the start or the last
  // `clearRequests`, also when the oldest of them are no longer kept.
  bool waitForRequests(size_t count, double timeoutSeconds) const;

  // What the data files answer for `path` with these parameters: the envelope, or for a plain
  // route its plain JSON reply. Unknown paths answer status 2 ("加载失败"). Over HTTP, a request
  // of an encrypted route whose "content" is missing or does not decrypt to JSON is answered
  // status 2 with a status_desc that names the problem; scripted answers are sent whatever the
  // request carried.
  nlohmann::json envelopeFor(const std::string& path, const nlohmann::json& params) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Base64 of the DES-CBC cipher text (IV = key) of the compact JSON text of `envelope`, the way
// the server answers.
std::string encryptEnvelope(const nlohmann::json& envelope, const std::string& key);

}  // namespace sandbox
