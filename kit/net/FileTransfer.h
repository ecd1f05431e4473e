#pragma once

// Blocking HTTP transfers on the calling thread, for workers that move files: a header-only
// probe (HEAD) or a GET whose body goes to a sink as it arrives, optionally from a byte offset
// (a Range request). The caller sees the final reply's status and headers before each piece of
// the body, so that it can decide what to keep (resume rules belong to the caller), and can
// stop a transfer at once from its progress handler.
//
// Connections and host-name answers are pooled for the process, so that a probe, the transfer
// after it and the next file from the same server reuse one connection.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/core/Error.h"

namespace kit::net {

// A Content-Range value: "bytes a-b/total", "bytes a-b/*" or "bytes */total".
struct ContentRange {
  std::optional<int64_t> first;  // none for "*"
  std::optional<int64_t> last;
  std::optional<int64_t> total;  // none for "*"
};
// nullopt when `value` is none of the forms above (a unit other than "bytes" included).
std::optional<ContentRange> parseContentRange(std::string_view value);

struct TransferRequest {
  // Absolute http:// or https:// URL; redirects are followed (http and https only).
  std::string url;
  // HEAD instead of GET: the status and headers only.
  bool headOnly = false;
  // Sent as given, in order (User-Agent included).
  std::vector<std::pair<std::string, std::string>> headers;
  // > 0: asks for the bytes from this offset on ("Range: bytes=N-"). Whether the server
  // honoured it is the caller's to judge from the reply.
  int64_t rangeFrom = 0;
  // Seconds to set up the connection; <= 0: the transport's default.
  double connectTimeout = 0;
  // Seconds for the whole transfer, connection included; <= 0: no limit.
  double timeout = 0;
  // Slower than `lowSpeedLimit` bytes per second for `lowSpeedTime` whole seconds ends the
  // transfer with kNetTimedOut; either at 0: no such limit.
  int64_t lowSpeedLimit = 0;
  int64_t lowSpeedTime = 0;
  int maxRedirects = 10;
  // Bytes the transport reads at most between two calls of the sink; 0: its default.
  size_t receiveBufferSize = 0;
};

// The final reply as far as it arrived (after redirects and interim replies).
struct TransferReply {
  int64_t status = 0;  // 0 when no reply arrived
  // In order, names as the server sent them, values trimmed.
  std::vector<std::pair<std::string, std::string>> headers;
  // The body's length as the reply states it; -1 when unknown.
  int64_t contentLength = -1;

  // The first value of header `name` (compared without case), or nullopt.
  std::optional<std::string> header(const std::string& name) const;
  // The reply's Content-Range, when it has one that parses.
  std::optional<ContentRange> contentRange() const;
};

struct TransferProgress {
  int64_t received = 0;  // body bytes of this transfer so far
  int64_t expected = 0;  // body bytes this transfer expects; 0 when unknown
  double speed = 0;      // average bytes per second of this transfer
};

struct TransferResult {
  TransferReply reply;
  // After redirects; the request's URL when none was reached.
  std::string effectiveURL;
  // None when the transfer ran to its end, whatever the status. Otherwise in kNetErrorDomain:
  // kNetCancelled (stopped by the progress handler), kNetCannotWriteToFile (the sink took
  // fewer bytes than it was given), kNetTimedOut (a time-out or the low-speed limit),
  // kNetCannotConnect, kNetConnectionLost, ...
  std::optional<kit::Error> error;
  // The transport's own result number (libcurl's), 0 when the transfer ran to its end, for
  // callers that report it as it is.
  int transportCode = 0;
};

class FileTransfer {
 public:
  FileTransfer() = delete;

  struct Handlers {
    // A piece of the final reply's body, with that reply's status and headers. Returns the
    // bytes it took; fewer than `size` ends the transfer (kNetCannotWriteToFile). Empty: the
    // body is read and dropped.
    std::function<size_t(const TransferReply& reply, const char* data, size_t size)> body;
    // Called while the transfer runs, at least every 50 ms even when nothing arrives: false
    // ends it at once (kNetCancelled).
    std::function<bool(const TransferProgress& progress)> progress;
  };

  // Runs `request` to its end on the calling thread. Handlers are called on this thread.
  static TransferResult run(const TransferRequest& request, const Handlers& handlers);
};

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT" and the older forms HTTP allows) as seconds
// since 1970; nullopt when it cannot be read.
std::optional<int64_t> parseHttpDate(const std::string& value);

// `reference` (absolute, or relative as URLs allow) resolved against `base`, dot segments
// removed; nullopt when either cannot be read as a URL.
std::optional<std::string> resolveURL(const std::string& base, const std::string& reference);

}  // namespace kit::net
