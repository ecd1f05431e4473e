#include "downloads/BDWDownloadTransfer.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "downloads/BDWDownloadOperation.h"

namespace {

// One connection pool and DNS cache for every handle of the process.
class SharedPool {
 public:
  static SharedPool& instance() {
    static SharedPool* pool = new SharedPool();  // lives for the process
    return *pool;
  }
  CURLSH* handle() const { return share_; }

 private:
  SharedPool() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedPool::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedPool::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<SharedPool*>(self)->mutexes_[slot(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<SharedPool*>(self)->mutexes_[slot(data)].unlock();
  }
  static size_t slot(curl_lock_data data) { return size_t(data) % kSlots; }

  static constexpr size_t kSlots = 8;
  CURLSH* share_ = nullptr;
  std::mutex mutexes_[kSlots];
};

// Options every request of the tasks shares.
CURL* newHandle(const std::string& url) {
  CURL* h = curl_easy_init();
  if (!h) return nullptr;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_USERAGENT, BDWDownloadTransfer::kUserAgent);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, BDWDownloadTransfer::kConnectTimeout);
  curl_easy_setopt(h, CURLOPT_SHARE, SharedPool::instance().handle());
  return h;
}

size_t discardHeader(char*, size_t size, size_t count, void*) {
  return size * count;
}

int abortProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* check = static_cast<const BDWDownloadTransfer::AbortCheck*>(data);
  return (*check && (*check)()) ? 1 : 0;
}

long responseCode(CURL* h) {
  long status = 0;
  if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
  return status;
}

bool startsWithIgnoringCase(const char* text, size_t length, const char* prefix) {
  size_t n = std::strlen(prefix);
  return length >= n && strncasecmp(text, prefix, n) == 0;
}

// "bytes a-b/total", "bytes a-b/*" or "bytes */total".
struct ContentRange {
  std::optional<int64_t> first;
  std::optional<int64_t> total;
};

std::optional<int64_t> number(const std::string& s) {
  if (s.empty() || s.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::optional<ContentRange> parseContentRange(std::string value) {
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
    value.pop_back();
  size_t p = 0;
  while (p < value.size() && value[p] == ' ') ++p;
  if (value.compare(p, 6, "bytes ") != 0) return std::nullopt;
  std::string rest = value.substr(p + 6);
  auto slash = rest.find('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string range = rest.substr(0, slash), total = rest.substr(slash + 1);
  ContentRange result;
  if (total != "*") {
    result.total = number(total);
    if (!result.total) return std::nullopt;
  }
  if (range != "*") {
    auto dash = range.find('-');
    if (dash == std::string::npos) return std::nullopt;
    result.first = number(range.substr(0, dash));
    if (!result.first || !number(range.substr(dash + 1))) return std::nullopt;
  }
  return result;
}

int64_t lengthOf(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : 0;
}

struct TransferState {
  CURL* handle = nullptr;
  int fd = -1;
  int64_t offset = 0;  // file length when the reply's body began
  const BDWDownloadTransfer::Hooks* hooks = nullptr;
  std::optional<ContentRange> contentRange;  // of the latest reply
  bool decided = false;
  bool accepted = false;
  bool refused = false;
  bool shortWrite = false;
  int64_t remoteLength = -1;

  // Whether the reply may be written into the file, judged once, when its body begins.
  void decide() {
    decided = true;
    long status = responseCode(handle);
    if (status == 206 && contentRange && contentRange->first && *contentRange->first == offset) {
      accepted = true;
      if (contentRange->total) remoteLength = *contentRange->total;
    } else if (status == 200) {
      if (offset > 0) {
        // The server ignored the range: what is on disk cannot be trusted to line up.
        if (::ftruncate(fd, 0) != 0) {
          refused = true;
          return;
        }
        offset = 0;
      }
      accepted = true;
      curl_off_t length = -1;
      if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
          length >= 0)
        remoteLength = length;
    } else {
      refused = true;
    }
  }
};

size_t transferHeader(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  size_t length = size * count;
  if (startsWithIgnoringCase(data, length, "HTTP/"))
    state->contentRange.reset();  // a new reply (after a redirect or an interim one)
  else if (startsWithIgnoringCase(data, length, "Content-Range:"))
    state->contentRange = parseContentRange(std::string(data + 14, length - 14));
  return length;
}

size_t transferWrite(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  size_t length = size * count;
  std::lock_guard lock(BDWDownloadLock());
  // Nothing reaches the file once the task may no longer receive: not after a pause, a
  // cancel or a refusal under the Wi-Fi-only rule.
  if (state->hooks->mayReceive && !state->hooks->mayReceive()) return 0;
  if (!state->decided) state->decide();
  if (!state->accepted) return 0;
  size_t written = 0;
  while (written < length) {
    ssize_t n = ::write(state->fd, data + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += size_t(n);
  }
  if (written < length) state->shortWrite = true;
  return written;
}

int transferProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* state = static_cast<TransferState*>(user);
  const auto& hooks = *state->hooks;
  if (hooks.shouldAbort && hooks.shouldAbort()) return 1;
  if (hooks.progress) {
    curl_off_t speed = 0;
    curl_easy_getinfo(state->handle, CURLINFO_SPEED_DOWNLOAD_T, &speed);
    hooks.progress(state->offset, int64_t(now), int64_t(total), double(speed));
  }
  return 0;
}

struct FetchState {
  std::string body;
  size_t maxBytes = 0;
};

size_t fetchWrite(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<FetchState*>(user);
  size_t length = size * count;
  if (state->body.size() + length > state->maxBytes) return 0;
  state->body.append(data, length);
  return length;
}

}  // namespace

BDWDownloadTransfer::ProbeResult BDWDownloadTransfer::probe(const std::string& url,
                                                            const AbortCheck& shouldAbort) {
  ProbeResult result;
  CURL* h = newHandle(url);
  if (!h) {
    result.curlCode = CURLE_FAILED_INIT;
    return result;
  }
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &discardHeader);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, kProbeTimeout);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &abortProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &shouldAbort);
  if (shouldAbort && shouldAbort()) {
    result.curlCode = kNotAttempted;
    result.aborted = true;
  } else {
    result.curlCode = curl_easy_perform(h);
    result.aborted = result.curlCode == CURLE_ABORTED_BY_CALLBACK;
  }
  result.status = responseCode(h);
  curl_off_t length = -1;
  if (result.status >= 200 && result.status < 300 &&
      curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
    result.contentLength = length;
  curl_easy_cleanup(h);
  return result;
}

