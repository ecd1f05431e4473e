#pragma once

// A read-only HTTP file server over one folder, listening on the loopback interface only
// (127.0.0.1): finished downloads are played from it by the app itself, and nothing outside
// the phone may reach it. It is not announced on the network.
//
// Whom it answers, judged before a request's path is looked at (so that a refused request
// learns nothing of what the root holds, the same answer for every path, and the connection
// closed after it):
// - Only requests addressed to it: one Host field naming 127.0.0.1 or localhost with the port
//   it listens on (80 when none is named), and a target in absolute form with the same
//   authority; else 421 (400 for no Host field, or several, HTTP/1.0 too). A page whose name
//   was made to resolve to 127.0.0.1 asks with that name and is refused.
// - No request a browser made for a page from outside this machine: an Origin or Referer that
//   names no loopback address ("null" too) is 403. So is a browser's request (Sec-Fetch-*
//   fields, or a browser's User-Agent, "Mozilla/...": see setServesBrowserAgents) that names
//   no loopback page, as a page's referrer policy may leave its address out, unless its
//   Sec-Fetch-Site says that the user asked for it ("none") or a page of this machine's
//   address did ("same-origin", "same-site"). The app's player sends none of these fields
//   (its User-Agent is "Lavf/...").
//
// What it answers:
// - GET and HEAD of a regular file below the document root, with its media type ("m3u8"
//   playlists and "ts" segments get theirs) and "Accept-Ranges: bytes"; any other method 405.
// - One byte range per request ("bytes=a-b", "bytes=a-", "bytes=-n"): 206 with Content-Range;
//   an unsatisfiable range 416 with "Content-Range: bytes */N". Empty list elements are
//   skipped ("bytes=0-9," is the range 0-9). A malformed Range header ("bytes=abc-def",
//   "bytes=50-10", another unit) is ignored (the whole file, 200). Several ranges give the
//   whole file, or 416 when none of them can be satisfied.
// - The request target in origin form ("/name") or absolute form ("http://host:port/name");
//   any other form or scheme is 400. The path is percent-decoded once (an escape in the
//   decoded path is a name's own "%"; a backslash is a name's own byte); a malformed escape or
//   a decoded NUL is 400. A path with a ".." segment, or one that leads out of the root
//   through a symbolic link at any place of it, is 403. Only regular files are served: hidden
//   names (a segment that starts with a dot, or a link to one; see setServesHiddenTopFolder),
//   folders, named pipes, sockets, devices and missing files are 404. A file is opened without
//   blocking and judged by what was opened, so that neither a pipe nor a file that changes its
//   kind can hold a worker.
// - Requests that cannot be read: a request line without any space ("garbage") is closed
//   without an answer; one without a version, with a bad method or version, or a header line
//   without a colon is 400; a version other than HTTP/1.x is 505; a request line past 32 kB is
//   414 and a longer head 431. Each of these closes the connection after its answer.
// - Keep-alive as HTTP/1.1 has it ("Connection: close" ends it; HTTP/1.0 keeps the connection
//   only with "Connection: keep-alive"); pipelined requests are answered in order. A request
//   body (Content-Length) is read and dropped; a chunked one ends the connection after the
//   answer.
//
// Served by a pool of threads, each with its own epoll set, that take connections from one
// listening socket; each connection goes to the thread holding the fewest. Files go out with
// sendfile, the head and the body in full segments with the head in the first one (the socket is
// corked while a reply is written), a little at a time (at most about 128 kB waits unsent).
// Up to 1024 connections (fewer when the process may open few files) are served at once, each
// thread able to hold all of them. Past that a new connection waits in the listen queue until
// one closes; it is not refused, since the count may still hold connections that their clients
// have closed and the server has not yet seen close, unless a connection is still reading its
// request head (or has sent nothing yet): the one that has been at it the longest is then closed
// to take the new one, so that clients that trickle their heads, or connect and say nothing,
// cannot keep a client that asks out. A connection just accepted has a second before it may be
// closed so, unless it was itself accepted in the place of a closed head: however many silent
// connections wait ahead of a request in the listen queue, it waits for no more than that
// second. A request head has the head timeout to arrive from its first byte, and a connection's
// first request from its accept, however slowly its bytes come; between requests a connection
// that sends nothing is closed after the idle timeout, and one closed after its reply drops
// what still comes for at most 2 s.
//
// Files are opened with openat2 (RESOLVE_BENEATH), or, where the system refuses that call (a
// kernel before 5.6, a seccomp profile that answers EPERM or ENOSYS: found out once at start by
// opening the root itself), by a walk of the path a segment at a time with the same rules.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/core/Error.h"

