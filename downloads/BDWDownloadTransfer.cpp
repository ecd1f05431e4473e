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

struct FileFacts {
  int64_t length = 0;
  std::optional<int64_t> modified;  // seconds since 1970
};

FileFacts factsOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {};
  return {int64_t(info.st_size), int64_t(info.st_mtim.tv_sec)};
}

bool isWeakTag(const std::string& tag) {
  return tag.size() >= 2 && (tag[0] == 'W' || tag[0] == 'w') && tag[1] == '/';
}

// What a reply says of the remote file: its tag (of any strength), its date, and `length`.
BDWDownloadTransfer::Validator versionOf(const TransferReply& reply, int64_t length) {
  BDWDownloadTransfer::Validator version;
  version.eTag = reply.header("ETag");
  if (version.eTag && version.eTag->empty()) version.eTag.reset();
  version.lastModified = reply.header("Last-Modified");
  if (version.lastModified && version.lastModified->empty()) version.lastModified.reset();
  version.length = length;
  return version;
}

// The version to keep with a file begun from `reply`: weak tags are not kept.
BDWDownloadTransfer::Validator keptVersion(BDWDownloadTransfer::Validator version) {
  if (version.eTag && isWeakTag(*version.eTag)) version.eTag.reset();
  return version;
}

struct TransferState {
  int fd = -1;
  int64_t offset = 0;  // file length when the reply's body began
  // Resuming: a range was asked for, to be checked against `stored`.
  bool resuming = false;
  const BDWDownloadTransfer::Validator* stored = nullptr;
  std::optional<int64_t> partialModified;
  const std::function<void(const BDWDownloadTransfer::Validator&)>* onAccepted = nullptr;

  bool decided = false;
  bool accepted = false;
  bool refused = false;
  bool changed = false;  // a resumed reply of another version: nothing written, start again
  bool restarted = false;
  bool shortWrite = false;
  int64_t remoteLength = -1;
  BDWDownloadTransfer::Validator version;

  // Whether the reply may be written into the file, judged once, when its body begins.
  void decide(const TransferReply& reply) {
    decided = true;
    auto contentRange = reply.contentRange();
    if (reply.status == 206 && contentRange && contentRange->first) {
      int64_t total = contentRange->total ? *contentRange->total : -1;
      BDWDownloadTransfer::Validator now = versionOf(reply, total);
      if (resuming && *contentRange->first == offset) {
        if (!BDWDownloadTransfer::sameVersion(*stored, now, partialModified)) {
          changed = true;
          return;
        }
        version = *stored;
        if (version.length < 0) version.length = total;
        accept(total);
      } else if (!resuming && *contentRange->first == 0) {
        if (!startAgain()) return;
        version = keptVersion(now);
        accept(total);
      } else {
        refused = true;
      }
    } else if (reply.status == 200) {
      // Another version, a server that ignored the range, or a file begun again: what is on
      // disk cannot be trusted to line up.
      if (!startAgain()) return;
      version = keptVersion(versionOf(reply, reply.contentLength));
      accept(reply.contentLength);
    } else {
      refused = true;
    }
  }

  // Empties the file for a reply from byte 0.
  bool startAgain() {
    if (offset == 0) return true;
    if (::ftruncate(fd, 0) != 0) {
      refused = true;
      return false;
    }
    offset = 0;
    restarted = true;
    return true;
  }

  void accept(int64_t length) {
    accepted = true;
    if (length >= 0) remoteLength = length;
    if (onAccepted && *onAccepted) (*onAccepted)(version);
  }
};

}  // namespace

std::optional<std::string> BDWDownloadTransfer::Validator::ifRange() const {
  if (eTag && !isWeakTag(*eTag)) return eTag;
  return lastModified;
}

bool BDWDownloadTransfer::sameVersion(const Validator& stored, const Validator& now,
                                      std::optional<int64_t> partialModified) {
  bool compared = false;
  if (stored.eTag && now.eTag) {
    if (*stored.eTag != *now.eTag) return false;
    compared = !isWeakTag(*stored.eTag);
  }
  if (stored.lastModified && now.lastModified) {
    if (*stored.lastModified != *now.lastModified) return false;
    compared = true;
  } else if (!stored.lastModified && now.lastModified && partialModified) {
    // No date was kept, but the server gives one now: a file changed after the partial file
    // was last written is another version.
    auto date = kit::net::parseHttpDate(*now.lastModified);
    if (date && *date > *partialModified) return false;
  }
  if (stored.length >= 0 && now.length >= 0) {
    if (stored.length != now.length) return false;
    compared = true;
  }
  return compared;
}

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
  if (result.status >= 200 && result.status < 300) {
    result.contentLength = reply.reply.contentLength;
    result.version = versionOf(reply.reply, result.contentLength);
  }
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
                                                     int64_t knownLength, const Validator& stored,
                                                     const Hooks& hooks) {
  FileFacts partial = factsOf(fd);
  // A partial file is only resumed when a reply can be checked against its version.
  bool resume = partial.length > 0 && !stored.empty();
  Result result;
  for (;;) {
    result = Result();
    TransferState state;
    state.fd = fd;
    state.offset = factsOf(fd).length;
    state.resuming = resume;
    state.stored = &stored;
    state.partialModified = partial.modified;
    state.onAccepted = &hooks.accepted;

    TransferRequest request = requestFor(url);
    request.lowSpeedLimit = kLowSpeedLimit;
    request.lowSpeedTime = kLowSpeedTime;
    request.receiveBufferSize = 256 * 1024;
    if (resume) {
      request.rangeFrom = state.offset;
      if (auto ifRange = stored.ifRange()) request.headers.emplace_back("If-Range", *ifRange);
    }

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
      if (hooks.progress && state.accepted)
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

    result.fileLength = factsOf(fd).length;
    if (result.curlCode == 0 && result.status == 416 && resume) {
      // Nothing left to send: whole when the server's length is the file's, of the same
      // version.
      auto contentRange = finalReply.contentRange();
      int64_t total = contentRange && contentRange->total ? *contentRange->total : -1;
      if (total >= 0 && total == result.fileLength) {
        if (!sameVersion(stored, versionOf(finalReply, total), partial.modified)) {
          state.changed = true;
        } else {
          result.complete = true;
          result.remoteLength = total;
          result.version = stored;
          result.version.length = total;
          std::lock_guard lock(BDWDownloadLock());
          if (hooks.accepted) hooks.accepted(result.version);
        }
      } else {
        result.refused = true;
      }
    } else if (result.curlCode == 0 && !state.decided) {
      // A reply without body bytes (an empty file, or an error without a page).
      std::lock_guard lock(BDWDownloadLock());
      if (!hooks.mayReceive || hooks.mayReceive()) state.decide(finalReply);
    }
    if (state.changed && resume) {
      // Another version than the one on disk: the whole file again, from byte 0.
      resume = false;
      continue;
    }

    result.shortWrite = state.shortWrite;
    result.restarted = state.restarted;
    result.fileLength = factsOf(fd).length;
    if (state.accepted) result.version = state.version;
    if (result.curlCode == 0 && !result.complete && !result.refused) {
      if (state.accepted) {
        result.remoteLength = state.remoteLength >= 0 ? state.remoteLength : knownLength;
        result.complete = result.remoteLength >= 0 && result.remoteLength == result.fileLength;
        if (result.version.length < 0) result.version.length = result.remoteLength;
      } else {
        result.refused = state.refused;
      }
    } else if (result.curlCode != 0) {
      result.refused = state.refused;
    }
    return result;
  }
}
