#pragma once

// The process's HTTP client: libcurl's multi interface driven by one worker thread. Requests
// may be started and cancelled from any thread; every request completes exactly once, by
// default on the main queue.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/core/Error.h"

namespace kit {
class SerialQueue;
}

namespace kit::net {

// Domain of transport errors (and of the status check of HttpRequest::acceptAnyStatus).
inline constexpr const char* kNetErrorDomain = "kit.net";

// Negative codes, mirroring the phone platform's URL error codes, so that callers that map
// codes to texts see the values they expect.
enum NetErrorCode : int64_t {
  kNetUnknown = -1,
  kNetCancelled = -999,
  kNetBadURL = -1000,  // also: a method other than GET/POST, or a multipart GET
  kNetTimedOut = -1001,
  kNetUnsupportedURL = -1002,  // a scheme other than http/https (also on a redirect)
  kNetCannotFindHost = -1003,
  kNetCannotConnect = -1004,
  kNetConnectionLost = -1005,
  kNetTooManyRedirects = -1007,
  kNetNotConnected = -1009,       // the network is switched off (reachability override "none")
  kNetBadServerResponse = -1011,  // a status outside 200..299, or a reply that is not HTTP
  kNetDataLengthExceedsMaximum = -1103,  // a body longer than HttpRequest::maxBodyBytes
  kNetSecureConnectionFailed = -1200,
  kNetServerCertificateUntrusted = -1202,
  kNetCannotCreateFile = -3000,
  kNetCannotWriteToFile = -3003,
  kNetCannotMoveFile = -3005,
};

// One part of a multipart/form-data body. `data` holds the bytes; `fileName` and
// `contentType` are left out of the part's headers when empty.
struct MultipartPart {
  std::string name;
  std::string fileName;
  std::string contentType;
  std::string data;
};

struct HttpRequest {
  // "GET" or "POST"; anything else completes with kNetBadURL without sending.
  std::string method = "GET";
  // Absolute http:// or https:// URL.
  std::string url;
  // Sent as given, in order. A header with an empty value is sent empty (not dropped).
  std::vector<std::pair<std::string, std::string>> headers;
  // GET: appended to the URL's query. POST: the application/x-www-form-urlencoded body (see
  // formEncode); with `multipart` set they become its first, plain parts instead.
  std::vector<std::pair<std::string, std::string>> formFields;
  // POST only: a multipart/form-data body of `formFields`, then these parts, in order.
  std::optional<std::vector<MultipartPart>> multipart;
  // POST only, when there are neither form fields nor multipart parts: the raw body, sent with
  // `contentType` when that is not empty.
  std::string body;
  std::string contentType;
  // Seconds for the whole transfer, connection included; <= 0: no limit.
  double timeout = 60;
  // Redirects followed at most; one more completes with kNetTooManyRedirects. Negative counts
  // as 0.
  int maxRedirects = 5;
  // When set, the body is streamed to downloadPath + ".tmp" (replacing a file left there) and
  // moved to downloadPath once the transfer succeeded; a failed or cancelled transfer removes
  // the ".tmp" file. A ".tmp" that cannot be created completes with kNetCannotCreateFile
  // without sending.
  std::string downloadPath;
  // > 0: a body (or download) longer than this many bytes stops the transfer, which completes
  // with kNetDataLengthExceedsMaximum and no body: at once when the reply announces its
  // length, otherwise as soon as more has arrived.
  int64_t maxBodyBytes = 0;
  // When set, a body held in memory (not a download) is also bound by what its first bytes
  // allow (a picture's header states how long its file may honestly be). It is asked on the
  // client's worker with the bytes received so far, as they arrive (each time they have at
  // least doubled since it was last asked), until it answers: above 0, a bound like
  // maxBodyBytes (a longer body, or a reply that announces a longer length, stops the transfer
  // with kNetDataLengthExceedsMaximum at once); 0, no bound; nullopt, ask again later.
  std::function<std::optional<int64_t>(std::string_view received)> maxBodyBytesFromHead;
  // When set, a body held in memory (not a download) may end before the reply does, where its
  // first bytes say (a picture's file ends with its picture: what follows is read no further).
  // It is asked as maxBodyBytesFromHead is, with the bytes received so far, until it answers:
  // a length within them ends the transfer there, as a success whose body is that many bytes;
  // nullopt, ask again later.
  std::function<std::optional<size_t>(std::string_view received)> bodyEndFromHead;
  // false: a status outside 200..299 completes with kNetBadServerResponse, with the status,
  // headers and body (not a download's file) still handed over.
  bool acceptAnyStatus = false;
};

struct HttpResponse {
  int64_t status = 0;  // 0 when no reply was received
  // The headers of the final reply (after redirects), in order, names as the server sent them.
  std::vector<std::pair<std::string, std::string>> headers;
  // nullopt: no body object at all (a download, or no reply); "": a reply of zero bytes.
  std::optional<std::string> body;
  // Where the downloaded file lies: downloadPath, or its ".tmp" when the final move failed
  // (error kNetCannotMoveFile); empty when the download failed.
  std::string downloadedPath;
  std::string effectiveURL;

