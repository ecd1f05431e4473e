#pragma once

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Error.h"

class PXMServerModel;

// The completion of an API request: the reply envelope and/or the error, on the main queue.
using PXMRequestCompletion =
    std::function<void(std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error> error)>;
// The completion of a file transfer: whether the file lies at the requested path, the file URL
// of the file (the requested path, or the temporary one when the final move failed), the error.
using PXMFileCompletion =
    std::function<void(bool ok, std::string fileURL, std::optional<kit::Error> error)>;
// The plain JSON client's completion: the parsed reply (null on failure) and the error.
using PXMJSONCompletion =
    std::function<void(const nlohmann::json* reply, std::optional<kit::Error> error)>;

// The one HTTP client of the API server. Every request carries its parameters as one form field,
// "content", the Base64 DES cipher text of their compact JSON text; the reply is decrypted and
// judged into a PXMServerModel envelope. Cached replies answer without any traffic.
//
// Two shared clients: `shareNeworTools()` for every encrypted request, upload and file transfer,
// `noEntryNetworkTool()` for the plain JSON version check. Both read the base URL (setting
// "api.baseURL"), the User-Agent and the product header once, when first used.
//
// Every request completes exactly once, on the main queue: a missing path, a method other than
// 0 (GET) and 1 (POST), an upload without parameters and a failed file transfer complete with an
// error instead of never.
class PXMNetworkTools {
 public:
  enum Method : int64_t { kGET = 0, kPOST = 1 };

  static PXMNetworkTools& shareNeworTools();
  static PXMNetworkTools& noEntryNetworkTool();
  static std::string userAgentString();

  // The cache key of a request: MD5 hex of the method, the relative path and the JSON text of
  // the parameters.
  static std::string cacheKey(int64_t method, const std::string& path, const nlohmann::json& parametres);

  // The facade's entry. A null `parametres` counts as an empty object. With `cache`, a reply held
  // by the response cache answers without any traffic, from the reply queue (after the replies
  // already there); otherwise the request is sent and a reply that reached the caller without
  // an error is stored after the caller's completion has returned. The cache is looked up on
  // the calling thread without reading a file (its memory and the index of its disk entries);
  // a reply stored on disk only is read on the reply queue.
  void requestWithCache(bool cache, int64_t jSONMethod, const std::optional<std::string>& urlStr,
                        const nlohmann::json& parametres, PXMRequestCompletion completion);
  // One encrypted request, without the cache. Safe to call from any thread. The HTTP worker
  // hands the reply straight to the reply queue, where it is decrypted and parsed, and it is
  // answered on the main queue, the replies in the order they came (HttpClient::sendThenMain:
  // the waits of tests and of the headless screenshot count it as on its way until then).
  void requestJSONMethod(int64_t jSONMethod, const std::optional<std::string>& urlStr,
                         const nlohmann::json& parametres, PXMRequestCompletion completion);
  // Multipart POST: "content" first, then one part named `serverImageField` per readable file
  // (files that cannot be read are left out, and so are files longer than kMaxUploadFileBytes,
  // a pipe or a device, unread). Requests made while an upload is under way get its 60 s
  // time-out.
  void uploadImageUrlStr(const std::optional<std::string>& urlStr, const nlohmann::json& parametres,
                         const std::string& serverImageField, const std::vector<std::string>& imageFileUrls,
                         PXMRequestCompletion completion);

  // Downloads the glasses database to `filePath` (whatever lies there is removed first). A
  // body longer than kMaxGlassDatabaseBytes fails the download as a transport error (kit.net's
  // kNetDataLengthExceedsMaximum) and leaves nothing at `filePath`.
  void requestDatabaseMethod(const std::optional<std::string>& url, const std::optional<std::string>& filePath,
                             PXMFileCompletion completionHandle);
  // Downloads a launch-advertisement image to `filePath` (a file there is removed first). A
  // body longer than `maxBytes` (> 0) fails the download with kit.net's
  // kNetDataLengthExceedsMaximum and leaves nothing at `filePath`.
  void requestAdLaunchImageMethod(const std::optional<std::string>& url,
                                  const std::optional<std::string>& filePath, int64_t maxBytes,
                                  PXMFileCompletion completionHandle);
  // A plain GET of an absolute URL into `filePath` + ".tmp", then moved to `filePath`. With
  // `maxBytes` > 0 a longer body stops the transfer (kNetDataLengthExceedsMaximum) and the
  // ".tmp" file goes.
  void downloadTaskWithUrlString(const std::string& url, const std::string& filePath,
                                 PXMFileCompletion completionHandle, int64_t maxBytes = 0);

  // The plain JSON client: a form POST whose reply is parsed as JSON (content types
  // application/json, text/json, text/javascript, text/html).
  void POST(const std::string& urlStr, const std::vector<std::pair<std::string, std::string>>& fields,
            PXMJSONCompletion completion);

  // The IPv4 address of the Wi-Fi interface, or nullopt.
  static std::optional<std::string> localWiFiIPAddress();

  // Network status watch: `block` joins the process-wide observer list (never removed) and the
  // shared monitor restarts, after which every block hears the current status, then each change,
  // on the main queue: -1 unknown, 0 none, 1 mobile, 2 Wi-Fi.
  static void checkNetWorkStatus(std::function<void(int64_t status)> block);
  // The shared monitor's status: -1 until it has started and reported.
  int64_t networkStatus() const;

  const std::string& baseURL() const { return baseURL_; }
  double timeoutInterval() const { return timeout_.load(); }
  void setTimeoutIntervalForTesting(double seconds) { timeout_.store(seconds); }
  void setReplyLimitForTesting(int64_t bytes) { replyLimit_.store(bytes); }

  // Tests: the shared clients are made again on next use (new base URL, User-Agent) and the
  // status observers are dropped.
  static void resetForTesting();

  PXMNetworkTools(const PXMNetworkTools&) = delete;
  PXMNetworkTools& operator=(const PXMNetworkTools&) = delete;

  static constexpr double kRequestTimeout = 10;
  static constexpr double kUploadTimeout = 60;
  // The longest reply body read (the longest the sandbox's data makes is some 0.8 MB): a longer
  // one fails as a transport error (kit.net's kNetDataLengthExceedsMaximum) without being kept.
  static constexpr int64_t kMaxReplyBytes = 16 * 1024 * 1024;
  // The longest glasses database downloaded. The sandbox's holds 5 headsets in 8 kB; a table of
  // a few thousand headsets with their twelve lens numbers stays under 1 MB.
  static constexpr int64_t kMaxGlassDatabaseBytes = 8 * 1024 * 1024;
  // The longest file an upload sends. The app uploads JPEGs it wrote itself into its home: an
  // avatar of 20 kB at most, a post's photos of 100 kB at most; another local process may put a
  // longer file, a pipe or a device in their place.
  static constexpr size_t kMaxUploadFileBytes = 1024 * 1024;

 private:
  enum class Kind { Encrypted, PlainJSON };
  explicit PXMNetworkTools(Kind kind);
  std::string absoluteURL(const std::string& path) const;
  std::vector<std::pair<std::string, std::string>> fixedHeaders() const;
  void replaceFileFrom(const std::optional<std::string>& url, const std::optional<std::string>& filePath,
                       bool removeFolders, int64_t maxBytes, PXMFileCompletion completionHandle);

  Kind kind_;
  std::string baseURL_;
  std::string userAgent_;
  std::string productHeader_;
  std::atomic<double> timeout_{kRequestTimeout};
  std::atomic<int64_t> replyLimit_{kMaxReplyBytes};
};