namespace kit {
class Clock;
}

namespace kit::net {

inline constexpr const char* kFileServerErrorDomain = "kit.net.FileServer";

// A single byte range of a file of `size` bytes, as the server reads a Range header.
struct ByteRangeAnswer {
  enum class Kind {
    Whole,          // no usable range: the whole file with 200
    Partial,        // 206 with [first, last]
    Unsatisfiable,  // 416
  };
  Kind kind = Kind::Whole;
  uint64_t first = 0;
  uint64_t last = 0;  // inclusive
};
ByteRangeAnswer answerForRange(const std::optional<std::string>& rangeHeader, uint64_t size);

// The media type served for a file name, by its extension (without case).
std::string mediaTypeForFileName(const std::string& name);

// A playlist's text with the loopback addresses of its URI lines (lines that are neither blank
// nor a tag: "http://127.0.0.1:<port>/..." or "http://localhost:<port>/...") naming `port`
// instead; every other byte as it is (line ends included).
std::string playlistForPort(std::string_view text, int port);

class FileServer {
 public:
  FileServer();
  ~FileServer();  // stops
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  // Take effect at the next start().
  void setDocumentRoot(const std::string& path);
  void setPort(int port);  // 0: a free port, chosen by the system
  // Threads serving connections (at least 1; default 4).
  void setThreadCount(int count);
  // Seconds after which a connection that sends nothing is closed (at least 1; default 30).
  void setIdleTimeout(int seconds);
  // Seconds a request head has to arrive from its first byte, and a connection's first request
  // from its accept (at least 1; default 10).
  void setRequestHeadTimeout(int seconds);
  // The clock the time-outs are counted on: the machine's steady clock when null (the
  // default); tests give a kit::ManualClock. The workers still look at it about once a second
  // of real time.
  void setClock(std::shared_ptr<const kit::Clock> clock);
  // For tests: false opens files the way a system that refuses openat2 does.
  void setOpenat2AllowedForTesting(bool allowed);
  // Whether the run opens files with openat2 (see above).
  bool usesOpenat2() const;
  // The send buffer of each connection in bytes (SO_SNDBUF, which the system doubles); 0, the
  // default, leaves the system's, which grows with the connection.
  void setSendBufferSize(int bytes);
  // At most this many connections at once (0, the default: 1024); never more than the process's
  // limit on open files allows.
  void setConnectionLimit(int connections);
  // A folder right below the root whose name starts with a dot is served when this says so
  // for its name; below it hidden names stay refused. Asked on the serving threads, so it must
  // be quick and thread-safe. Without it (the default) no hidden name is served.
  void setServesHiddenTopFolder(std::function<bool(std::string_view name)> serves);

  // Whether a request with a browser's User-Agent ("Mozilla/...") is served although it names
  // no loopback page (Sec-Fetch-* fields are judged all the same). Default false. True for a
  // server whose own clients present themselves as browsers (the download tasks do, against
  // a server of a test) and whom no page needs to be kept from.
  void setServesBrowserAgents(bool serves);

  // Whether an HLS playlist (a ".m3u8" file of at most kMaxRewrittenPlaylist bytes) is served
  // with the loopback addresses of its URI lines ("http://127.0.0.1:<port>/..." or
  // "http://localhost:<port>/...", whatever the port) naming the port the server listens on, so
  // that playlists stored with the addresses of another port (the one an earlier run had) play
  // from this server. The file itself is not changed; its length and byte ranges are the
  // rewritten text's. Default false.
  void setRewritesLoopbackPlaylists(bool rewrites);
  static constexpr uint64_t kMaxRewrittenPlaylist = 16 * 1024 * 1024;

  // Starts listening on 127.0.0.1. False (and the error) when the root is not a folder or the
  // port cannot be bound. Starting a running server restarts it.
  bool start(kit::Error* error = nullptr);
  // Stops listening and closes every connection; returns when the threads have ended.
  void stop();
  bool isRunning() const;
  // The port listened on (the chosen one for port 0); 0 when not running.
  int listeningPort() const;
  std::string documentRoot() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit::net
