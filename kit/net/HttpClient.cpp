#include "kit/net/HttpClient.h"

#include <curl/curl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Launch.h"
#include "kit/core/Log.h"
#include "kit/core/ThreadTrail.h"
#include "kit/net/CurlSupport.h"
#include "kit/net/Reachability.h"

namespace kit::net {

namespace {

using curl::equalsIgnoringCase;

// The environment's no-proxy list with the loopback names added (CURLOPT_NOPROXY replaces it).
const std::string& noProxyList() {
  static const std::string list = [] {
    std::string l = "127.0.0.1,localhost,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
      if (const char* v = std::getenv(name); v && *v) {
        l += ",";
        l += v;
        break;
      }
    }
    return l;
  }();
  return list;
}

// Longest wait of the worker between two looks at its queue; curl shortens it to its own
// timers, and send()/cancel() wake it at once.
constexpr int kIdlePollMs = 5000;

bool hasHeader(const std::vector<std::pair<std::string, std::string>>& headers,
               std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return equalsIgnoringCase(h.first, name); });
}

kit::Error makeError(int64_t code, std::string message) {
  return kit::Error{kNetErrorDomain, code, std::move(message), {}};
}

// One request from send() to its completion. Owned by the queue, then by the worker.
struct Transfer {
  uint64_t id = 0;
  HttpRequest request;
  HttpCompletion completion;
  // sendThenMain: where the completion runs, and the completion.
  SerialQueue* queue = nullptr;
  HttpQueueCompletion queueCompletion;
  // The trail of the work that sent the request (kit::ThreadTrail), followed by its completion.
  ThreadTrail::Places trail;

  CURL* easy = nullptr;
  CURLU* url = nullptr;
  curl_slist* headerList = nullptr;
  curl_mime* mime = nullptr;
  std::string postBody;  // curl reads the POST body from here, without a copy

  std::string tmpPath;
  FILE* file = nullptr;
  bool writeFailed = false;
  int64_t bodyBytes = 0;
  bool bodyTooLong = false;
  // HttpRequest::maxBodyBytesFromHead: its answer, and the body's length when it was last asked.
  std::optional<int64_t> headBound;
  size_t headAskedAt = 0;
  // HttpRequest::bodyEndFromHead: the body's length when it was last asked, and whether the
  // body has ended there (the transfer stopped, the rest unread).
  size_t endAskedAt = 0;
  bool bodyEnded = false;

  // Requests put on the wire (redirects included) and replies begun; see onRequestStart.
  int requestsStarted = 0;
  int repliesBegun = 0;
  bool replayRefused = false;

  HttpResponse response;
  std::string body;
  char errorText[CURL_ERROR_SIZE] = {};

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    closeFile();
    // The handle first: it refers to the body, the header list and the URL handle.
    if (easy) curl_easy_cleanup(easy);
    if (mime) curl_mime_free(mime);
    if (headerList) curl_slist_free_all(headerList);
    if (url) curl_url_cleanup(url);
  }

  // Closes the download file; false when buffered bytes could not be written.
  bool closeFile() {
    if (!file) return true;
    bool ok = std::fclose(file) == 0;
    file = nullptr;
    return ok;
  }
  void removeTmp() {
    closeFile();
    if (!tmpPath.empty()) std::remove(tmpPath.c_str());
  }
};

// The most room made at once for a body whose length the reply announces.
constexpr curl_off_t kMaxAnnouncedRoom = curl_off_t{64} << 20;

// A body whose length the reply announces is read into room of that size, made once, instead
// of a buffer that doubles as it fills (a long reply copied over and over into fresh memory).
// The room is capped: a length announced falsely costs no more than that.
void makeRoomForAnnouncedBody(Transfer& t) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
      length <= 0)
    return;
  t.body.reserve(static_cast<size_t>(std::min(length, kMaxAnnouncedRoom)));
}

// Whether the body received so far keeps to the bound its first bytes allow
// (HttpRequest::maxBodyBytesFromHead), asking for it until it is told.
bool withinHeadBound(Transfer& t) {
  if (!t.request.maxBodyBytesFromHead) return true;
  if (!t.headBound && t.body.size() >= 2 * t.headAskedAt) {
    t.headAskedAt = t.body.size();
    t.headBound = t.request.maxBodyBytesFromHead(t.body);
  }
  if (!t.headBound || *t.headBound <= 0) return true;
  curl_off_t announced = -1;
  curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  return int64_t(t.body.size()) <= *t.headBound && int64_t(announced) <= *t.headBound;
}

