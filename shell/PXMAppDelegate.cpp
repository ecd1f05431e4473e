/*
 * Brings the app from launch to a settled tab root and then answers platform callbacks.
 * didFinishLaunching configures the services, shows the tab root and starts the launch
 * advertisement; the advertisement, the server switches and the glasses database then finish in
 * whatever order their answers come. Each one sets its own done flag and calls
 * openPendingScreenIfStarted, so the last to arrive opens the waiting screen and notice. Both the
 * advertisement and the switches may replace the window's root, so opened notifications are held
 * until tabRootStays is true. The request, notice and network once-guard belong to the process,
 * not the delegate.
 */
#include "shell/PXMAppDelegate.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/transport/RQCache.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "shell/PXMAppServices.h"
#include "shell/PXMLaunchImageViewController.h"
#include "shell/PXMLaunchManager.h"
#include "shell/PXMMainViewController.h"
#include "shell/PXMPushManager.h"
#include "shell/PXMUpdateModel.h"
#include "shell/PXMUpdateView.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/CoBaseUtils.h"
#include "util/PXMSwitchTool.h"
#include "kit/core/Bundle.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/ResetHooks.h"
#include "kit/core/Settings.h"
#include "kit/core/UserDefaults.h"
#include "kit/render/Image.h"
#include "kit/services/Analytics.h"
#include "kit/services/PushService.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/services/SocialShare.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Device.h"
#include "kit/ui/KeyboardManager.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/Toolbar.h"
#include "kit/ui/Window.h"

namespace {

const kit::Color kAccentOrange = kit::Color(254 / 255.0, 126 / 255.0, 0, 1);
const kit::Color kScreenGrey = kit::Color(239 / 255.0, 239 / 255.0, 239 / 255.0, 1);

// The outside services' keys and addresses: settings, empty in the repository (never logged).
constexpr const char* kAppKeySetting = "umeng.appKey";
constexpr const char* kWeChatAppIdSetting = "wechat.appId";
constexpr const char* kWeChatSecretSetting = "wechat.appSecret";
constexpr const char* kQQAppIdSetting = "qq.appId";
constexpr const char* kQQAppKeySetting = "qq.appKey";
constexpr const char* kWeiboAppKeySetting = "weibo.appKey";
constexpr const char* kWeiboSecretSetting = "weibo.appSecret";
constexpr const char* kWeiboRedirectSetting = "weibo.redirectURL";
constexpr const char* kSiteURLSetting = "share.siteURL";

// Handles of the two appearance hooks; 0 means none has been added yet.
int gTabBarAppearance = 0;
int gToolbarAppearance = 0;
// The network hook runs its three calls once per process.
bool gNetworkHookRan = false;
// Printed when the screen --open pushed has no back button of its own.
constexpr const char* kNoBackButtonHint =
    "--open: %s has no back button here; the Escape key goes back to the tab's first screen\n";

// The screen that --open asks for, until start-up has finished.
std::optional<PXMScreenRequest> gPendingOpen;
// The notice for the user, until start-up has finished: its title and its message.
std::optional<std::pair<std::string, std::string>> gPendingNotice;

std::string setting(const char* key) {
  return kit::Settings::shared().string(key);
}

}  // namespace

PXMAppDelegate::PXMAppDelegate() = default;
PXMAppDelegate::~PXMAppDelegate() = default;