BDWDownloadTransfer::FetchResult BDWDownloadTransfer::fetch(const std::string& url,
                                                            const AbortCheck& shouldAbort,
                                                            size_t maxBytes) {
  FetchResult result;
  CURL* h = newHandle(url);
  if (!h) {
    result.curlCode = CURLE_FAILED_INIT;
    return result;
  }
  FetchState state;
  state.maxBytes = maxBytes;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &fetchWrite);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, kProbeTimeout);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &abortProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &shouldAbort);
  if (shouldAbort && shouldAbort()) {
    result.curlCode = kNotAttempted;
    result.aborted = true;
  } else {
    result.curlCode = curl_easy_perform(h);
    result.aborted = result.curlCode == CURLE_ABORTED_BY_CALLBACK;
  }
  result.status = responseCode(h);
  char* effective = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    result.effectiveUrl = effective;
  else
    result.effectiveUrl = url;
  result.body = std::move(state.body);
  curl_easy_cleanup(h);
  return result;
}

std::optional<std::string> BDWDownloadTransfer::resolveUrl(const std::string& base,
                                                           const std::string& reference) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<std::string> resolved;
  char* out = nullptr;
  if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, reference.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_URL, &out, 0) == CURLUE_OK && out)
    resolved = out;
  curl_free(out);
  curl_url_cleanup(u);
  return resolved;
}

BDWDownloadTransfer::Result BDWDownloadTransfer::run(const std::string& url, int fd,
                                                     int64_t knownLength, const Hooks& hooks) {
  Result result;
  TransferState state;
  state.fd = fd;
  state.offset = lengthOf(fd);
  state.hooks = &hooks;
  CURL* h = newHandle(url);
  if (!h) {
    result.curlCode = CURLE_FAILED_INIT;
    result.fileLength = state.offset;
    return result;
  }
  state.handle = h;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &transferWrite);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &transferProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedLimit);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kLowSpeedTime);
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &transferHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024L);
  // The range is asked for here rather than through libcurl's resume option, so that every
  // reply reaches the checks above instead of libcurl's own resume rules.
  std::string range = std::to_string(state.offset) + "-";
  if (state.offset > 0) curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());

  if (hooks.shouldAbort && hooks.shouldAbort()) {
    result.curlCode = kNotAttempted;
  } else {
    result.curlCode = curl_easy_perform(h);
  }
  result.status = responseCode(h);
  curl_easy_cleanup(h);

  result.shortWrite = state.shortWrite;
  result.fileLength = lengthOf(fd);
  if (result.curlCode == CURLE_OK) {
    if (result.status == 416) {
      // Nothing left to send: whole when the server's length is the file's.
      if (state.contentRange && state.contentRange->total &&
          *state.contentRange->total == result.fileLength) {
        result.complete = true;
        result.remoteLength = result.fileLength;
      } else {
        result.refused = true;
      }
    } else {
      if (!state.decided) {
        // A reply without body bytes (an empty file, or an error without a page).
        std::lock_guard lock(BDWDownloadLock());
        if (!hooks.mayReceive || hooks.mayReceive()) state.decide();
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
