#include "api/transport/PXMNetworkTools.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

#include "api/transport/PXMSecurityTools.h"
#include "api/transport/PXMServerModel.h"
#include "api/transport/PXMServerReply.h"
#include "api/transport/RMUUid.h"
#include "api/transport/RQCache.h"
#include "util/CoBaseUtils.h"
#include "kit/core/Bundle.h"
#include "kit/core/DeviceIdentity.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Json.h"
#include "kit/core/Log.h"
#include "kit/core/ResetHooks.h"
#include "kit/core/Settings.h"
#include "kit/crypto/Md5.h"
#include "kit/net/HttpClient.h"
#include "kit/net/Reachability.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kBaseURLSetting = "api.baseURL";
constexpr const char* kProductHeaderSetting = "api.productHeader";
constexpr const char* kProductHeaderName = "RozeroZA";
constexpr const char* kContentField = "content";
constexpr const char* kPlatformBuildKey = "DTPlatformBuild";
constexpr const char* kServerModelClass = "PXMServerModel";
// The plain client's reply errors, in the transport's domain and numbering.
constexpr int64_t kCannotDecodeContentData = -1016;  // a content type it does not accept
constexpr int64_t kCannotParseResponse = -1017;      // a body that is not JSON

// The shared clients, made on first use; tests drop them to start again.
struct Shared {
  std::mutex mutex;
  std::unique_ptr<PXMNetworkTools> encrypted;
  std::unique_ptr<PXMNetworkTools> plain;
};
Shared& shared() {
  static auto* s = new Shared;  // lives for the process: used from worker threads at exit
  return *s;
}

// Cached requests on their way, by cache key, with the completions of every caller that asked
// for the same request meanwhile: they all get its one reply.
struct InFlight {
  std::mutex mutex;
  std::map<std::string, std::vector<PXMRequestCompletion>> waiting;
};
InFlight& inFlight() {
  static auto* requests = new InFlight;  // lives for the process: replies come from workers
  return *requests;
}

// Hands the reply of the request `key` to its callers (on the main queue). A good reply is then
// stored (`store`), and those who asked while the callers ran get it too, until none is left:
// the request is forgotten only then, so that nobody in between sends it again. A failure is
// forgotten before the callers hear of it, so that one asking again sends the request anew.
void answerWaiters(const std::string& key, const std::shared_ptr<PXMServerModel>& reply,
                   const std::optional<kit::Error>& error, const std::function<void()>& store) {
  const bool good = reply && !error;
  auto take = [&](bool last) {
    std::vector<PXMRequestCompletion> waiters;
    std::lock_guard lock(inFlight().mutex);
    auto it = inFlight().waiting.find(key);
    if (it == inFlight().waiting.end()) return waiters;  // dropped by a reset
    waiters.swap(it->second);
    if (last || waiters.empty()) inFlight().waiting.erase(it);
    return waiters;
  };
  auto answer = [&](std::vector<PXMRequestCompletion> waiters) {
    for (auto& waiter : waiters)
      if (waiter) waiter(reply, error);
  };
  auto first = take(!good);
  if (first.empty()) return;
  answer(std::move(first));
  if (!good) return;
  if (store) store();
  for (auto more = take(false); !more.empty(); more = take(false)) answer(std::move(more));
}

// Keeps a good reply in the response cache. Archived on the cache's queue: a long reply's
// conversion does not hold up the main thread. The same reply bytes as the archive was made
// from (the reply digest) are not archived again.
void storeReply(const std::string& key, const std::shared_ptr<PXMServerModel>& reply) {
  RQCache::shareCache().setObject(key, reply, kServerModelClass, reply->replyDigest(), nullptr);
}

// Where replies are decrypted and parsed: one queue, so that replies are answered in the order
// they came. Lives for the process (replies may still come at exit).
kit::SerialQueue& replyQueue() {
  static auto* queue = new kit::SerialQueue("api.replies");
  return *queue;
}