bool PXMAppDelegate::didFinishLaunching(const LaunchOptions& options) {
  // The entries of the libraries with screens, register<Library>Screens(PXMScreenRegistry&),
  // are called first here, before any screen is built (see app/base/PXMScreenRegistry.h).
  UINavigationBar_Extension::load();
  UIViewController_RQStatistics::load();
  // Read before setupSettingUnit, because the network hook started there leads to setSwitch, which
  // clears this flag.
  switchesRebuildTabRoot_ = CoBaseUtils::isFirstLaunchOfThisVersion();
  umengTrack();
  umengSocial();
  umengNotifacation(options);
  setupSettingUnit();
  setWebViewUserAgent();
  setupDownloader();
  PXMAppServices::current()->enableNetworkActivityIndicator();
  kit::KeyboardManager& keyboard = kit::KeyboardManager::sharedManager();
  keyboard.setEnabled(true);
  keyboard.setShouldResignOnTouchOutside(true);
  keyboard.setAutoToolbarEnabled(false);
  keyboard.setShouldToolbarUseTextFieldTintColor(false);
  setHttpServer();
  downloadGlassDatabase();
  againSetGlass();
  // The interface turns with the phone where the screen on top allows it (the player).
  kit::Device::current().beginGeneratingDeviceOrientationNotifications();

  // The window comes after the appearance hooks and the service set-up. Callbacks that fire
  // earlier find window_ null, which is why the methods that touch the root check it.
  window_ = std::make_shared<kit::Window>(kit::Screen::main().bounds());
  window_->setBackgroundColor(kScreenGrey);
  window_->setRootViewController(PXMMainViewController::mainViewController());
  window_->makeKeyAndVisible();
  // Screens below the shell (the about page's hidden gesture) rebuild the tab root through the
  // registry.
  kit::Weak<PXMAppDelegate> weak(this);
  // The registry is shared by the process and may outlive this delegate; through the weak pointer
  // a late call then does nothing.
  PXMScreenRegistry::shared().setRootChanger([weak] {
    if (PXMAppDelegate* self = weak.get()) self->changeRootViewController();
  });
  // Has to follow the window: an advertisement page becomes its root, and without an advertisement
  // the waiting screen is looked for in the root set above.
  loadLaunchImageView();
  return true;
}

void PXMAppDelegate::umengTrack() {
  auto analytics = kit::Analytics::current();
  analytics->setLogEnabled(false);
  analytics->start(setting(kAppKeySetting), kit::Bundle::main().shortVersion(), 0);
}

void PXMAppDelegate::umengSocial() {
  auto social = kit::SocialShare::current();
  social->setAppKey(setting(kAppKeySetting));
  social->setLogEnabled(false);
  const std::string site = setting(kSiteURLSetting);
  social->setWeChat(setting(kWeChatAppIdSetting), setting(kWeChatSecretSetting), site);
  social->setQQ(setting(kQQAppIdSetting), setting(kQQAppKeySetting), site);
  social->setSupportQQWebView(true);
  social->setSinaSSO(setting(kWeiboAppKeySetting), setting(kWeiboSecretSetting),
                     setting(kWeiboRedirectSetting));
}

void PXMAppDelegate::umengNotifacation(const LaunchOptions& options) {
  auto push = kit::PushService::current();
  push->start(setting(kAppKeySetting), options);
  kit::NotificationAction accept{kAcceptActionIdentifier, "Accept",
                                 kit::NotificationAction::ActivationMode::Foreground, false, false};
  kit::NotificationAction reject{kRejectActionIdentifier, "Reject",
                                 kit::NotificationAction::ActivationMode::Background, true, true};
  push->registerForRemoteNotifications(
      {kit::NotificationCategory{kNotificationCategory, {accept, reject}}});
  push->setLogEnabled(false);
}

void PXMAppDelegate::setupSettingUnit() {
  // A function-local static, so the reset hook is registered once however often this method runs.
  static const bool hooked =
      kit::registerResetHook("PXMAppDelegate", kit::ResetStage::State, [] { resetForTesting(); });
  (void)hooked;
  // The earlier hook goes before the new one is added, so a second call leaves one hook for each
  // bar class instead of stacking them.
  if (gTabBarAppearance) kit::View::removeAppearanceHook(gTabBarAppearance);
  gTabBarAppearance = kit::View::addAppearance<kit::TabBar>(
      [](kit::TabBar& bar) { bar.setTintColor(kAccentOrange); });
  if (gToolbarAppearance) kit::View::removeAppearanceHook(gToolbarAppearance);
  gToolbarAppearance = kit::View::addAppearance<kit::Toolbar>([](kit::Toolbar& bar) {
    bar.setBackgroundImage(kit::Image::named("white_nav_color"), kit::BarPosition::Any,
                           kit::BarMetrics::Default);
    bar.setTintColor(kit::Color::whiteColor());
  });
  // The delegate lives for the process; tests that drop it never see the hook call it.
  kit::Weak<PXMAppDelegate> weak(this);
  PXMAppServices::current()->checkNetWorkStatus([weak](int64_t status) {
    // Start-up without a network ends here with switchesDone_ set, so the waiting screen can open.
    // The once-guard stays clear in that case, and a later non-zero status still logs in and
    // fetches the switches.
    if (status == 0 || gNetworkHookRan) {
      // No switches come now: start-up does not wait for them.
      if (PXMAppDelegate* self = weak.get(); self && !self->switchesDone_) {
        self->switchesDone_ = true;
        self->openPendingScreenIfStarted();
      }
      return;
    }
    // Set before the calls and not in their answers, so another status change while they are under
    // way does not start them again.
    gNetworkHookRan = true;
    auto services = PXMAppServices::current();
    services->upLoadPhoneInfo();
    // Needs no delegate: a successful login tells its listeners through the notification centre,
    // and a failed one posts nothing.
    services->autoLogin([](bool success) {
      if (success)
        kit::NotificationCenter::defaultCenter().post(kPXMUserHeadImageResetNotifaction, nullptr);
    });
    if (PXMAppDelegate* self = weak.get()) self->setSwitch();
  });
}

