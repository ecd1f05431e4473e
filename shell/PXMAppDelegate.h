#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/base/PXMScreenRequest.h"
#include "kit/ui/Application.h"

namespace kit {
class Window;
}

// The application's delegate: owns the one window, runs the start-up sequence and answers the
// platform's life-cycle callbacks. What it calls outside the shell goes through
// PXMAppServices::current() and the kit's current service clients, so tests replace them.
class PXMAppDelegate : public kit::ApplicationDelegate {
 public:
  // Standard user defaults written at start-up.
  static constexpr const char* kBundleVersionKey = "Bundle_Version";
  static constexpr const char* kChoseDeviceIndexKey = "CHOSE_DEVICE_INDEX";
  static constexpr const char* kChoseDeviceReset = "0_0";
  // In the registration domain only: every web view's user agent.
  static constexpr const char* kUserAgentKey = "UserAgent";
  static constexpr const char* kUserAgentSuffix = " quarlo";
  // The loopback file server of finished downloads.
  static constexpr int kHttpServerPort = 54321;
  // How long a launch advertisement shows, in seconds.
  static constexpr double kLaunchAdDuration = 3.0;
  // The push client's notification category and its two actions.
  static constexpr const char* kNotificationCategory = "category1";
  static constexpr const char* kAcceptActionIdentifier = "action1_identifier";
  static constexpr const char* kRejectActionIdentifier = "action2_identifier";
  // The notice of a home that cannot be written: its title, its message (the home's path and
  // why, in the launch's words) and the button that closes it.
  static constexpr const char* kUnwritableHomeTitle = "数据目录无法写入";
  static std::string unwritableHomeMessage(const std::string& home, const std::string& why) {
    return home + " 无法写入（" + why + "）。设置、登录和下载都不会保存；请用 --home 指定其他目录。";
  }
  static constexpr const char* kNoticeButton = "好";

  PXMAppDelegate();
  ~PXMAppDelegate() override;

  bool didFinishLaunching(const LaunchOptions& options) override;
  void didRegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken) override;
  void didFailToRegisterForRemoteNotifications(const std::string& error) override;
  void didReceiveRemoteNotification(const nlohmann::json& userInfo) override;
  bool openURL(const std::string& url, const std::string& sourceApplication) override;
  void didBecomeActive() override;
  void willEnterForeground() override {}
  // Empties the shared response cache (memory and disk).
  void willTerminate() override;
  // Frees the memory part of the remote-image cache (the files stay).
  void didReceiveMemoryWarning() override;
  std::shared_ptr<kit::Window> window() const override { return window_; }

  // The start-up steps, in their order.
  void umengTrack();
  void umengSocial();
  void umengNotifacation(const LaunchOptions& options);
  // App-wide bar appearance (toolbar background and tint, tab bar tint) and the one-time
  // network hook.
  void setupSettingUnit();
  void setWebViewUserAgent();
  void setupDownloader();
  void setHttpServer();
  void downloadGlassDatabase();
  void againSetGlass();
  // The launch advertisement, then the update check.
  void loadLaunchImageView();

  // Asks the server for the newest version and shows the update prompt over everything when
  // it is newer than the running one. The prompt stays over a tab root installed after it
  // (the switches' rebuild on a first launch) and over a screen --open presents after it.
  void checkUpdate();
  // Fetches and stores the server switches; on the first launch of a new version the tab root
  // is rebuilt (unless the advertisement page is showing).
  void setSwitch();
  // Makes a freshly built tab root the window's root.
  void changeRootViewController();
  // The machine identifier ("hw.machine" on the phone; the kernel's machine name here).
  static std::string getDeviceVersion();

  // A screen to open once start-up has finished (the command line's --open): when the tab root
  // that stays is in place (after the launch advertisement, and after the switches, which may
  // rebuild it on the first launch of a version), the screen registered under the request's
  // name is pushed on the selected tab's navigation stack, or presented over it where the app
  // presents that screen. Replaces an earlier request that has not been opened yet.
  static void openOnceStarted(PXMScreenRequest request);
  // Whether a request of openOnceStarted still waits for the end of start-up.
  static bool isOpenPending();
  // A notice for the user (the home that cannot be written, and why), shown as an alert with
  // one button when start-up has finished as openOnceStarted says, over the screen it opened.
  static void tellOnceStarted(std::string title, std::string message);

  // Tests: the network hook may run again (its once-guard is process-wide); no open request.
  static void resetForTesting();

 private:
  void installTabRoot();
  // Whether the window's root is the tab root that stays: not the advertisement page, and no
  // rebuild awaited from the switches' answer.
  bool tabRootStays() const;
  // Hands the payloads of opened notifications that came before the staying tab root to the
  // push router, once that root is in place.
  void deliverHeldNotifications();
  // Opens the waiting request once the advertisement, the switches and the glasses database's
  // update are done, then shows the waiting notice.
  void openPendingScreenIfStarted();
  void openPendingScreen();
  void showPendingNotice();
  // Brings the update prompts on the window back over what was put there after them.
  void raiseUpdatePrompts();

  // Start-up steps that may still replace the tab root.
  bool advertisementDone_ = false;
  bool switchesDone_ = false;
  // The start-up update of the glasses database has ended (whatever its outcome).
  bool glassDatabaseDone_ = false;

  std::shared_ptr<kit::Window> window_;
  // Set at launch on the first launch of this version: the switches' answer rebuilds the tab
  // root (unless the advertisement page shows when it comes).
  bool switchesRebuildTabRoot_ = false;
  std::vector<nlohmann::json> heldNotifications_;
};