// Whether the body received so far holds its whole (HttpRequest::bodyEndFromHead); the body is
// then cut to its end, and the room made for a longer one given back.
bool reachedBodyEnd(Transfer& t) {
  if (!t.request.bodyEndFromHead || t.body.size() < 2 * t.endAskedAt) return false;
  t.endAskedAt = t.body.size();
  const std::optional<size_t> end = t.request.bodyEndFromHead(t.body);
  if (!end || *end > t.body.size()) return false;
  t.body.resize(*end);
  t.body.shrink_to_fit();
  return true;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t length = size * count;
  t->bodyBytes += int64_t(length);
  if (t->request.maxBodyBytes > 0 && t->bodyBytes > t->request.maxBodyBytes) {
    // A reply without a length (chunked, or ended by closing) that runs past the limit.
    t->bodyTooLong = true;
    return 0;  // curl ends the transfer with CURLE_WRITE_ERROR
  }
  if (t->file) {
    if (std::fwrite(data, 1, length, t->file) != length) {
      t->writeFailed = true;
      return 0;  // curl ends the transfer with CURLE_WRITE_ERROR
    }
    return length;
  }
  if (t->body.empty()) makeRoomForAnnouncedBody(*t);
  t->body.append(data, length);
  if (!withinHeadBound(*t)) {
    t->bodyTooLong = true;
    return 0;  // curl ends the transfer with CURLE_WRITE_ERROR
  }
  if (reachedBodyEnd(*t)) {
    t->bodyEnded = true;
    return 0;  // curl ends the transfer with CURLE_WRITE_ERROR, taken as its end (finished)
  }
  return length;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t length = size * count;
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new reply begins (a redirect was followed, or a 100 Continue ended): keep only the
    // headers of the last one.
    ++t->repliesBegun;
    t->response.headers.clear();
    return length;
  }
  if (auto header = curl::parseHeaderLine(line)) t->response.headers.push_back(std::move(*header));
  return length;
}

// Runs before each request goes out on its connection. curl sends a request once more, on a
// new connection, when the kept-alive connection it reused closes before any reply; but the
// server may have read the request and acted on it before closing. A GET may be repeated like
// that; a POST (a comment, a share, a favourite) may not: a request that starts while the one
// before it got no reply is such a repeat, and the POST fails as a lost connection instead.
// Connections are still reused for POSTs, so they cost no new connection each.
int onRequestStart(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  if (t->requestsStarted > t->repliesBegun) {
    t->replayRefused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  ++t->requestsStarted;
  return CURL_PREREQFUNC_OK;
}

}  // namespace

std::optional<std::string> HttpResponse::header(const std::string& name) const {
  for (auto& [key, value] : headers)
    if (equalsIgnoringCase(key, name)) return value;
  return std::nullopt;
}

struct HttpClient::Impl : std::enable_shared_from_this<HttpClient::Impl> {
  // Made by the worker: opening libcurl and the TLS library under it takes a while, and the
  // thread that builds the client (the main thread, at launch) does not wait for it.
  CURLM* multi = nullptr;
  std::thread worker;
  // Wakes the worker's poll; written by send(), cancel() and shutdown() from any thread.
  int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Run on the worker once curl is initialised (before the first transfer).
  std::function<void()> onCurlReady;