void PXMAppDelegate::setWebViewUserAgent() {
  // The engine's own default, as a fresh web view would report it, worked out when it is first
  // read (the first web view's load, or a reader of every setting): nothing of the engine opens.
  kit::UserDefaults::standard().registerDefault(kUserAgentKey, [] {
    return kit::Value(PXMAppServices::current()->engineUserAgent() + kUserAgentSuffix);
  });
}

void PXMAppDelegate::setupDownloader() {
  auto services = PXMAppServices::current();
  services->setAllowBackgroundDownload(true);
  // The downloader is given the stored Wi-Fi-only choice at each launch.
  services->setOnlyUseWifi(services->isWifi());
}

void PXMAppDelegate::setHttpServer() {
  // Loopback only and not announced: the app's own player is the one client.
  auto services = PXMAppServices::current();
  kit::Error error;
  // A server that does not start costs only a warning; the start-up steps after it still run.
  if (!services->startHttpServer(kHttpServerPort, services->downloadFolder(), &error))
    kit::log(kit::LogLevel::Warn, "the file server of the downloads did not start: %s",
             error.message.c_str());
}

void PXMAppDelegate::downloadGlassDatabase() {
  kit::Weak<PXMAppDelegate> weak(this);
  PXMAppServices::current()->myGlassDataBase([weak](bool, std::optional<std::string> message) {
    // A screen that --open asks for waits for this: the headset chooser's list is the file that
    // lies there when the glasses reader is first made.
    if (PXMAppDelegate* self = weak.get()) {
      // Set whether or not the update succeeded, so a failed one cannot keep the waiting screen
      // closed.
      self->glassDatabaseDone_ = true;
      self->openPendingScreenIfStarted();
    }
    // A message ends the work here; only an answer without one goes on to warm the database, on a
    // global queue so that this callback does not wait for it.
    if (message) return;
    auto services = PXMAppServices::current();
    kit::dispatchGlobal([services] { services->warmGlassDatabase(); });
  });
}

// Resets the chosen headset when the build number differs from the stored one. With build "120"
// and 120 stored, nothing is written; with 119 stored, the choice goes back to "0_0" and 120 is
// stored.
void PXMAppDelegate::againSetGlass() {
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  // Reads the leading digits: "120" gives 120, and a text that starts with no number gives 0.
  const int64_t current = std::strtoll(kit::Bundle::main().buildNumber().c_str(), nullptr, 10);
  // Stays at the value found at launch even after the write below. On a first launch with build
  // 120 it is still 0 at the second test, so the headset choice is reset as well.
  const int64_t stored = defaults.integerForKey(kBundleVersionKey);
  bool changed = false;
  if (stored == 0) {
    defaults.setInteger(kBundleVersionKey, current);
    changed = true;
  }
  if (current != stored) {
    defaults.setString(kChoseDeviceIndexKey, kChoseDeviceReset);
    defaults.setInteger(kBundleVersionKey, current);
    changed = true;
  }
  // Written once: a first launch takes both steps, and each write waits for the disk.
  if (changed) defaults.synchronize();
}

