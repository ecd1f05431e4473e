#include "kit/net/FileTransfer.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

#include "kit/net/CurlSupport.h"
#include "kit/net/HttpClient.h"

namespace kit::net {

namespace {

// One connection pool and host-name cache for every transfer of the process.
class SharedPool {
 public:
  static SharedPool& instance() {
    static SharedPool* pool = new SharedPool();  // lives for the process
    return *pool;
  }
  CURLSH* handle() const { return share_; }

 private:
  SharedPool() {
    curl::globalInit();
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

long milliseconds(double seconds) {
  return long(std::max(1.0, std::ceil(seconds * 1000)));
}

std::optional<int64_t> number(std::string_view s) {
  if (s.empty() || s.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

struct Transfer {
  CURL* handle = nullptr;
  const FileTransfer::Handlers* handlers = nullptr;
  TransferReply reply;
  bool replyRead = false;  // status and length read for the reply whose body arrives
  bool sinkShort = false;
  bool stopped = false;  // the progress handler ended the transfer
  // The figures and time of the last question to the progress handler.
  curl_off_t lastTotal = 0;
  curl_off_t lastNow = 0;
  std::chrono::steady_clock::time_point lastAsked;

  // The status and stated length of the latest reply, as the transport read them.
  void readReply() {
    long status = 0;
    reply.status = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK
                       ? int64_t(status)
                       : 0;
    curl_off_t length = -1;
    reply.contentLength =
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
                length >= 0
            ? int64_t(length)
            : -1;
  }
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t length = size * count;
  std::string_view line(data, length);
  if (length >= 5 && strncasecmp(data, "HTTP/", 5) == 0) {
    // A new reply begins (a redirect was followed, or an interim reply ended): only the last
    // one's headers count.
    t->reply.headers.clear();
    t->replyRead = false;
  } else if (auto header = curl::parseHeaderLine(line)) {
    t->reply.headers.push_back(std::move(*header));
  }
  return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t length = size * count;
  if (!t->replyRead) {
    t->readReply();
    t->replyRead = true;
  }
  if (!t->handlers->body) return length;
  size_t taken = std::min(t->handlers->body(t->reply, data, length), length);
  if (taken < length) t->sinkShort = true;  // the transport ends with CURLE_WRITE_ERROR
  return taken;
}

// Asks the progress handler whether to go on, with the transfer's figures.
bool goesOn(Transfer& t, curl_off_t total, curl_off_t now) {
  t.lastTotal = total;
  t.lastNow = now;
  t.lastAsked = std::chrono::steady_clock::now();
  TransferProgress progress;
  progress.received = int64_t(now);
  progress.expected = int64_t(total);
  curl_off_t speed = 0;
  if (curl_easy_getinfo(t.handle, CURLINFO_SPEED_DOWNLOAD_T, &speed) == CURLE_OK)
    progress.speed = double(speed);
  return t.handlers->progress(progress);
}

int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (goesOn(*t, total, now)) return 0;
  t->stopped = true;
  return 1;
}

// libcurl asks the progress handler about once a second while nothing arrives; the transfer
// asks it itself between two waits when libcurl has not for this long, so that a stop (a
// cancelled download, the end of the process) ends a stalled transfer at once.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

// Runs the transfer to its end on the calling thread, as curl_easy_perform would, waiting at
// most kProgressInterval at a time when the progress handler is to be asked.
CURLcode perform(Transfer& t, bool asks) {
  if (!asks) return curl_easy_perform(t.handle);
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(multi, t.handle) != CURLM_OK) {
    curl_multi_cleanup(multi);
    return CURLE_FAILED_INIT;
  }
  t.lastAsked = std::chrono::steady_clock::now();
  CURLcode code = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      code = CURLE_OUT_OF_MEMORY;
      break;
    }
    if (running == 0) {
      int left = 0;
      code = CURLE_FAILED_INIT;
      while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == t.handle)
          code = message->data.result;
      break;
    }
    if (t.stopped) {  // the handler said stop inside libcurl, which had not ended yet
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    const auto waited = std::chrono::steady_clock::now() - t.lastAsked;
    const int wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::max(std::chrono::steady_clock::duration::zero(),
                                      kProgressInterval - waited))
                             .count());
    if (curl_multi_poll(multi, nullptr, 0, wait, nullptr) != CURLM_OK) {
      code = CURLE_OUT_OF_MEMORY;
      break;
    }
    if (std::chrono::steady_clock::now() - t.lastAsked >= kProgressInterval &&
        !goesOn(t, t.lastTotal, t.lastNow)) {
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
  }
  curl_multi_remove_handle(multi, t.handle);
  curl_multi_cleanup(multi);
  return code;
}

}  // namespace