  ~Impl() {
    if (wakeFd >= 0) close(wakeFd);
  }
  void wake() {
    const uint64_t one = 1;
    if (write(wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
      kit::log(kit::LogLevel::Error, "http: cannot wake the worker: %s", std::strerror(errno));
  }

  std::mutex mutex;  // guards everything below
  std::deque<std::unique_ptr<Transfer>> incoming;
  std::vector<uint64_t> cancels;
  bool stopping = false;
  bool launchFrameShown = false;
  std::condition_variable launchFrameOrStop;  // the worker waits for either before curl
  uint64_t nextId = 1;
  Delivery delivery;
  // Sent and not yet handed over; lowered only after the hand-over, so that zero means every
  // completion is queued (or has run).
  std::atomic<size_t> pending{0};
  std::function<void(bool)> activityObserver;  // guarded by mutex

  // Tells the activity observer (on the main queue) that `pending` left or reached zero.
  void activityChanged();

  // Worker thread only.
  std::map<uint64_t, std::unique_ptr<Transfer>> active;

  void run();
  void begin(std::unique_ptr<Transfer> transfer);
  std::optional<kit::Error> configure(Transfer& t);
  void finished(CURL* easy, CURLcode result);
  void finish(std::unique_ptr<Transfer> t, std::optional<kit::Error> error);
  void abort(std::unique_ptr<Transfer> t);
  void deliver(std::unique_ptr<Transfer> t, std::optional<kit::Error> error);
};

void HttpClient::Impl::run() {
  pthread_setname_np(pthread_self(), "kit.net.http");
  // libcurl and the thirty-odd libraries under it open once the launch's first frame is on
  // screen (requests sent meanwhile wait in the queue), or at once when the client shuts down.
  kit::afterLaunchFrame([weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      std::lock_guard lock(self->mutex);
      self->launchFrameShown = true;
      self->launchFrameOrStop.notify_all();
    }
  });
  {
    std::unique_lock lock(mutex);
    launchFrameOrStop.wait(lock, [&] { return launchFrameShown || stopping; });
  }
  curl::globalInit();
  multi = curl_multi_init();
  if (onCurlReady) onCurlReady();
  for (;;) {
    std::deque<std::unique_ptr<Transfer>> arrived;
    std::vector<uint64_t> cancelled;
    bool stop;
    {
      std::lock_guard lock(mutex);
      arrived.swap(incoming);
      cancelled.swap(cancels);
      stop = stopping;
    }
    if (stop) {
      // send() no longer queues anything and nobody wakes the multi handle any more.
      for (auto& t : arrived) abort(std::move(t));
      auto remaining = std::move(active);
      for (auto& [id, t] : remaining) {
        curl_multi_remove_handle(multi, t->easy);
        abort(std::move(t));
      }
      curl_multi_cleanup(multi);
      multi = nullptr;
      return;
    }
    for (auto& t : arrived) begin(std::move(t));
    for (uint64_t id : cancelled) {
      auto it = active.find(id);
      if (it == active.end()) continue;  // already completed
      auto t = std::move(it->second);
      active.erase(it);
      curl_multi_remove_handle(multi, t->easy);
      abort(std::move(t));
    }

    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
      if (msg->msg == CURLMSG_DONE) finished(msg->easy_handle, msg->data.result);

    curl_waitfd woken{wakeFd, CURL_WAIT_POLLIN, 0};
    curl_multi_poll(multi, &woken, 1, kIdlePollMs, nullptr);
    uint64_t count;
    while (read(wakeFd, &count, sizeof count) > 0) {
    }
  }
}

void HttpClient::Impl::begin(std::unique_ptr<Transfer> t) {
  if (auto error = configure(*t)) {
    t->removeTmp();
    finish(std::move(t), std::move(error));
    return;
  }
  if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
    t->removeTmp();
    finish(std::move(t), makeError(kNetUnknown, "The request could not be started"));
    return;
  }
  uint64_t id = t->id;
  active.emplace(id, std::move(t));
}