// The one way a new tab root gets into the window after launch: from the advertisement's three
// exits, from the switches' answer and from the registry's root changer.
void PXMAppDelegate::installTabRoot() {
  if (!window_) return;
  window_->setRootViewController(PXMMainViewController::mainViewController());
  // The new root's view goes on top of the window's subviews.
  raiseUpdatePrompts();
  // Comes after the root is set, because delivery looks at the window's root and routes the
  // payloads into it. While a rebuild is still awaited it leaves them held.
  deliverHeldNotifications();
}

void PXMAppDelegate::raiseUpdatePrompts() {
  if (!window_) return;
  // Gathered first, because bringing a view to the front reorders the subviews being walked.
  // Moving them in the order found also keeps the prompts' order among themselves.
  std::vector<kit::View*> prompts;
  for (const auto& view : window_->subviews())
    if (dynamic_cast<PXMUpdateView*>(view.get())) prompts.push_back(view.get());
  for (kit::View* prompt : prompts) window_->bringSubviewToFront(prompt);
}

// False in three cases: no window yet, a rebuild still awaited from the switches, or a root that
// is not a tab bar controller, such as the advertisement page.
bool PXMAppDelegate::tabRootStays() const {
  return window_ && !switchesRebuildTabRoot_ &&
         dynamic_cast<kit::TabBarController*>(window_->rootViewController().get());
}

void PXMAppDelegate::deliverHeldNotifications() {
  if (heldNotifications_.empty() || !tabRootStays()) return;
  auto tabs = std::dynamic_pointer_cast<kit::TabBarController>(window_->rootViewController());
  std::vector<nlohmann::json> held;
  // Emptied before routing, so that a nested call, for instance through installTabRoot, finds
  // nothing left and no payload is routed twice.
  held.swap(heldNotifications_);
  for (const auto& userInfo : held)
    PXMPushManager::defaultPushManager().setTabBarViewController(tabs, userInfo);
}

void PXMAppDelegate::openOnceStarted(PXMScreenRequest request) {
  // Registered here as well as in setupSettingUnit, because a request can be stored before any
  // delegate has started. Running the reset twice changes nothing more.
  static const bool hooked =
      kit::registerResetHook("PXMAppDelegate", kit::ResetStage::State, [] { resetForTesting(); });
  (void)hooked;
  gPendingOpen = std::move(request);
}

bool PXMAppDelegate::isOpenPending() {
  return gPendingOpen.has_value();
}

void PXMAppDelegate::tellOnceStarted(std::string title, std::string message) {
  // Replaces a notice that has not been shown yet.
  gPendingNotice.emplace(std::move(title), std::move(message));
}

// Called whenever a start-up step finishes; until the last one is done, both calls return and
// leave their waiting values in place. The screen goes first so that the notice can be presented
// over it.
void PXMAppDelegate::openPendingScreenIfStarted() {
  openPendingScreen();
  showPendingNotice();
}

void PXMAppDelegate::showPendingNotice() {
  if (!gPendingNotice || !advertisementDone_ || !switchesDone_ || !glassDatabaseDone_ || !window_)
    return;
  // The alert is presented from the last controller in the presentation chain, so it also lands
  // over a screen that openPendingScreen has just presented.
  kit::ViewController* top = window_->rootViewController().get();
  if (!dynamic_cast<kit::TabBarController*>(top)) return;  // the advertisement page is still up
  while (top->presentedViewController()) top = top->presentedViewController();
  auto alert = kit::AlertController::create(gPendingNotice->first, gPendingNotice->second,
                                            kit::AlertControllerStyle::Alert);
  alert->addAction({kNoticeButton, kit::AlertActionStyle::Cancel, {}});
  // Cleared before presenting, after its texts have gone into the alert, so the notice shows once
  // although later steps call this method again.
  gPendingNotice.reset();
  top->presentViewController(alert, true);
  // A presented controller may cover an update prompt that was already on the window.
  raiseUpdatePrompts();
}