// Run on the reply queue, where the HTTP client hands the replies of the API server in the
// order they came (HttpClient::sendThenMain): decrypts and parses a reply and returns the task
// that answers `completion` with it on the main queue. Every reply, failures included, takes
// that way, so each caller hears its replies in the order they came.
std::function<void()> judgeReply(const std::string& path, PXMRequestCompletion completion,
                                 std::optional<std::string> body, std::optional<kit::Error> error) {
  std::shared_ptr<PXMServerModel> reply;
  std::optional<kit::Error> outcome;
  if (error) {
    kit::log(kit::LogLevel::Info, "api: %s failed (%lld)", path.c_str(), static_cast<long long>(error->code));
    outcome = PXMTableError(error->code);
  } else {
    PXMParseReply(std::move(body), [&](std::shared_ptr<PXMServerModel> envelope, std::optional<kit::Error> e) {
      reply = std::move(envelope);
      outcome = std::move(e);
    });
  }
  body.reset();  // what is left of the reply's text is freed here, not on the main thread
  return [completion = std::move(completion), reply = std::move(reply), outcome = std::move(outcome)] {
    completion(reply, outcome);
  };
}

// Answers the callers of the request `key` with a reply the cache held, from the reply queue
// like a reply of the server: after the replies that came before it.
std::function<void()> answerFromCache(const std::string& key, std::shared_ptr<const PXMServerModel> model) {
  return [key, model = std::move(model)] {
    answerWaiters(key, std::const_pointer_cast<PXMServerModel>(model), std::nullopt, nullptr);
  };
}

// The observer list of the status watch; touched on the main queue only.
std::vector<std::function<void(int64_t)>>& statusObservers() {
  static auto* list = new std::vector<std::function<void(int64_t)>>;
  return *list;
}

std::string parametresText(const nlohmann::json& parametres) {
  return kit::dumpJson(parametres.is_null() ? nlohmann::json::object() : parametres);
}

std::string fileURLOf(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// "file:///a/b%20c.jpg" -> "/a/b c.jpg"; a plain path stays as it is.
std::string pathOfFileURL(const std::string& url) {
  std::string rest = url;
  if (rest.rfind("file://", 0) == 0) rest = rest.substr(7);
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
      out += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += rest[i];
    }
  }
  return out;
}

