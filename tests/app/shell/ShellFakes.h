/*
 * Stands in for the app's service facade and for the analytics, social, push and URL-opening
 * services while a shell test runs. The doubles share one CallLog and write a call as text with
 * its arguments, so steps taken through different services can be compared as a single list of
 * strings. FakeServices either answers a completion at once from a preset reply or stores it in a
 * member, which the test invokes later. InstalledFakes builds the log, hands it to the doubles and
 * keeps them registered as the current services for as long as it lives.
 */
#pragma once

// Recording doubles of everything the shell calls outside itself, writing into one call log so
// that tests see the order of the start-up steps. Include from tests only.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/PXMAppServices.h"
#include "kit/core/FileManager.h"
#include "kit/core/MainThread.h"
#include "kit/services/Analytics.h"
#include "kit/services/PushService.h"
#include "kit/services/SocialShare.h"
#include "kit/services/URLOpener.h"

namespace shelltest {

// The calls of every double, in order. Thread-safe (the glasses warm-up runs on a worker).
struct CallLog {
  void add(const std::string& call) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
  }
  // Returns a copy made under the lock, so a test can walk through the calls while a worker is
  // still adding to them.
  std::vector<std::string> snapshot() const {
    std::lock_guard lock(mutex);
    return calls;
  }
  // Matches the whole text including arguments: after "setOnlyUseWifi YES" was logged,
  // count("setOnlyUseWifi") is 0 and count("setOnlyUseWifi YES") is 1.
  int count(const std::string& call) const {
    std::lock_guard lock(mutex);
    int n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }
  void clear() {
    std::lock_guard lock(mutex);
    calls.clear();
  }
  // Mutable so that the const readers can lock it. It is not recursive, so no method here may call
  // another one while holding it.
  mutable std::mutex mutex;
  std::vector<std::string> calls;
};

// The facade, network watcher, downloader, file server, glasses and user agent. Server calls
// keep their completions for the test to answer, unless an answer is set beforehand.
class FakeServices : public PXMAppServices {
 public:
  // In the initializer the inner `log` is the parameter and the outer one the member, so the
  // pointer is moved from the argument.
  explicit FakeServices(std::shared_ptr<CallLog> log) : log(std::move(log)) {}

  void upLoadPhoneInfo() override { log->add("upLoadPhoneInfo"); }
  // Only the latest block is kept; a second call replaces an earlier one that was never answered.
  void autoLogin(PXMLoginBlock block) override {
    log->add("autoLogin");
    loginBlock = std::move(block);
  }
  void getSwitchValue(PXMResultCompletion completion) override {
    log->add("getSwitchValue");
    switchCompletion = std::move(completion);
  }
  // With versionReply set, the completion runs before this method returns and versionCompletion
  // stays untouched. The reply is copied into a shared constant value, so a receiver may hold on
  // to it after the test changes or resets versionReply.
  void getVersionInfo(PXMResultCompletion completion) override {
    log->add("getVersionInfo");
    if (versionReply)
      return completion(std::make_shared<const nlohmann::json>(*versionReply), std::nullopt);
    versionCompletion = std::move(completion);
  }
  // A preset reply wins over a preset error if both are set; an error is delivered with a null
  // result. With neither, the request stays open until the test calls adCompletion.
  void adStartPageCompletion(PXMResultCompletion completion) override {
    log->add("adStartPage");
    if (adReply) return completion(std::make_shared<const nlohmann::json>(*adReply), std::nullopt);
    if (adError) return completion(nullptr, adError);
    adCompletion = std::move(completion);
  }
  void myGlassDataBase(PXMSuccessCompletion completion) override {
    log->add("myGlassDataBase");
    glassCompletion = std::move(completion);
  }
  // Logs the URL and notes the target path first, so both the simulated and the real download are
  // recorded. A missing URL is logged as "<nil>", which keeps it apart from an empty one.
  void requestAdLaunchImage(const std::optional<std::string>& url, const std::string& filePath,
                            int64_t maxBytes, PXMFileCompletion completion) override {
    log->add("requestAdLaunchImage " + url.value_or("<nil>"));
    {
      // The inner block releases this lock before the completion runs; otherwise a completion that
      // calls downloadPaths() or requests another image would deadlock.
      std::lock_guard lock(downloadsMutex);
      downloads.push_back(filePath);
    }
    if (realAdDownloads)
      return PXMAppServices::requestAdLaunchImage(url, filePath, maxBytes, std::move(completion));
    // With image bytes set, the download succeeds and writes them; otherwise it writes nothing.
    const bool ok = adImageBytes && kit::FileManager::writeFileAtomically(filePath, *adImageBytes);
    // Runs on the caller's thread before this method returns. The path is passed on failure too
    // and no error is given, so the flag alone tells the receiver whether a file was written.
    completion(ok, filePath, std::nullopt);
  }
  // The test plays a network change by calling networkHook with a status value; nothing here calls
  // it.
  void checkNetWorkStatus(std::function<void(int64_t)> block) override {
    log->add("checkNetWorkStatus");
    networkHook = std::move(block);
  }
  void setAllowBackgroundDownload(bool allow) override {
    log->add(std::string("setAllowBackgroundDownload ") + (allow ? "YES" : "NO"));
  }
  void setOnlyUseWifi(bool onlyUseWifi) override {
    log->add(std::string("setOnlyUseWifi ") + (onlyUseWifi ? "YES" : "NO"));
  }
  // Answers from the wifiOnly member, which the test sets; setOnlyUseWifi only logs and does not
  // change this answer.
  bool isWifi() override {
    log->add("isWifi");
    return wifiOnly;
  }
  std::string downloadFolder() override {
    log->add("downloadFolder");
    return downloadRoot;
  }
  void enableNetworkActivityIndicator() override { log->add("enableNetworkActivityIndicator"); }
  // Logged before the outcome is decided, so a refused start shows up in the log as well. The
  // error is filled only when the caller passed a place for it.
  bool startHttpServer(int port, const std::string& documentRoot, kit::Error* error) override {
    log->add("startHttpServer " + std::to_string(port) + " " + documentRoot);
    if (serverStarts) return true;
    if (error) *error = kit::Error{"kit.net.FileServer", 98, "Address already in use", {}};
    return false;
  }
  // The thread is noted before `warmed` is set, so a test that waits for `warmed` can then read a
  // valid warmedOnMain. Swapping the two lines would let it read the old value.
  void warmGlassDatabase() override {
    log->add("warmGlassDatabase");
    warmedOnMain = kit::isMainThread();
    warmed = true;
  }
  std::string engineUserAgent() override {
    log->add("engineUserAgent");
    return "TestEngine/1.0";
  }