void PXMAppDelegate::openPendingScreen() {
  if (!gPendingOpen || !advertisementDone_ || !switchesDone_ || !glassDatabaseDone_ || !window_)
    return;
  auto tabs = std::dynamic_pointer_cast<kit::TabBarController>(window_->rootViewController());
  if (!tabs) return;  // the advertisement page is still up
  auto* navigation = dynamic_cast<kit::NavigationController*>(tabs->selectedViewController());
  // Taken out before the screen is made, so a nested call cannot open it twice. A request that
  // fails below is therefore dropped, not tried again.
  PXMScreenRequest request = std::move(*gPendingOpen);
  gPendingOpen.reset();
  auto& registry = PXMScreenRegistry::shared();
  auto screen = registry.make(request.name, request.args);
  // Fails for a name the registry makes no screen for, or when the selected tab does not hold a
  // navigation controller.
  if (!screen || !navigation) {
    kit::log(kit::LogLevel::Error, "could not open %s after start-up", request.name.c_str());
    return;
  }
  kit::log(kit::LogLevel::Debug, "opening %s after start-up", request.name.c_str());
  if (registry.opening(request.name) == PXMScreenRegistry::Opening::Present) {
    // The top screen does the presenting; with an empty stack the navigation controller itself
    // does.
    kit::ViewController* top = navigation->topViewController();
    (top ? top : navigation)->presentViewController(screen, false);
    raiseUpdatePrompts();
  } else {
    // Set before the push, which is when the navigation controller needs to know whether the tab
    // bar goes away.
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, false);
    // A tab root pushed onto a tab shows its title where the back button would be: the window's
    // Escape key takes it off again, and the user is told so.
    auto* main = dynamic_cast<PXMMainViewController*>(tabs.get());
    // Applies only if the push took effect and the root is the app's own tab controller; otherwise
    // the Escape key keeps its meaning and no hint is printed.
    if (main && navigation->topViewController() == screen.get() &&
        !PXMMainViewController::showsBackButton(*navigation, *screen)) {
      main->setEscapeLeaves(screen);
      std::fprintf(stderr, kNoBackButtonHint, request.name.c_str());
    }
  }
}

// Chooses between two start-ups. With a stored advertisement its page replaces the tab root and
// leaves by time-out, by skipping or by a tap; without one the tab root from didFinishLaunching
// stays. Each path ends by setting advertisementDone_, trying the waiting screen and checking for
// an update.
void PXMAppDelegate::loadLaunchImageView() {
  kit::Weak<PXMAppDelegate> weak(this);
  PXMLaunchManager::defaultManager().isExistAdViewInLocal(
      [this, weak](std::shared_ptr<PXMAdResourceModel> model) {
        advertisementDone_ = false;
        auto page = std::make_shared<PXMLaunchImageViewController>();
        if (window_) window_->setRootViewController(page);
        page->setAdModel(model);
        page->hiddenDelay(kLaunchAdDuration, [weak] {
          PXMAppDelegate* self = weak.get();
          if (!self) return;
          // The order matters: openPendingScreen wants both a tab controller as the window's root
          // and advertisementDone_ set. The update check follows, so its prompt is added over the
          // new root.
          self->installTabRoot();
          self->advertisementDone_ = true;
          self->openPendingScreenIfStarted();
          PXMLaunchManager::defaultManager().loadAdImageFromService();
          self->checkUpdate();
        });
        page->setClickSkipCompletion([weak] {
          PXMAppDelegate* self = weak.get();
          if (!self) return;
          self->installTabRoot();
          self->advertisementDone_ = true;
          self->openPendingScreenIfStarted();
          self->checkUpdate();
        });
        page->setActionAdView([weak](std::shared_ptr<PXMAdResourceModel> ad) {
          PXMAppDelegate* self = weak.get();
          if (!self || !ad) return;
          // Only a type that reads as 1 opens inside the app; a missing type or another number
          // goes to the system's opener.
          const bool inApp =
              ad->browser_type() && std::strtoll(ad->browser_type()->c_str(), nullptr, 10) == 1;
          if (!inApp) {
            const std::string url = ad->url().value_or("");
            auto opener = kit::URLOpener::current();
            if (opener->canOpenURL(url)) opener->openURL(url);
            self->installTabRoot();
          } else {
            // Installed before the tabs are looked up, because the browser is pushed onto the new
            // root's selected tab; until now the root was the advertisement page.
            self->installTabRoot();
            auto tabs = self->window_ ? std::dynamic_pointer_cast<kit::TabBarController>(
                                            self->window_->rootViewController())
                                      : nullptr;
            kit::Value::Dictionary fields;
            // Leaves absent fields out of the dictionary, so the browser screen sees a missing key
            // and not an empty value.
            auto put = [&](const char* key, const std::optional<std::string>& value) {
              if (value) fields[key] = kit::Value(*value);
            };
            put("id", ad->ID());
            put("browser_type", ad->browser_type());
            put("title", ad->title());
            put("img", ad->img());
            put("url", ad->url());
            put("click", ad->click());
            PXMScreenArgs args;
            args.values[kScreenArgAdModel] = kit::Value(fields);
            auto browser = PXMScreenRegistry::shared().make(PXMScreenNames::kBuiltInSafari, args);
            auto* navigation =
                tabs ? dynamic_cast<kit::NavigationController*>(tabs->selectedViewController())
                     : nullptr;
            // If either is missing the tap still ends the advertisement, with the tab root alone.
            if (browser && navigation) {
              browser->setHidesBottomBarWhenPushed(true);
              navigation->pushViewController(browser, true);
            }
          }
          // Set after the browser is pushed, so a waiting screen that this tap releases opens on
          // top of it.
          self->advertisementDone_ = true;
          self->openPendingScreenIfStarted();
          self->checkUpdate();
        });
      },
      [this] {
        advertisementDone_ = true;
        openPendingScreenIfStarted();
        PXMLaunchManager::defaultManager().loadAdImageFromService();
        checkUpdate();
      });
}

