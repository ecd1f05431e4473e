#include "downloads/BDWDownloadTransfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>

#include "downloads/BDWDownloadOperation.h"
#include "kit/net/FileTransfer.h"
#include "kit/net/HttpClient.h"

namespace {

using kit::net::FileTransfer;
using kit::net::TransferReply;
using kit::net::TransferRequest;

// What every request of the tasks shares.
TransferRequest requestFor(const std::string& url) {
  TransferRequest request;
  request.url = url;
  request.headers = {{"User-Agent", BDWDownloadTransfer::kUserAgent}};
  request.connectTimeout = double(BDWDownloadTransfer::kConnectTimeout);
  request.maxRedirects = 10;
  return request;
}

// A progress handler that only asks whether to go on.
FileTransfer::Handlers abortable(const BDWDownloadTransfer::AbortCheck& shouldAbort) {
  FileTransfer::Handlers handlers;
  handlers.progress = [&shouldAbort](const kit::net::TransferProgress&) {
    return !(shouldAbort && shouldAbort());
  };
  return handlers;
}

int64_t lengthOf(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : 0;
}

struct TransferState {
  int fd = -1;
  int64_t offset = 0;  // file length when the reply's body began
  bool decided = false;
  bool accepted = false;
  bool refused = false;
  bool shortWrite = false;
  int64_t remoteLength = -1;

  // Whether the reply may be written into the file, judged once, when its body begins.
  void decide(const TransferReply& reply) {
    decided = true;
    auto contentRange = reply.contentRange();
    if (reply.status == 206 && contentRange && contentRange->first &&
        *contentRange->first == offset) {
      accepted = true;
      if (contentRange->total) remoteLength = *contentRange->total;
    } else if (reply.status == 200) {
      if (offset > 0) {
        // The server ignored the range: what is on disk cannot be trusted to line up.
        if (::ftruncate(fd, 0) != 0) {
          refused = true;
          return;
        }
        offset = 0;
      }
      accepted = true;
      if (reply.contentLength >= 0) remoteLength = reply.contentLength;
    } else {
      refused = true;
    }
  }
};

}  // namespace

BDWDownloadTransfer::ProbeResult BDWDownloadTransfer::probe(const std::string& url,
                                                            const AbortCheck& shouldAbort) {
  ProbeResult result;
  if (shouldAbort && shouldAbort()) {
    result.curlCode = kNotAttempted;
    result.aborted = true;
    return result;
  }
  TransferRequest request = requestFor(url);
  request.headOnly = true;
  request.timeout = double(kProbeTimeout);
  auto reply = FileTransfer::run(request, abortable(shouldAbort));
  result.curlCode = reply.transportCode;
  result.aborted = reply.error && reply.error->code == kit::net::kNetCancelled;
  result.status = long(reply.reply.status);
  if (result.status >= 200 && result.status < 300) result.contentLength = reply.reply.contentLength;
  return result;
}

BDWDownloadTransfer::FetchResult BDWDownloadTransfer::fetch(const std::string& url,
                                                            const AbortCheck& shouldAbort,
                                                            size_t maxBytes) {
  FetchResult result;
  if (shouldAbort && shouldAbort()) {
    result.curlCode = kNotAttempted;
    result.aborted = true;
    result.effectiveUrl = url;
    return result;
  }
  TransferRequest request = requestFor(url);
  request.timeout = double(kProbeTimeout);
  FileTransfer::Handlers handlers = abortable(shouldAbort);
  std::string body;
  handlers.body = [&body, maxBytes](const TransferReply&, const char* data, size_t size) {
    if (body.size() + size > maxBytes) return size_t(0);
    body.append(data, size);
    return size;
  };
  auto reply = FileTransfer::run(request, handlers);
  result.curlCode = reply.transportCode;
  result.aborted = reply.error && reply.error->code == kit::net::kNetCancelled;
  result.status = long(reply.reply.status);
  result.effectiveUrl = reply.effectiveURL;
  result.body = std::move(body);
  return result;
}

BDWDownloadTransfer::Result BDWDownloadTransfer::run(const std::string& url, int fd,
                                                     int64_t knownLength, const Hooks& hooks) {
  Result result;
  TransferState state;
  state.fd = fd;
  state.offset = lengthOf(fd);

  TransferRequest request = requestFor(url);
  request.lowSpeedLimit = kLowSpeedLimit;
  request.lowSpeedTime = kLowSpeedTime;
  request.receiveBufferSize = 256 * 1024;
  request.rangeFrom = state.offset;

  FileTransfer::Handlers handlers;
  handlers.body = [&](const TransferReply& reply, const char* data, size_t length) -> size_t {
    std::lock_guard lock(BDWDownloadLock());
    // Nothing reaches the file once the task may no longer receive: not after a pause, a
    // cancel or a refusal under the Wi-Fi-only rule.
    if (hooks.mayReceive && !hooks.mayReceive()) return 0;
    if (!state.decided) state.decide(reply);
    if (!state.accepted) return 0;
    size_t written = 0;
    while (written < length) {
      ssize_t n = ::write(state.fd, data + written, length - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += size_t(n);
    }
    if (written < length) state.shortWrite = true;
    return written;
  };
  handlers.progress = [&](const kit::net::TransferProgress& progress) {
    if (hooks.shouldAbort && hooks.shouldAbort()) return false;
    if (hooks.progress)
      hooks.progress(state.offset, progress.received, progress.expected, progress.speed);
    return true;
  };

  TransferReply finalReply;  // none when the transfer was not attempted
  if (hooks.shouldAbort && hooks.shouldAbort()) {
    result.curlCode = kNotAttempted;
  } else {
    auto transfer = FileTransfer::run(request, handlers);
    result.curlCode = transfer.transportCode;
    result.status = long(transfer.reply.status);
    finalReply = std::move(transfer.reply);
  }

  result.shortWrite = state.shortWrite;
  result.fileLength = lengthOf(fd);
  if (result.curlCode == 0) {
    if (result.status == 416) {
      // Nothing left to send: whole when the server's length is the file's.
      auto contentRange = finalReply.contentRange();
      if (contentRange && contentRange->total && *contentRange->total == result.fileLength) {
        result.complete = true;
        result.remoteLength = result.fileLength;
      } else {
        result.refused = true;
      }
    } else {
      if (!state.decided) {
        // A reply without body bytes (an empty file, or an error without a page).
        std::lock_guard lock(BDWDownloadLock());
        if (!hooks.mayReceive || hooks.mayReceive()) state.decide(finalReply);
      }
      if (state.accepted) {
        result.remoteLength = state.remoteLength >= 0 ? state.remoteLength : knownLength;
        result.complete = result.remoteLength >= 0 && result.remoteLength == result.fileLength;
      } else {
        result.refused = state.refused;
      }
    }
  } else {
    result.refused = state.refused;
  }
  return result;
}