std::string contentTypeForExtension(std::string ext) {
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, const char*> kTypes[] = {
      {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".png", "image/png"},  {".gif", "image/gif"},
      {".webp", "image/webp"}, {".bmp", "image/bmp"},  {".heic", "image/heic"}, {".mp4", "video/mp4"},
      {".mov", "video/quicktime"}, {".txt", "text/plain"}, {".json", "application/json"},
  };
  for (auto [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

// A request that cannot be sent (no path, an unknown method, no parameters) completes with this
// error, shown as the table's network-error text.
kit::Error requestNotSentError() { return PXMTableError(kit::net::kNetBadURL); }

}  // namespace

PXMNetworkTools::PXMNetworkTools(Kind kind) : kind_(kind) {
  auto& settings = kit::Settings::shared();
  baseURL_ = settings.string(kBaseURLSetting);
  if (!baseURL_.empty() && baseURL_.back() != '/') baseURL_ += '/';
  productHeader_ = settings.string(kProductHeaderSetting);
  userAgent_ = userAgentString();
}

PXMNetworkTools& PXMNetworkTools::shareNeworTools() {
  static const bool hooked =
      kit::registerResetHook("PXMNetworkTools", kit::ResetStage::State, [] { resetForTesting(); });
  (void)hooked;
  auto& s = shared();
  std::lock_guard lock(s.mutex);
  if (!s.encrypted) s.encrypted.reset(new PXMNetworkTools(Kind::Encrypted));
  return *s.encrypted;
}

PXMNetworkTools& PXMNetworkTools::noEntryNetworkTool() {
  static const bool hooked =
      kit::registerResetHook("PXMNetworkTools", kit::ResetStage::State, [] { resetForTesting(); });
  (void)hooked;
  auto& s = shared();
  std::lock_guard lock(s.mutex);
  if (!s.plain) s.plain.reset(new PXMNetworkTools(Kind::PlainJSON));
  return *s.plain;
}

void PXMNetworkTools::resetForTesting() {
  auto& s = shared();
  {
    std::lock_guard lock(s.mutex);
    // Requests in flight may still hold the old clients: keep them alive, they are few.
    static auto* retired = new std::vector<std::unique_ptr<PXMNetworkTools>>;
    if (s.encrypted) retired->push_back(std::move(s.encrypted));
    if (s.plain) retired->push_back(std::move(s.plain));
  }
  {
    std::lock_guard lock(inFlight().mutex);
    inFlight().waiting.clear();
  }
  statusObservers().clear();
}

std::string PXMNetworkTools::userAgentString() {
  auto& bundle = kit::Bundle::main();
  auto& device = kit::DeviceIdentity::current();
  std::string ua = "RozeroZA IOS V" + bundle.shortVersion();
  ua += "(" + device.systemName() + ";";
  ua += " " + device.systemName() + " " + device.systemVersion() + ";";
  ua += " " + device.model() + ";";
  const char* build = nullptr;
  if (CoBaseUtils::isiPhone4())
    build = " iPhone4 Build/";
  else if (CoBaseUtils::isiPhone5())
    build = " iPhone5 Build/";
  else if (CoBaseUtils::isiPhone6())
    build = " iPhone6 Build/";
  else if (CoBaseUtils::isiPhone6Plus())
    build = " iPhone6Plus Build/";
  if (build) {
    std::string platformBuild;
    if (auto v = bundle.objectForInfoKey(kPlatformBuildKey); v && v->isString()) platformBuild = v->asString();
    ua += build + platformBuild + ";";
  }
  ua += RMUUid::getUUid();
  ua += ")";
  return ua;
}

std::string PXMNetworkTools::cacheKey(int64_t method, const std::string& path, const nlohmann::json& parametres) {
  std::string methodName = method == kGET ? "GET " : method == kPOST ? "POST " : std::to_string(method) + " ";
  return kit::crypto::md5Hex(methodName + path + parametresText(parametres));
}

std::string PXMNetworkTools::absoluteURL(const std::string& path) const { return baseURL_ + path; }

std::vector<std::pair<std::string, std::string>> PXMNetworkTools::fixedHeaders() const {
  return {{"User-Agent", userAgent_}, {kProductHeaderName, productHeader_}};
}

void PXMNetworkTools::requestWithCache(bool cache, int64_t jSONMethod, const std::optional<std::string>& urlStr,
                                       const nlohmann::json& parametres, PXMRequestCompletion completion) {
  nlohmann::json params = parametres.is_null() ? nlohmann::json::object() : parametres;
  if (!cache || !urlStr || (jSONMethod != kGET && jSONMethod != kPOST)) {
    requestJSONMethod(jSONMethod, urlStr, params, std::move(completion));
    return;
  }
  std::string key = cacheKey(jSONMethod, *urlStr, params);
  std::string path = *urlStr;
  if (!completion) {
    // Nobody waits for it: sent, and a good reply stored.
    requestJSONMethod(jSONMethod, path, params,
                      [key](std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error> error) {
                        if (reply && !error) storeReply(key, reply);
                      });
    return;
  }
  // The same request asked again while it is on its way (a screen built anew) waits for its
  // reply instead of being sent twice.
  {
    std::lock_guard lock(inFlight().mutex);
    auto [it, first] = inFlight().waiting.try_emplace(key);
    it->second.push_back(std::move(completion));
    if (!first) return;
  }
  // A reply that reached the callers without an error is stored after their completions have
  // returned.
  auto sendAndStore = [this, jSONMethod, path, params, key]() {
    requestJSONMethod(jSONMethod, path, params,
                      [key](std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error> error) {
                        answerWaiters(key, reply, error, [&] { storeReply(key, reply); });
                      });
  };
  // The cache is looked up here, without a thread of its own: memory and the index of the disk
  // entries answer at once. A reply in memory, or one the disk may hold (read on the reply
  // queue), answers from the reply queue; a miss is sent from here.
  auto& responses = RQCache::shareCache();
  auto peek = responses.peekObjectForKey(key);
  if (peek.object) {
    if (auto model = std::dynamic_pointer_cast<const PXMServerModel>(peek.object)) {
      kit::dispatchThenMain(replyQueue(), [key, model] { return answerFromCache(key, model); });
      return;
    }
  } else if (peek.mayBeOnDisk) {
    kit::dispatchThenMain(replyQueue(),
                          [key, read = responses.objectReaderForKey(key), sendAndStore]() -> std::function<void()> {
                            if (auto model = std::dynamic_pointer_cast<const PXMServerModel>(read()))
                              return answerFromCache(key, std::move(model));
                            sendAndStore();  // not there after all (or the index was not listed yet)
                            return nullptr;
                          });
    return;
  }
  sendAndStore();
}

void PXMNetworkTools::requestJSONMethod(int64_t jSONMethod, const std::optional<std::string>& urlStr,
                                        const nlohmann::json& parametres, PXMRequestCompletion completion) {
  if (!urlStr || (jSONMethod != kGET && jSONMethod != kPOST)) {
    kit::log(kit::LogLevel::Warn, "api: request not sent (%s, method %lld)", urlStr ? urlStr->c_str() : "no path",
             static_cast<long long>(jSONMethod));
    if (completion) kit::dispatchMain([completion] { completion(nullptr, requestNotSentError()); });
    return;
  }
  kit::net::HttpRequest request;
  request.method = jSONMethod == kPOST ? "POST" : "GET";
  request.url = absoluteURL(*urlStr);
  request.headers = fixedHeaders();
  request.timeout = timeout_.load();
  request.maxBodyBytes = replyLimit_.load();
  if (!parametres.is_null()) request.formFields = {{kContentField, PXMSecurityTools::encryptWithText(parametresText(parametres))}};
  std::string path = *urlStr;
  kit::net::HttpClient::shared().sendThenMain(
      std::move(request), replyQueue(),
      [path, completion](kit::net::HttpResponse response, std::optional<kit::Error> error) -> std::function<void()> {
        if (!completion) {
          if (error)
            kit::log(kit::LogLevel::Info, "api: %s failed (%lld)", path.c_str(), static_cast<long long>(error->code));
          return nullptr;
        }
        return judgeReply(path, completion, std::move(response.body), std::move(error));
      });
}

void PXMNetworkTools::uploadImageUrlStr(const std::optional<std::string>& urlStr, const nlohmann::json& parametres,
                                        const std::string& serverImageField,
                                        const std::vector<std::string>& imageFileUrls,
                                        PXMRequestCompletion completion) {
  if (!urlStr || parametres.is_null()) {
    if (completion) kit::dispatchMain([completion] { completion(nullptr, requestNotSentError()); });
    return;
  }
  timeout_.store(kUploadTimeout);
  kit::net::HttpRequest request;
  request.method = "POST";
  request.url = absoluteURL(*urlStr);
  request.headers = fixedHeaders();
  request.timeout = kUploadTimeout;
  request.maxBodyBytes = replyLimit_.load();
  std::vector<kit::net::MultipartPart> parts;
  parts.push_back({kContentField, "", "", PXMSecurityTools::encryptWithText(parametresText(parametres))});
  for (const auto& url : imageFileUrls) {
    std::string path = pathOfFileURL(url);
    auto data = kit::FileManager::readBoundedText(path, kMaxUploadFileBytes);
    if (!data) continue;  // an unreadable or longer file is left out; the rest is sent
    fs::path p(path);
    parts.push_back({serverImageField, p.filename().string(), contentTypeForExtension(p.extension().string()),
                     std::move(*data)});
  }
  request.multipart = std::move(parts);
  kit::net::HttpClient::shared().sendThenMain(
      std::move(request), replyQueue(),
      [this, path = *urlStr, completion](kit::net::HttpResponse response,
                                         std::optional<kit::Error> error) -> std::function<void()> {
        timeout_.store(kRequestTimeout);
        if (!completion) return nullptr;
        return judgeReply(path, completion, std::move(response.body), std::move(error));
      });
}

void PXMNetworkTools::downloadTaskWithUrlString(const std::string& url, const std::string& filePath,
                                                PXMFileCompletion completionHandle,
                                                int64_t maxBytes) {
  kit::net::HttpRequest request;
  request.url = url;
  request.downloadPath = filePath;  // written to filePath + ".tmp", then moved
  request.maxBodyBytes = maxBytes;
  kit::net::HttpClient::shared().send(
      std::move(request),
      [filePath, completionHandle](kit::net::HttpResponse response, std::optional<kit::Error> error) {
        if (!completionHandle) return;
        if (!error) {
          completionHandle(true, fileURLOf(filePath), std::nullopt);
        } else if (!response.downloadedPath.empty()) {
          // The transfer ended but the move to the final path failed: the file is at the
          // temporary path.
          completionHandle(false, fileURLOf(response.downloadedPath), error);
        } else {
          completionHandle(false, "", error);
        }
      });
}

// The two file operations: with a URL and a path, clear the way (`removeWhat` decides what may
// go) and transfer; without them, complete with the not-sent error.
void PXMNetworkTools::replaceFileFrom(const std::optional<std::string>& url, const std::optional<std::string>& filePath,
                                      bool removeFolders, int64_t maxBytes,
                                      PXMFileCompletion completionHandle) {
  if (!url || !filePath || url->empty() || filePath->empty()) {
    if (completionHandle)
      kit::dispatchMain([completionHandle] { completionHandle(false, "", requestNotSentError()); });
    return;
  }
  std::error_code ec;
  if (removeFolders)
    kit::FileManager::removeTree(*filePath);
  else if (fs::is_regular_file(*filePath, ec))
    fs::remove(*filePath, ec);
  downloadTaskWithUrlString(*url, *filePath, std::move(completionHandle), maxBytes);
}

void PXMNetworkTools::requestDatabaseMethod(const std::optional<std::string>& url,
                                            const std::optional<std::string>& filePath,
                                            PXMFileCompletion completionHandle) {
  replaceFileFrom(url, filePath, true, kMaxGlassDatabaseBytes, std::move(completionHandle));
}

void PXMNetworkTools::requestAdLaunchImageMethod(const std::optional<std::string>& url,
                                                 const std::optional<std::string>& filePath,
                                                 int64_t maxBytes,
                                                 PXMFileCompletion completionHandle) {
  replaceFileFrom(url, filePath, false, maxBytes, std::move(completionHandle));
}

void PXMNetworkTools::POST(const std::string& urlStr, const std::vector<std::pair<std::string, std::string>>& fields,
                           PXMJSONCompletion completion) {
  kit::net::HttpRequest request;
  request.method = "POST";
  request.url = absoluteURL(urlStr);
  request.headers = fixedHeaders();
  request.timeout = timeout_.load();
  request.maxBodyBytes = replyLimit_.load();
  request.formFields = fields;
  kit::net::HttpClient::shared().send(
      std::move(request), [completion](kit::net::HttpResponse response, std::optional<kit::Error> error) {
        if (!completion) return;
        if (error) {
          completion(nullptr, error);
          return;
        }
        std::string type;
        for (auto& [name, value] : response.headers) {
          std::string lower = name;
          for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          if (lower == "content-type") type = value.substr(0, value.find(';'));
        }
        while (!type.empty() && type.back() == ' ') type.pop_back();
        static const char* kAccepted[] = {"application/json", "text/json", "text/javascript", "text/html"};
        bool accepted = false;
        for (const char* t : kAccepted) accepted = accepted || type == t;
        if (!accepted) {
          completion(nullptr, kit::Error{kit::net::kNetErrorDomain, kCannotDecodeContentData,
                                         "unacceptable content type: " + type, {}});
          return;
        }
        auto parsed = kit::parseJson(response.body.value_or(""));
        if (!parsed) {
          completion(nullptr, kit::Error{kit::net::kNetErrorDomain, kCannotParseResponse,
                                         "the reply is not JSON", {}});
          return;
        }
        completion(&*parsed, std::nullopt);
      });
}

std::optional<std::string> PXMNetworkTools::localWiFiIPAddress() { return kit::net::wifiIPv4Address(); }

void PXMNetworkTools::checkNetWorkStatus(std::function<void(int64_t status)> block) {
  statusObservers().push_back(std::move(block));
  auto& monitor = kit::net::NetworkMonitor::shared();
  monitor.stop();
  monitor.setStatusChangeHandler([](int64_t status) {
    kit::dispatchMain([status] {
      auto observers = statusObservers();  // a block may register another
      for (auto& observer : observers)
        if (observer) observer(status);
    });
  });
  monitor.start();
}

int64_t PXMNetworkTools::networkStatus() const { return kit::net::NetworkMonitor::shared().status(); }