void PXMAppDelegate::checkUpdate() {
  kit::Weak<PXMAppDelegate> weak(this);
  PXMAppServices::current()->getVersionInfo(
      [weak](PXMContent content, std::optional<kit::Error> error) {
        PXMAppDelegate* self = weak.get();
        if (error || !self) return;
        std::shared_ptr<PXMUpdateModel> model;
        if (content && content->is_array()) {
          // Each item overwrites the one before, so the last entry of the array decides.
          for (const auto& item : *content) model = PXMUpdateModel::fromJson(item);
        }
        const int32_t running = PXMUpdateModel::versionNumber(kit::Bundle::main().shortVersion());
        // Equal versions show no prompt: a running 30 against a server 30 returns, against 31 it
        // goes on. Without a model the server's version counts as 0.
        if (running >= (model ? model->version_code() : 0)) return;
        auto prompt = std::make_shared<PXMUpdateView>(kit::Screen::main().bounds());
        prompt->setUpdateModel(model);
        // Copied into the block, so the button's action does not depend on the model or the
        // delegate still being there.
        const std::string url = model->url().value_or("");
        prompt->setUpdateBlock([url] {
          auto opener = kit::URLOpener::current();
          if (opener->canOpenURL(url)) opener->openURL(url);
        });
        if (self->window_) {
          // Added to the window and not to the root's view, so replacing the root does not remove
          // it and raiseUpdatePrompts can find it among the window's subviews.
          self->window_->addSubview(prompt);
          self->window_->bringSubviewToFront(prompt.get());
        }
      });
}

