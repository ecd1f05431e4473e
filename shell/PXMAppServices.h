#pragma once

// What the shell's start-up work calls outside itself: the API facade's start-up operations,
// the advertisement image download, the reachability watcher, the downloader's settings, the
// login state's Wi-Fi-only setting, the loopback file server, the glasses database and the web
// engine's default user agent. The process has one current set; tests install a recording
// double with setCurrent() (a subclass that overrides every operation). The outside services
// (analytics, push, social sharing, URL opener) have current clients of their own in
// kit/services.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/PXMNetworkTools.h"

namespace kit::net {
class FileServer;
}

class PXMAppServices {
 public:
  PXMAppServices();
  virtual ~PXMAppServices();

  // The current set: the one installed last, else the real one.
  static std::shared_ptr<PXMAppServices> current();
  // Installs `services`; null goes back to the real set.
  static void setCurrent(std::shared_ptr<PXMAppServices> services);

  // ---- The API facade (PXMDBToNetManager) ----
  virtual void upLoadPhoneInfo();
  virtual void autoLogin(PXMLoginBlock block);
  virtual void getSwitchValue(PXMResultCompletion completion);
  virtual void getVersionInfo(PXMResultCompletion completion);
  virtual void adStartPageCompletion(PXMResultCompletion completion);
  virtual void myGlassDataBase(PXMSuccessCompletion completion);
  // The shared HTTP client's download of an advertisement image into `filePath` (a file there
  // is removed first; the image lands only when the download succeeded, and a body longer than
  // `maxBytes` fails it). Any thread.
  virtual void requestAdLaunchImage(const std::optional<std::string>& url,
                                    const std::string& filePath, int64_t maxBytes,
                                    PXMFileCompletion completion);

  // ---- Network, downloads, account ----
  // PXMNetworkTools::checkNetWorkStatus: `block` hears every status on the main queue.
  virtual void checkNetWorkStatus(std::function<void(int64_t status)> block);
  // The shared downloader's two start-up settings.
  virtual void setAllowBackgroundDownload(bool allow);
  virtual void setOnlyUseWifi(bool onlyUseWifi);
  // The user's Wi-Fi-only setting.
  virtual bool isWifi();
  // The download folder (BDWDownloadFileTools::saveFilePath), which the file server serves.
  virtual std::string downloadFolder();

  // ---- Local facilities ----
  // The status bar's network activity spinner shows while the HTTP client has requests under
  // way.
  virtual void enableNetworkActivityIndicator();
  // Makes and starts the loopback file server over `documentRoot` on `port`; the server is
  // kept for the life of this object (the process, for the real set). False and the error
  // when it could not start.
  virtual bool startHttpServer(int port, const std::string& documentRoot, kit::Error* error);
  // Warms the glasses database manager up: both of its caching getters, results dropped.
  // Called on a worker thread.
  virtual void warmGlassDatabase();
  // The web engine's default user agent (what "navigator.userAgent" answers in a fresh web
  // view): the provider's text when one is set, else the engine's own (composed: nothing of the
  // engine opens), else kDefaultEngineUserAgent.
  virtual std::string engineUserAgent();

  // Replaces where the default comes from (tests); null goes back to the engine's settings.
  static void setEngineUserAgentProvider(std::function<std::string()> provider);
  // What is used when the engine gives no answer.
  static constexpr const char* kDefaultEngineUserAgent =
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)";

 private:
  std::unique_ptr<kit::net::FileServer> httpServer_;
};
