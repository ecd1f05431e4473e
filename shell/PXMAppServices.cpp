/*
 * Passes the shell's start-up work on to the singletons and static functions that do it, behind
 * virtual methods that a subclass can replace. Callers hold the set from current() by shared
 * pointer, so one replaced through setCurrent() lives until its last user lets go. The object
 * itself owns just the file server; the current set and the user agent provider are process-wide
 * and share one mutex.
 */
#include "shell/PXMAppServices.h"

#include <mutex>

#include "session/PXMUserAccountViewModel.h"
#include "downloads/BDWDownloadFileTools.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/net/FileServer.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Application.h"
#include "kit/web/WebView.h"
#include "topics/PXMGlassDBManager.h"

namespace {

std::mutex gMutex;
std::shared_ptr<PXMAppServices> gCurrent;
std::function<std::string()> gUserAgentProvider;

}  // namespace

PXMAppServices::PXMAppServices() = default;
// Defined here, where FileServer is a complete type: destroying the unique_ptr needs the whole
// class, and the header only declares it.
PXMAppServices::~PXMAppServices() = default;

std::shared_ptr<PXMAppServices> PXMAppServices::current() {
  std::lock_guard lock(gMutex);
  // Made under the lock, so that two threads asking at once get the same set. After
  // setCurrent(nullptr) this makes a fresh one, without the file server an earlier set held.
  if (!gCurrent) gCurrent = std::make_shared<PXMAppServices>();
  return gCurrent;
}

void PXMAppServices::setCurrent(std::shared_ptr<PXMAppServices> services) {
  std::lock_guard lock(gMutex);
  gCurrent = std::move(services);
}

void PXMAppServices::upLoadPhoneInfo() {
  PXMDBToNetManager::upLoadPhoneInfo();
}

void PXMAppServices::autoLogin(PXMLoginBlock block) {
  PXMDBToNetManager::autoLogin(std::move(block));
}

void PXMAppServices::getSwitchValue(PXMResultCompletion completion) {
  PXMDBToNetManager::getSwitchValue(std::move(completion));
}

void PXMAppServices::getVersionInfo(PXMResultCompletion completion) {
  PXMDBToNetManager::getVersionInfo(std::move(completion));
}

void PXMAppServices::adStartPageCompletion(PXMResultCompletion completion) {
  PXMDBToNetManager::adStartPageCompletion(std::move(completion));
}

void PXMAppServices::myGlassDataBase(PXMSuccessCompletion completion) {
  PXMDBToNetManager::myGlassDataBase(std::move(completion));
}

void PXMAppServices::requestAdLaunchImage(const std::optional<std::string>& url,
                                          const std::string& filePath, int64_t maxBytes,
                                          PXMFileCompletion completion) {
  PXMNetworkTools::shareNeworTools().requestAdLaunchImageMethod(url, filePath, maxBytes,
                                                                std::move(completion));
}

void PXMAppServices::checkNetWorkStatus(std::function<void(int64_t status)> block) {
  PXMNetworkTools::checkNetWorkStatus(std::move(block));
}

void PXMAppServices::setAllowBackgroundDownload(bool allow) {
  VAZOdurovurez::shareDownloader().setAllowBackgroundDownload(allow);
}

void PXMAppServices::setOnlyUseWifi(bool onlyUseWifi) {
  VAZOdurovurez::shareDownloader().setOnlyUseWifi(onlyUseWifi);
}

bool PXMAppServices::isWifi() {
  return PXMUserAccountViewModel::shareUserAccount().isWifi();
}

std::string PXMAppServices::downloadFolder() {
  return BDWDownloadFileTools::saveFilePath();
}

void PXMAppServices::enableNetworkActivityIndicator() {
  // The observer captures nothing of this object, so it outlives a replaced set without dangling.
  kit::net::HttpClient::shared().setActivityObserver(
      [](bool busy) { kit::Application::shared().setNetworkActivityIndicatorVisible(busy); });
}

bool PXMAppServices::startHttpServer(int port, const std::string& documentRoot, kit::Error* error) {
  // A second call destroys the earlier server before the new one starts. A failed start keeps the
  // object too, so a non-null httpServer_ does not mean a running server.
  httpServer_ = std::make_unique<kit::net::FileServer>();
  // The root holds the task folders and the downloader's state folder. No task folder is
  // hidden (a title that starts with a dot has a folder that does not), so no hidden name, the
  // state folder among them, is served. Another program on the port moves it to a free one.
  return BDWDownloadFileTools::startLocalServer(*httpServer_, documentRoot, port, error);
}

void PXMAppServices::warmGlassDatabase() {
  auto manager = PXMGlassDBManager::glassManager();
  manager->getAllGlassInfo();
  manager->getGlassInfoWithGroup();
}

std::string PXMAppServices::engineUserAgent() {
  std::function<std::string()> provider;
  {
    // Copied under the lock but called outside it: a provider that itself calls current() would
    // otherwise lock gMutex twice and hang.
    std::lock_guard lock(gMutex);
    provider = gUserAgentProvider;
  }
  // A provider's text is returned as it is, even when empty; the constant replaces only an empty
  // answer from the engine.
  if (provider) return provider();
  std::string agent = kit::WebView::defaultUserAgent();
  return agent.empty() ? kDefaultEngineUserAgent : agent;
}

void PXMAppServices::setEngineUserAgentProvider(std::function<std::string()> provider) {
  std::lock_guard lock(gMutex);
  gUserAgentProvider = std::move(provider);
}