std::optional<kit::Error> HttpClient::Impl::configure(Transfer& t) {
  const HttpRequest& r = t.request;
  if (Reachability::overrideStatus() == NetworkStatus::NotReachable)
    return makeError(kNetNotConnected, "The Internet connection appears to be offline");

  bool post = r.method == "POST";
  if (!post && r.method != "GET") return makeError(kNetBadURL, "Unsupported method " + r.method);
  if (r.multipart && !post) return makeError(kNetBadURL, "A multipart body needs POST");

  t.url = curl_url();
  if (!t.url) return makeError(kNetUnknown, "Out of memory");
  if (r.url.empty() ||
      curl_url_set(t.url, CURLUPART_URL, r.url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return makeError(kNetBadURL, "Bad URL");
  char* scheme = nullptr;
  bool web = false;
  if (curl_url_get(t.url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme)
    web = equalsIgnoringCase(scheme, "http") || equalsIgnoringCase(scheme, "https");
  curl_free(scheme);
  if (!web) return makeError(kNetUnsupportedURL, "Unsupported URL");
  if (!post && !r.formFields.empty() &&
      curl_url_set(t.url, CURLUPART_QUERY, formEncode(r.formFields).c_str(), CURLU_APPENDQUERY) !=
          CURLUE_OK)
    return makeError(kNetBadURL, "Bad URL");

  t.easy = curl_easy_init();
  if (!t.easy) return makeError(kNetUnknown, "Out of memory");
  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_CURLU, t.url);
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, long(std::max(0, r.maxRedirects)));
  // A proxy from the environment is honoured, but never for loopback: the local API server and
  // the file server must be reached directly.
  curl_easy_setopt(e, CURLOPT_NOPROXY, noProxyList().c_str());
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
#if LIBCURL_VERSION_NUM >= 0x075700
  // A cancelled request must not hold the worker while its host-name lookup finishes.
  curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
#endif
  if (r.timeout > 0)
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(std::max(1.0, std::ceil(r.timeout * 1000))));
  // A reply that announces a longer body is refused before any of it is read.
  if (r.maxBodyBytes > 0)
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(r.maxBodyBytes));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);

  if (post) {
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, onRequestStart);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);
  }

  // No "Expect: 100-continue" round trip before larger bodies.
  t.headerList = curl_slist_append(t.headerList, "Expect:");
  if (post) {
    if (r.multipart) {
      t.mime = curl_mime_init(e);
      for (auto& [name, value] : r.formFields) {
        curl_mimepart* part = curl_mime_addpart(t.mime);
        curl_mime_name(part, name.c_str());
        curl_mime_data(part, value.data(), value.size());
      }
      for (auto& p : *r.multipart) {
        curl_mimepart* part = curl_mime_addpart(t.mime);
        curl_mime_name(part, p.name.c_str());
        curl_mime_data(part, p.data.data(), p.data.size());
        if (!p.fileName.empty()) curl_mime_filename(part, p.fileName.c_str());
        if (!p.contentType.empty()) curl_mime_type(part, p.contentType.c_str());
      }
      curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
    } else {
      std::string type;
      if (!r.formFields.empty()) {
        t.postBody = formEncode(r.formFields);
        type = "application/x-www-form-urlencoded";
      } else {
        t.postBody = r.body;
        type = r.contentType;
      }
      if (!type.empty() && !hasHeader(r.headers, "Content-Type"))
        t.headerList = curl_slist_append(t.headerList, ("Content-Type: " + type).c_str());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.postBody.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.postBody.data());
    }
  }
  for (auto& [name, value] : r.headers) {
    // "Name;" is curl's way of sending a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    t.headerList = curl_slist_append(t.headerList, line.c_str());
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

  if (!r.downloadPath.empty()) {
    t.tmpPath = r.downloadPath + ".tmp";
    FileManager::WriteOpening how;
    how.truncate = true;
    Error opened;
    const int fd = FileManager::openForWriting(t.tmpPath, how, &opened);
    t.file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!t.file) {
      const int err = fd < 0 ? int(opened.code) : errno;
      if (fd >= 0) ::close(fd);
      t.tmpPath.clear();  // nothing of ours lies there
      return makeError(kNetCannotCreateFile,
                       std::string("Cannot create the download file: ") + std::strerror(err));
    }
  }
  return std::nullopt;
}