std::optional<ContentRange> parseContentRange(std::string_view value) {
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
    value.remove_suffix(1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (!value.starts_with("bytes ")) return std::nullopt;
  std::string_view rest = value.substr(6);
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view range = rest.substr(0, slash), total = rest.substr(slash + 1);
  ContentRange result;
  if (total != "*") {
    result.total = number(total);
    if (!result.total) return std::nullopt;
  }
  if (range != "*") {
    auto dash = range.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    result.first = number(range.substr(0, dash));
    result.last = number(range.substr(dash + 1));
    if (!result.first || !result.last) return std::nullopt;
  }
  return result;
}

std::optional<std::string> TransferReply::header(const std::string& name) const {
  for (auto& [key, value] : headers)
    if (curl::equalsIgnoringCase(key, name)) return value;
  return std::nullopt;
}

std::optional<ContentRange> TransferReply::contentRange() const {
  auto value = header("Content-Range");
  return value ? parseContentRange(*value) : std::nullopt;
}

TransferResult FileTransfer::run(const TransferRequest& request, const Handlers& handlers) {
  TransferResult result;
  result.effectiveURL = request.url;
  CURLSH* pool = SharedPool::instance().handle();
  CURL* h = curl_easy_init();
  if (!h) {
    result.transportCode = CURLE_FAILED_INIT;
    result.error = kit::Error{kNetErrorDomain, kNetUnknown, "The transfer could not be set up", {}};
    return result;
  }
  Transfer t;
  t.handle = h;
  t.handlers = &handlers;
  char errorText[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, long(std::max(0, request.maxRedirects)));
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_SHARE, pool);
  if (request.connectTimeout > 0)
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(request.connectTimeout));
  if (request.timeout > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, milliseconds(request.timeout));
  if (request.lowSpeedLimit > 0 && request.lowSpeedTime > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, long(request.lowSpeedLimit));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(request.lowSpeedTime));
  }
  if (request.headOnly) curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (request.receiveBufferSize > 0)
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, long(request.receiveBufferSize));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  if (handlers.progress) {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  }
  // The range is asked for as a plain Range request rather than through libcurl's resume
  // option, so that every reply reaches the caller instead of libcurl's own resume rules.
  std::string range = std::to_string(request.rangeFrom) + "-";
  if (request.rangeFrom > 0) curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
  curl_slist* headerList = nullptr;
  for (auto& [name, value] : request.headers) {
    // "Name;" is curl's way of sending a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    headerList = curl_slist_append(headerList, line.c_str());
  }
  if (headerList) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList);

  CURLcode code = perform(t, handlers.progress != nullptr);
  t.readReply();
  result.reply = std::move(t.reply);
  char* effective = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    result.effectiveURL = effective;
  result.transportCode = int(code);
  if (code != CURLE_OK) {
    curl::Failure failure = curl::describe(code);
    if (code == CURLE_WRITE_ERROR && !t.sinkShort) failure = {kNetUnknown, "Network error"};
    std::string message = failure.text;
    if (errorText[0]) message += std::string(" (") + errorText + ")";
    result.error = kit::Error{kNetErrorDomain, failure.code, std::move(message), {}};
  }
  curl_easy_cleanup(h);
  curl_slist_free_all(headerList);
  return result;
}

std::optional<int64_t> parseHttpDate(const std::string& value) {
  if (value.empty()) return std::nullopt;
  time_t seconds = curl_getdate(value.c_str(), nullptr);
  if (seconds == time_t(-1)) return std::nullopt;
  return int64_t(seconds);
}

std::optional<std::string> resolveURL(const std::string& base, const std::string& reference) {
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

}  // namespace kit::net