  // The first value of header `name` (compared without case), or nullopt.
  std::optional<std::string> header(const std::string& name) const;
};

using HttpCompletion = std::function<void(HttpResponse, std::optional<kit::Error>)>;
// A completion run on a queue of the caller's (HttpClient::sendThenMain): it gets the reply there
// and returns the task that hands the outcome on to the main queue (empty: nothing to hand on).
using HttpQueueCompletion =
    std::function<std::function<void()>(HttpResponse, std::optional<kit::Error>)>;

class HttpClient {
 public:
  // The process's client. It lives for the process; at exit its worker is stopped before the
  // TLS library is torn down (requests still in flight are cancelled then).
  static HttpClient& shared();

  HttpClient();
  // Stops the worker; requests still in flight complete with kNetCancelled.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts `request` from any thread. `completion` runs exactly once, never inside send(),
  // through the completion delivery (the main queue unless replaced). Returns the request's
  // id for cancel().
  uint64_t send(HttpRequest request, HttpCompletion completion);
  // Starts `request` as send() does, but its completion skips the completion delivery: the
  // worker hands it straight to `queue`, where it runs, and the task it returns then runs on the
  // main queue (kit::dispatchThenMain: from the hand-over until that task has run, the request
  // counts in kit::pendingMainHandoffs()). The completions of one queue run in the order their
  // requests completed. `queue` must outlive the request.
  uint64_t sendThenMain(HttpRequest request, SerialQueue& queue, HttpQueueCompletion completion);
  // Stops a request that has not completed yet; its completion then gets kNetCancelled.
  // Unknown or finished ids are ignored.
  void cancel(uint64_t id);

  // How the completions of send() are handed over: `deliver` gets each completion call as a
  // task. Empty restores the main queue. Benchmarks and tests may run them inline on the worker
  // thread.
  using Delivery = std::function<void(std::function<void()>)>;
  void setCompletionDelivery(Delivery deliver);

  // Stops the worker now (what the destructor does). Later sends complete with kNetCancelled.
  void shutdown();

  // Requests sent whose completion has not been handed over yet (to the delivery, or to the
  // queue sendThenMain names). Tests wait for zero, beside kit::pendingMainHandoffs(), to know
  // that no reply is still on its way.
  size_t pendingCount() const;

  // Told on the main queue whether requests are under way, each time that changes (the
  // status bar's network activity spinner). The value is read when the call runs, so calls
  // that race settle on the current state. Empty: nobody is told.
  void setActivityObserver(std::function<void(bool busy)> observer);

 private:
  // `onCurlReady` runs on the worker once curl is initialised.
  explicit HttpClient(std::function<void()> onCurlReady);
  uint64_t start(HttpRequest request, HttpCompletion completion, SerialQueue* queue,
                 HttpQueueCompletion queueCompletion);
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// HTML form encoding of one name or value: letters, digits and "-._~" stay, every other
// byte of the UTF-8 text (space, "+", "/", "=" included) becomes %XX with upper-case hex.
std::string percentEncodeFormValue(const std::string& text);
// "name=value" pairs, each side encoded as above, joined by "&", in the given order.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);
// The inverse: "+" reads as a space, %XX as its byte; a malformed escape stays as it is.
std::string percentDecodeFormValue(const std::string& text);
std::vector<std::pair<std::string, std::string>> formDecode(const std::string& text);

}  // namespace kit::net