void HttpClient::Impl::finished(CURL* easy, CURLcode result) {
  Transfer* raw = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
  curl_multi_remove_handle(multi, easy);
  auto it = raw ? active.find(raw->id) : active.end();
  if (it == active.end()) return;
  auto t = std::move(it->second);
  active.erase(it);

  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  t->response.status = status;
  char* effective = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    t->response.effectiveURL = effective;

  const HttpRequest& r = t->request;
  bool download = !r.downloadPath.empty();
  if (result == CURLE_WRITE_ERROR && t->bodyEnded) result = CURLE_OK;  // stopped at its end
  std::optional<kit::Error> error;
  if (result != CURLE_OK) {
    curl::Failure failure = curl::describe(result);
    if (result == CURLE_WRITE_ERROR && !t->writeFailed) failure = {kNetUnknown, "Network error"};
    if (result == CURLE_FILESIZE_EXCEEDED || (result == CURLE_WRITE_ERROR && t->bodyTooLong))
      failure = {kNetDataLengthExceedsMaximum, "The reply's body is longer than allowed"};
    if (result == CURLE_ABORTED_BY_CALLBACK && t->replayRefused)
      failure = {kNetConnectionLost, "The network connection was lost before a reply"};
    std::string message = failure.text;
    if (t->errorText[0]) message += std::string(" (") + t->errorText + ")";
    error = makeError(failure.code, message);
  } else if (!r.acceptAnyStatus && (status < 200 || status > 299)) {
    error = makeError(kNetBadServerResponse, "HTTP status " + std::to_string(status));
  }

  if (download) {
    bool flushed = t->closeFile();
    if (!error && !flushed)
      error = makeError(kNetCannotWriteToFile, "The downloaded file could not be written");
    if (error) {
      t->removeTmp();
    } else if (Error moved; !FileManager::moveFileIntoPlace(t->tmpPath, r.downloadPath, &moved)) {
      error = makeError(kNetCannotMoveFile, std::string("Cannot move the downloaded file: ") +
                                                std::strerror(int(moved.code)));
      t->response.downloadedPath = t->tmpPath;  // left in place for the caller
    } else {
      t->response.downloadedPath = r.downloadPath;
    }
  } else if (result == CURLE_OK) {
    t->response.body = std::move(t->body);
  }
  finish(std::move(t), std::move(error));
}

void HttpClient::Impl::abort(std::unique_ptr<Transfer> t) {
  t->removeTmp();
  t->response = HttpResponse{};
  finish(std::move(t), makeError(kNetCancelled, "cancelled"));
}

void HttpClient::Impl::finish(std::unique_ptr<Transfer> t, std::optional<kit::Error> error) {
  if (error && error->code != kNetCancelled)
    kit::log(kit::LogLevel::Debug, "http: request %llu failed: %lld %s", (unsigned long long)t->id,
             (long long)error->code, error->message.c_str());
  deliver(std::move(t), std::move(error));
}

void HttpClient::Impl::deliver(std::unique_ptr<Transfer> t, std::optional<kit::Error> error) {
  SerialQueue* queue = t->queue;
  ThreadTrail::Places trail = std::move(t->trail);
  if (queue) {
    auto work = [completion = std::move(t->queueCompletion), response = std::move(t->response),
                 error = std::move(error)]() mutable -> std::function<void()> {
      if (!completion) return nullptr;
      return completion(std::move(response), std::move(error));
    };
    t.reset();  // free the curl handles on this thread, before the hand-over
    ThreadTrail follow(trail, "http");
    kit::dispatchThenMain(*queue, std::move(work));
  } else {
    Delivery via;
    {
      std::lock_guard lock(mutex);
      via = delivery;
    }
    auto task = [completion = std::move(t->completion), response = std::move(t->response),
                 error = std::move(error)]() mutable {
      if (completion) completion(std::move(response), std::move(error));
    };
    t.reset();
    ThreadTrail follow(trail, "http");
    if (via)
      via(std::move(task));
    else
      kit::dispatchMain(std::move(task));
  }
  // Lowered after the hand-over, which counts the request from there on (the main queue's task,
  // or kit::pendingMainHandoffs()): a wait for both to be zero never sees it in between.
  if (pending.fetch_sub(1) == 1) activityChanged();
}

void HttpClient::Impl::activityChanged() {
  {
    std::lock_guard lock(mutex);
    if (!activityObserver) return;
  }
  std::weak_ptr<Impl> weak = shared_from_this();
  kit::dispatchMain([weak] {
    auto self = weak.lock();
    if (!self) return;
    std::function<void(bool)> observer;
    {
      std::lock_guard lock(self->mutex);
      observer = self->activityObserver;
    }
    if (observer) observer(self->pending.load() > 0);
  });
}