// Stores the switches and then settles the tab root. An error or an empty answer stores nothing,
// but the start-up part below still runs, so a failing server does not hold up the waiting screen.
void PXMAppDelegate::setSwitch() {
  kit::Weak<PXMAppDelegate> weak(this);
  PXMAppServices::current()->getSwitchValue(
      [weak](PXMContent content, std::optional<kit::Error> error) {
        if (!error && content && content->is_array() && !content->empty()) {
          // Only the first element counts. If it is not an object, version 0 and a switch that is
          // off are stored.
          const nlohmann::json& first = content->front();
          int64_t version = 0;
          bool zurodi = false;
          if (first.is_object()) {
            // Accepts a number, a bool or a text for the same member. "1" and true both give 1; a
            // missing member, null or a text such as "on" gives 0.
            auto number = [&](const char* key) -> int64_t {
              auto it = first.find(key);
              if (it == first.end()) return 0;
              if (it->is_number()) return it->get<int64_t>();
              if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
              if (it->is_string()) return std::strtoll(it->get<std::string>().c_str(), nullptr, 10);
              return 0;
            };
            version = number("version");
            zurodi = number("zurodi") != 0;
          }
          PXMSwitchTool::setVerifyServerVersionNumber(version);
          PXMSwitchTool::setFlyScreenSwitch(zurodi);
        }
        PXMAppDelegate* self = weak.get();
        // Asked before the delegate check, so the call is made even when the delegate has gone.
        const bool firstLaunch = CoBaseUtils::isFirstLaunching();
        if (!self) return;
        // From here on the tab root in place, or the one the advertisement page gives way
        // to, stays.
        self->switchesRebuildTabRoot_ = false;
        self->switchesDone_ = true;
        // The rebuild is skipped while the advertisement page shows, since each of its exits
        // installs a new tab root anyway.
        if (firstLaunch && self->window_ &&
            !dynamic_cast<PXMLaunchImageViewController*>(self->window_->rootViewController().get()))
          self->installTabRoot();
        else
          self->deliverHeldNotifications();
        // Last, because a screen pushed before the rebuild would go away with the old tab root.
        self->openPendingScreenIfStarted();
      });
}

void PXMAppDelegate::changeRootViewController() {
  installTabRoot();
}

std::string PXMAppDelegate::getDeviceVersion() {
  struct utsname name {};
  // On failure the answer is an empty text; on success it is a name such as "x86_64".
  if (uname(&name) != 0) return "";
  return name.machine;
}

void PXMAppDelegate::didRegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken) {
  kit::PushService::current()->registerDeviceToken(deviceToken);
}

// A failed registration changes no state, and no start-up step waits for it.
void PXMAppDelegate::didFailToRegisterForRemoteNotifications(const std::string&) {}

// Passes the payload to the push service in either case, then decides by the application's state:
// one that arrives while the app is active is only reported, otherwise its page is opened or held.
void PXMAppDelegate::didReceiveRemoteNotification(const nlohmann::json& userInfo) {
  auto push = kit::PushService::current();
  // Set before the payload is handed over, so that it already applies to this notification.
  push->setAutoAlert(false);
  push->didReceiveRemoteNotification(userInfo);
  if (userInfo.is_null()) return;
  if (kit::Application::shared().applicationState() != kit::ApplicationState::Active) {
    // A notification that opened the app while the advertisement shows, or before the first
    // launch's rebuild, waits for the tab root that stays: the one in place now would drop
    // the page it opens.
    if (!tabRootStays()) {
      // Held payloads keep their order of arrival. installTabRoot or the switches' answer delivers
      // them; on an offline first launch of a version they wait until the switches have been
      // answered.
      heldNotifications_.push_back(userInfo);
      return;
    }
    auto tabs =
        window_ ? std::dynamic_pointer_cast<kit::TabBarController>(window_->rootViewController())
                : nullptr;
    // The check above has just shown that the root is a tab controller, so the router gets the one
    // that stays.
    PXMPushManager::defaultPushManager().setTabBarViewController(tabs, userInfo);
  } else {
    push->sendClickReport(userInfo);
  }
}

bool PXMAppDelegate::openURL(const std::string& url, const std::string&) {
  auto social = kit::SocialShare::current();
  // WeChat's handler is asked only when the general one declines the address; the result is false
  // when neither takes it.
  if (social->handleOpenURL(url)) return true;
  return social->handleWeChatOpenURL(url);
}

void PXMAppDelegate::didBecomeActive() {
  kit::SocialShare::current()->applicationDidBecomeActive();
}

void PXMAppDelegate::didReceiveMemoryWarning() {
  kit::RemoteImageLoader::shared().clearMemory();
}

void PXMAppDelegate::willTerminate() {
  // Ends what didFinishLaunching began.
  kit::Device::current().endGeneratingDeviceOrientationNotifications();
  RQCache::shareCache().removeAllObjects();
}

// Leaves the appearance handles alone: setupSettingUnit removes the old hooks itself when it runs
// again.
void PXMAppDelegate::resetForTesting() {
  gNetworkHookRan = false;
  gPendingOpen.reset();
  gPendingNotice.reset();
}