  std::vector<std::string> downloadPaths() {
    std::lock_guard lock(downloadsMutex);
    return downloads;
  }

  std::shared_ptr<CallLog> log;
  std::optional<nlohmann::json> versionReply;
  std::optional<nlohmann::json> adReply;
  std::optional<kit::Error> adError;
  std::optional<std::string> adImageBytes;
  // Advertisement images come through the shared HTTP client instead (from a test's server).
  std::atomic<bool> realAdDownloads{false};
  bool wifiOnly = true;
  bool serverStarts = true;
  std::string downloadRoot = "/downloads/vd";
  std::function<void(int64_t)> networkHook;
  PXMLoginBlock loginBlock;
  PXMResultCompletion switchCompletion;
  PXMResultCompletion versionCompletion;
  PXMResultCompletion adCompletion;
  PXMSuccessCompletion glassCompletion;
  // Atomic because a worker may write these two flags while the test's thread polls them.
  std::atomic<bool> warmed{false};
  std::atomic<bool> warmedOnMain{false};
  std::mutex downloadsMutex;
  std::vector<std::string> downloads;
};

// Page views are left out of the log, so screens that appear add no entries between the start-up
// steps.
class RecordingAnalytics : public kit::Analytics {
 public:
  explicit RecordingAnalytics(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
  void setLogEnabled(bool enabled) override {
    log->add(std::string("analytics.setLogEnabled ") + (enabled ? "YES" : "NO"));
  }
  // The key is quoted so that an empty one stays visible: start("k", "2.3.0", 1) logs
  // "analytics.start key='k' 2.3.0 1".
  void start(const std::string& appKey, const std::string& version, int reportPolicy) override {
    log->add("analytics.start key='" + appKey + "' " + version + " " +
             std::to_string(reportPolicy));
  }
  void beginLogPageView(const std::string&) override {}
  void endLogPageView(const std::string&) override {}
  std::shared_ptr<CallLog> log;
};

class RecordingSocial : public kit::SocialShare {
 public:
  explicit RecordingSocial(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
  void setAppKey(const std::string& appKey) override {
    log->add("social.setAppKey '" + appKey + "'");
  }
  void setLogEnabled(bool enabled) override {
    log->add(std::string("social.setLogEnabled ") + (enabled ? "YES" : "NO"));
  }
  void setWeChat(const std::string& id, const std::string& secret,
                 const std::string& url) override {
    log->add("social.setWeChat '" + id + "' '" + secret + "' " + url);
  }
  void setQQ(const std::string& id, const std::string& key, const std::string& url) override {
    log->add("social.setQQ '" + id + "' '" + key + "' " + url);
  }
  void setSupportQQWebView(bool supported) override {
    log->add(std::string("social.setSupportQQWebView ") + (supported ? "YES" : "NO"));
  }
  void setSinaSSO(const std::string& key, const std::string& secret,
                  const std::string& redirect) override {
    log->add("social.setSinaSSO '" + key + "' '" + secret + "' " + redirect);
  }
  // This answer and the one of handleWeChatOpenURL are set separately, so a test can choose which
  // handler claims a URL. Both refuse by default.
  bool handleOpenURL(const std::string& url) override {
    log->add("social.handleOpenURL " + url);
    return acceptsOpenURL;
  }
  bool handleWeChatOpenURL(const std::string& url) override {
    log->add("social.handleWeChatOpenURL " + url);
    return acceptsWeChatURL;
  }
  void applicationDidBecomeActive() override { log->add("social.applicationDidBecomeActive"); }
  bool isWeChatInstalled() const override { return false; }
  bool isQQInstalled() const override { return false; }
  void setHideCompletionToast(bool, int) override {}
  void setTargetData(const std::string&, const kit::SocialTargetData&) override {}
  // The callback is dropped, here and in login, so code that waits for a share or login result is
  // never called back.
  void post(const kit::SocialPost&, kit::ViewController*,
            std::function<void(const kit::SocialShareResponse&)>) override {}
  void login(const std::string&, kit::ViewController*,
             std::function<void(std::optional<kit::SocialLoginResult>, std::optional<kit::Error>)>)
      override {}
  std::shared_ptr<CallLog> log;
  bool acceptsOpenURL = false;
  bool acceptsWeChatURL = false;
};

class RecordingPush : public kit::PushService {
 public:
  explicit RecordingPush(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
  // Only the number of launch options is logged, not their content.
  void start(const std::string& appKey,
             const kit::ApplicationDelegate::LaunchOptions& options) override {
    log->add("push.start key='" + appKey + "' options=" + std::to_string(options.size()));
  }
  void registerForRemoteNotifications(const std::vector<kit::NotificationCategory>& list) override {
    log->add("push.registerForRemoteNotifications");
    categories = list;
  }
  // Logs the length alone: a token of 32 bytes gives "push.registerDeviceToken 32".
  void registerDeviceToken(const std::vector<uint8_t>& token) override {
    log->add("push.registerDeviceToken " + std::to_string(token.size()));
  }
  void setAutoAlert(bool enabled) override {
    log->add(std::string("push.setAutoAlert ") + (enabled ? "YES" : "NO"));
  }
  // dump() writes compact JSON with the keys in sorted order, so an expected text must be spelled
  // that way: {"b":1,"a":2} is logged as {"a":2,"b":1}.
  void didReceiveRemoteNotification(const nlohmann::json& userInfo) override {
    log->add("push.didReceiveRemoteNotification " + userInfo.dump());
  }
  void sendClickReport(const nlohmann::json& userInfo) override {
    log->add("push.sendClickReport " + userInfo.dump());
  }
  void setLogEnabled(bool enabled) override {
    log->add(std::string("push.setLogEnabled ") + (enabled ? "YES" : "NO"));
  }
  std::shared_ptr<CallLog> log;
  std::vector<kit::NotificationCategory> categories;
};

// Opens nothing: openURL records the URL and reports success whatever it is, while canOpenURL
// leaves no entry and applies the kit's own web URL check.
class RecordingOpener : public kit::URLOpener {
 public:
  explicit RecordingOpener(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
  bool canOpenURL(const std::string& url) const override { return kit::isWebURL(url); }
  bool openURL(const std::string& url) override {
    log->add("openURL " + url);
    return true;
  }
  std::shared_ptr<CallLog> log;
};

// All of the above installed as the current ones; removed again by the destructor.
struct InstalledFakes {
  InstalledFakes()
      : log(std::make_shared<CallLog>()),
        services(std::make_shared<FakeServices>(log)),
        analytics(std::make_shared<RecordingAnalytics>(log)),
        social(std::make_shared<RecordingSocial>(log)),
        push(std::make_shared<RecordingPush>(log)),
        opener(std::make_shared<RecordingOpener>(log)) {
    PXMAppServices::setCurrent(services);
    kit::Analytics::setCurrent(analytics);
    kit::SocialShare::setCurrent(social);
    kit::PushService::setCurrent(push);
    kit::URLOpener::setCurrent(opener);
  }
  // Mirrors the constructor: a service installed there needs its line here too, or its double
  // would still be current when the next test starts.
  ~InstalledFakes() {
    PXMAppServices::setCurrent(nullptr);
    kit::Analytics::setCurrent(nullptr);
    kit::SocialShare::setCurrent(nullptr);
    kit::PushService::setCurrent(nullptr);
    kit::URLOpener::setCurrent(nullptr);
  }
  // Must stay declared before the doubles: members are initialized in declaration order, and each
  // double's initializer copies this pointer.
  std::shared_ptr<CallLog> log;
  std::shared_ptr<FakeServices> services;
  std::shared_ptr<RecordingAnalytics> analytics;
  std::shared_ptr<RecordingSocial> social;
  std::shared_ptr<RecordingPush> push;
  std::shared_ptr<RecordingOpener> opener;
};

}  // namespace shelltest