HttpClient& HttpClient::shared() {
  // The client shuts down at exit, before the TLS library under curl tears down, so that no
  // transfer and no initialisation of that library is running while it does. Exit handlers run
  // in the reverse order of their registration, and the library registers its own when it is
  // initialised: at load in a program linked with it, during the worker's curl::globalInit()
  // when it is opened lazily. So one handler is registered before the worker starts (it runs
  // after the library's when that was loaded first) and one by the worker once curl is
  // initialised (it runs before the library's when that came with curl). Either joins the
  // worker, waiting for an initialisation under way; the second finds it stopped.
  static HttpClient* client = [] {
    std::atexit([] { shared().shutdown(); });
    return new HttpClient([] { std::atexit([] { shared().shutdown(); }); });
  }();
  return *client;
}

HttpClient::HttpClient() : HttpClient(nullptr) {}

HttpClient::HttpClient(std::function<void()> onCurlReady) : impl_(std::make_shared<Impl>()) {
  impl_->onCurlReady = std::move(onCurlReady);
  // The worker shares the state, so that a client shut down from one of its own completions
  // (delivered inline) leaves the worker something valid to finish with.
  impl_->worker = std::thread([impl = impl_] { impl->run(); });
}

HttpClient::~HttpClient() {
  shutdown();
}

void HttpClient::shutdown() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopping) return;
    impl_->stopping = true;
    impl_->wake();
    impl_->launchFrameOrStop.notify_all();
  }
  if (!impl_->worker.joinable()) return;
  if (impl_->worker.get_id() == std::this_thread::get_id())
    impl_->worker.detach();
  else
    impl_->worker.join();
}

uint64_t HttpClient::send(HttpRequest request, HttpCompletion completion) {
  return start(std::move(request), std::move(completion), nullptr, nullptr);
}

uint64_t HttpClient::sendThenMain(HttpRequest request, SerialQueue& queue,
                                  HttpQueueCompletion completion) {
  return start(std::move(request), nullptr, &queue, std::move(completion));
}

uint64_t HttpClient::start(HttpRequest request, HttpCompletion completion, SerialQueue* queue,
                           HttpQueueCompletion queueCompletion) {
  if (impl_->pending.fetch_add(1) == 0) impl_->activityChanged();
  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  t->completion = std::move(completion);
  t->queue = queue;
  t->queueCompletion = std::move(queueCompletion);
  t->trail = ThreadTrail::currentPlaces();
  uint64_t id;
  {
    std::lock_guard lock(impl_->mutex);
    id = impl_->nextId++;
    t->id = id;
    if (!impl_->stopping) {
      impl_->incoming.push_back(std::move(t));
      impl_->wake();
      return id;
    }
  }
  impl_->abort(std::move(t));
  return id;
}

void HttpClient::cancel(uint64_t id) {
  std::unique_ptr<Transfer> waiting;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopping) return;
    auto it = std::find_if(impl_->incoming.begin(), impl_->incoming.end(),
                           [&](auto& t) { return t->id == id; });
    if (it != impl_->incoming.end()) {
      waiting = std::move(*it);
      impl_->incoming.erase(it);
    } else {
      impl_->cancels.push_back(id);
      impl_->wake();
    }
  }
  if (waiting) impl_->abort(std::move(waiting));
}

size_t HttpClient::pendingCount() const {
  return impl_->pending.load();
}

void HttpClient::setActivityObserver(std::function<void(bool busy)> observer) {
  std::lock_guard lock(impl_->mutex);
  impl_->activityObserver = std::move(observer);
}

void HttpClient::setCompletionDelivery(Delivery deliver) {
  std::lock_guard lock(impl_->mutex);
  impl_->delivery = std::move(deliver);
}

// Form encoding

std::string percentEncodeFormValue(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (auto& [name, value] : fields) {
    if (!out.empty()) out.push_back('&');
    out += percentEncodeFormValue(name);
    out.push_back('=');
    out += percentEncodeFormValue(value);
  }
  return out;
}

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percentDecodeFormValue(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      out.push_back(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> formDecode(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> fields;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    std::string_view item(text.data() + start, end - start);
    if (!item.empty()) {
      auto eq = item.find('=');
      std::string name(item.substr(0, eq));
      std::string value = eq == std::string_view::npos ? "" : std::string(item.substr(eq + 1));
      fields.emplace_back(percentDecodeFormValue(name), percentDecodeFormValue(value));
    }
    start = end + 1;
  }
  return fields;
}

}  // namespace kit::net
