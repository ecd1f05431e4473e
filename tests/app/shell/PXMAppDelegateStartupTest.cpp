#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/RQCache.h"
#include "app/base/PXMScreenRegistry.h"
#include "session/PXMUserAccount.h"
#include "session/PXMUserAccountViewModel.h"
#include "shell/PXMMainViewController.h"
#include "util/CoBaseUtils.h"
#include "util/PXMSwitchTool.h"
#include "kit/core/Log.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/UserDefaults.h"
#include "kit/services/Analytics.h"
#include "kit/testing/SpecialFiles.h"
#include "kit/ui/Application.h"
#include "kit/ui/KeyboardManager.h"
#include "kit/ui/Window.h"
#include "tests/app/shell/ShellTest.h"

namespace {

using shelltest::ShellTest;

class PXMAppDelegateStartupTest : public ShellTest {};

// Every step calls out in its order; the keys of the outside services are empty settings.
TEST_F(PXMAppDelegateStartupTest, StepsCallOutInOrder) {
  launch();
  const std::vector<std::string> expected = {
      "analytics.setLogEnabled NO",
      "analytics.start key='' 2.3.0 0",
      "social.setAppKey ''",
      "social.setLogEnabled NO",
      "social.setWeChat '' '' http://www.rozeroza.com/",
      "social.setQQ '' '' http://www.rozeroza.com/",
      "social.setSupportQQWebView YES",
      "social.setSinaSSO '' '' http://sns.whalecloud.com/sina2/callback",
      "push.start key='' options=0",
      "push.registerForRemoteNotifications",
      "push.setLogEnabled NO",
      "checkNetWorkStatus",
      "setAllowBackgroundDownload YES",
      "isWifi",
      "setOnlyUseWifi YES",
      "enableNetworkActivityIndicator",
      "downloadFolder",
      "startHttpServer 54321 /downloads/vd",
      "myGlassDataBase",
      // No stored advertisement: the list is fetched and the update check runs at once.
      "adStartPage",
      "getVersionInfo",
  };
  EXPECT_EQ(fakes_->log->snapshot(), expected);

  ASSERT_EQ(fakes_->push->categories.size(), 1u);
  const kit::NotificationCategory& category = fakes_->push->categories[0];
  EXPECT_EQ(category.identifier, "category1");
  using Mode = kit::NotificationAction::ActivationMode;
  const std::vector<kit::NotificationAction> actions = {
      {"action1_identifier", "Accept", Mode::Foreground, false, false},
      {"action2_identifier", "Reject", Mode::Background, true, true},
  };
  EXPECT_EQ(category.actions, actions);

  // The window: grey, key, a fresh tab root on its first tab.
  auto* tabs = dynamic_cast<PXMMainViewController*>(root());
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->selectedIndex(), 0);
  EXPECT_EQ(kit::Application::shared().keyWindow(), delegate_->window().get());
  EXPECT_EQ(delegate_->window()->backgroundColor(),
            kit::Color(239 / 255.0, 239 / 255.0, 239 / 255.0, 1));

  // The keyboard manager.
  kit::KeyboardManager& keyboard = kit::KeyboardManager::sharedManager();
  EXPECT_TRUE(keyboard.isEnabled());
  EXPECT_TRUE(keyboard.shouldResignOnTouchOutside());
  EXPECT_FALSE(keyboard.isAutoToolbarEnabled());
  EXPECT_FALSE(keyboard.shouldToolbarUseTextFieldTintColor());
}

// The user's Wi-Fi-only choice reaches the downloader as it is.
TEST_F(PXMAppDelegateStartupTest, DownloaderFollowsTheWifiOnlySetting) {
  fakes_->services->wifiOnly = false;
  launch();
  EXPECT_EQ(fakes_->log->count("setOnlyUseWifi NO"), 1);
  EXPECT_EQ(fakes_->log->count("setAllowBackgroundDownload YES"), 1);
}

// The user agent is the engine's own with the app's suffix, registered and never stored. The
// engine is asked when the agent is first read, not while launching.
TEST_F(PXMAppDelegateStartupTest, UserAgentLivesInTheRegistrationDomainOnly) {
  launch();
  EXPECT_EQ(fakes_->log->count("engineUserAgent"), 0);
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  EXPECT_EQ(defaults.stringForKey("UserAgent"), "TestEngine/1.0 quarlo");
  EXPECT_EQ(defaults.stringForKey("UserAgent"), "TestEngine/1.0 quarlo");
  EXPECT_EQ(fakes_->log->count("engineUserAgent"), 1);
  defaults.synchronize();
  auto stored = kit::FileManager::readText(defaults.filePath()).value_or("");
  EXPECT_EQ(stored.find("UserAgent"), std::string::npos);
  kit::UserDefaults::resetAll();  // as after a restart
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey("UserAgent"), std::nullopt);
}

// A pipe in place of the analytics log, which the launch appends to on the main thread, holds
// nothing up: it is kept aside, the log begun again, and the tab root shown.
TEST_F(PXMAppDelegateStartupTest, APipeInPlaceOfTheAnalyticsLogDoesNotStopTheLaunch) {
  kit::Analytics::setCurrent(std::make_shared<kit::JsonLinesAnalytics>());
  const std::string log = kit::JsonLinesAnalytics::logPath();
  std::filesystem::create_directories(std::filesystem::path(log).parent_path());
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);  // nothing reads it
  kit::testing::PipeReader reader;
  EXPECT_TRUE(kit::testing::returnsWhileHeldBack([&] { launch(); }, [&] { reader.start(log); }))
      << "the launch waited on the pipe";
  kit::Analytics::setCurrent(fakes_->analytics);  // nothing more for the log, read or not
  EXPECT_NE(dynamic_cast<PXMMainViewController*>(root()), nullptr);
  EXPECT_EQ(kit::testing::kindAt(log), "file");
  const std::vector<std::string> kept = kit::testing::keptCopiesOf(log);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kit::testing::kindAt(kept[0]), "pipe");
  EXPECT_NE(kit::FileManager::readText(log).value_or("").find("\"call\":\"start\""),
            std::string::npos);
}

// A file server that cannot start is logged and the rest of the start-up goes on.
TEST_F(PXMAppDelegateStartupTest, FileServerStartErrorIsLoggedAndStartUpGoesOn) {
  fakes_->services->serverStarts = false;
  std::vector<std::string> lines;
  kit::setLogSink([&](kit::LogLevel, const std::string& line) { lines.push_back(line); });
  launch();
  kit::setLogSink(nullptr);
  EXPECT_EQ(fakes_->log->count("myGlassDataBase"), 1);
  EXPECT_NE(dynamic_cast<PXMMainViewController*>(root()), nullptr);
  bool logged = false;
  for (const auto& line : lines) logged |= line.find("Address already in use") != std::string::npos;
  EXPECT_TRUE(logged);
}

// The glasses database is warmed up off the main thread once it is current.
TEST_F(PXMAppDelegateStartupTest, GlassesWarmUpRunsOnAWorker) {
  launch();
  ASSERT_TRUE(fakes_->services->glassCompletion);
  fakes_->services->glassCompletion(true, std::nullopt);
  ASSERT_TRUE(app().runUntil([&] { return fakes_->services->warmed.load(); }, 10));
  EXPECT_FALSE(fakes_->services->warmedOnMain.load());
}

// The chosen headset is forgotten on a first launch and after an update, not on a relaunch.
TEST_F(PXMAppDelegateStartupTest, ChosenHeadsetResetsWhenTheBuildChanges) {
  struct Case {
    const char* name;
    std::optional<int64_t> storedBuild;
    std::optional<std::string> chosenBefore;
    std::string chosenAfter;
  };
  const Case cases[] = {
      {"first launch", std::nullopt, std::nullopt, "0_0"},
      {"same build", 230, "2_3", "2_3"},
      {"new build", 229, "2_3", "0_0"},
  };
  for (const Case& c : cases) {
    kit::UserDefaults::resetAll();
    kit::UserDefaults& defaults = kit::UserDefaults::standard();
    defaults.removeObject("Bundle_Version");
    defaults.removeObject("CHOSE_DEVICE_INDEX");
    if (c.storedBuild) defaults.setInteger("Bundle_Version", *c.storedBuild);
    if (c.chosenBefore) defaults.setString("CHOSE_DEVICE_INDEX", *c.chosenBefore);
    PXMAppDelegate().againSetGlass();
    EXPECT_EQ(defaults.integerForKey("Bundle_Version"), 230) << c.name;
    EXPECT_EQ(defaults.stringForKey("CHOSE_DEVICE_INDEX"), c.chosenAfter) << c.name;
    kit::UserDefaults::resetAll();  // what reached the disk
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey("Bundle_Version"), 230) << c.name;
  }
}

// The network hook ignores "not reachable" and runs its three calls once, at the first other
// report; the automatic login's success is announced.
TEST_F(PXMAppDelegateStartupTest, NetworkHookRunsOnceAtTheFirstReachableReport) {
  struct Case {
    std::vector<int64_t> statuses;
    size_t runsAfter;  // the report after which the calls are made; SIZE_MAX: never
  };
  const Case cases[] = {{{0, 0, 2, 1}, 2}, {{-1, 2}, 0}, {{0}, SIZE_MAX}};
  for (const Case& c : cases) {
    PXMAppDelegate::resetForTesting();
    fakes_->log->clear();
    delegate_.reset();
    launch();
    ASSERT_TRUE(fakes_->services->networkHook);
    for (size_t i = 0; i < c.statuses.size(); ++i) {
      fakes_->services->networkHook(c.statuses[i]);
      const int expected = i >= c.runsAfter ? 1 : 0;
      EXPECT_EQ(fakes_->log->count("upLoadPhoneInfo"), expected) << i;
      EXPECT_EQ(fakes_->log->count("autoLogin"), expected) << i;
      EXPECT_EQ(fakes_->log->count("getSwitchValue"), expected) << i;
    }
  }
  int posted = 0;
  auto token = kit::NotificationCenter::defaultCenter().addObserver(
      nullptr, "PXMUserHeadImageResetNotifaction", nullptr,
      [&](const kit::Notification&) { ++posted; });
  fakes_->services->loginBlock(false);
  EXPECT_EQ(posted, 0);
  fakes_->services->loginBlock(true);
  EXPECT_EQ(posted, 1);
  kit::NotificationCenter::defaultCenter().removeObserver(token);
}

// A launch while the server refuses connections: the automatic login gets no answer, so the
// user stored by an earlier run stays logged in, and 我的 shows the user rather than "立即登录".
TEST_F(PXMAppDelegateStartupTest, ALaunchWithoutTheServerKeepsTheStoredLogin) {
  PXMUserAccount::userAccountModelWithDict({{"user_id", "10086"},
                                            {"user_name", "vr_xiaoming"},
                                            {"phone", "13800138000"},
                                            {"nick_name", "小明爱VR"},
                                            {"password_encrypt", "e10adc3949ba59abbe56e057f20f883e"},
                                            {"token", "tok-7f3a9c"}})
      ->save();
  launch();
  fakes_->services->networkHook(2);
  ASSERT_TRUE(fakes_->services->loginBlock);
  // The real services hand the block to the facade's automatic login; the API's address
  // refuses connections in these tests.
  std::optional<bool> result;
  PXMDBToNetManager::autoLogin([&result, block = fakes_->services->loginBlock](bool ok) {
    result = ok;
    block(ok);
  });
  ASSERT_TRUE(app().runUntil([&] { return result.has_value(); }, 10));
  EXPECT_EQ(result, false);
  EXPECT_TRUE(PXMUserAccountViewModel::shareUserAccount().isUserLogin());

  ASSERT_TRUE(app().tapText("我的"));
  app().pump();
  auto* tabs = dynamic_cast<PXMMainViewController*>(root());
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->selectedIndex(), 4);
  EXPECT_TRUE(app().containsText("小明爱VR"));
  EXPECT_FALSE(app().containsText("立即登录"));
}

// The switches are stored as the server sends them while the getters keep their fixed answers;
// the first launch of a version rebuilds the tab root once.
TEST_F(PXMAppDelegateStartupTest, SwitchesAreStoredAndTheFirstLaunchRebuildsTheTabRootOnce) {
  launch();
  fakes_->services->networkHook(2);
  ASSERT_TRUE(fakes_->services->switchCompletion);
  kit::ViewController* before = root();
  fakes_->services->switchCompletion(std::make_shared<const nlohmann::json>(
                                         nlohmann::json::array({{{"version", 3}, {"zurodi", 0}}})),
                                     std::nullopt);
  kit::UserDefaults& suite = kit::UserDefaults::suite("USER_VERFY");
  EXPECT_EQ(suite.integerForKey("isVerify"), 3);
  EXPECT_EQ(suite.objectForKey("isFlyScreenOpen"), kit::Value(false));
  EXPECT_FALSE(PXMSwitchTool::isVerify());
  EXPECT_TRUE(PXMSwitchTool::isFlyScreenOpen());
  EXPECT_NE(root(), before) << "first launch of this version";
  EXPECT_NE(dynamic_cast<PXMMainViewController*>(root()), nullptr);

  // The same version again, and a failed fetch: nothing is stored or rebuilt.
  kit::ViewController* rebuilt = root();
  delegate_->setSwitch();
  fakes_->services->switchCompletion(nullptr, kit::Error{"NSURLErrorDomain", -1009, "offline", {}});
  EXPECT_EQ(root(), rebuilt);
  EXPECT_EQ(suite.integerForKey("isVerify"), 3);

  // Screens below the shell rebuild the tab root through the registry (the about page).
  ASSERT_TRUE(PXMScreenRegistry::shared().changeRootViewController());
  EXPECT_NE(root(), rebuilt);
  EXPECT_NE(dynamic_cast<PXMMainViewController*>(root()), nullptr);
}

// Push payloads: routed only when the user opened the notification, else only reported.
TEST_F(PXMAppDelegateStartupTest, RemoteNotificationsRouteOnlyWhenOpened) {
  // A later launch of this version: the tab root in place stays (no rebuild awaited).
  kit::UserDefaults::standard().setString(CoBaseUtils::kLastAppVersionKey,
                                          kit::Bundle::main().shortVersion());
  launch();
  const nlohmann::json payload = {{"aps", {{"category", 3}}}};
  auto* tabs = dynamic_cast<PXMMainViewController*>(root());
  ASSERT_NE(tabs, nullptr);

  fakes_->log->clear();
  kit::Application::shared().setApplicationState(kit::ApplicationState::Active);
  delegate_->didReceiveRemoteNotification(payload);
  EXPECT_EQ(fakes_->log->snapshot(),
            (std::vector<std::string>{"push.setAutoAlert NO",
                                      "push.didReceiveRemoteNotification " + payload.dump(),
                                      "push.sendClickReport " + payload.dump()}));
  EXPECT_EQ(tabs->selectedIndex(), 0);

  fakes_->log->clear();
  kit::Application::shared().setApplicationState(kit::ApplicationState::Inactive);
  delegate_->didReceiveRemoteNotification(payload);
  kit::Application::shared().setApplicationState(kit::ApplicationState::Active);
  EXPECT_EQ(fakes_->log->count("push.sendClickReport " + payload.dump()), 0);
  EXPECT_EQ(tabs->selectedIndex(), 2);

  fakes_->log->clear();
  delegate_->didReceiveRemoteNotification(nullptr);
  EXPECT_EQ(
      fakes_->log->snapshot(),
      (std::vector<std::string>{"push.setAutoAlert NO", "push.didReceiveRemoteNotification null"}));

  delegate_->didRegisterForRemoteNotifications({1, 2, 3});
  EXPECT_EQ(fakes_->log->count("push.registerDeviceToken 3"), 1);
}

// A return address goes to the sharing client, then to its WeChat handler.
TEST_F(PXMAppDelegateStartupTest, OpenURLFallsBackToTheWeChatHandler) {
  launch();
  struct Case {
    bool social, wechat, result;
    int wechatCalls;
  };
  const Case cases[] = {{true, false, true, 0}, {false, true, true, 1}, {false, false, false, 1}};
  for (const Case& c : cases) {
    fakes_->log->clear();
    fakes_->social->acceptsOpenURL = c.social;
    fakes_->social->acceptsWeChatURL = c.wechat;
    EXPECT_EQ(delegate_->openURL("wx123://oauth?code=1", "com.tencent.xin"), c.result);
    EXPECT_EQ(fakes_->log->count("social.handleOpenURL wx123://oauth?code=1"), 1);
    EXPECT_EQ(fakes_->log->count("social.handleWeChatOpenURL wx123://oauth?code=1"), c.wechatCalls);
  }
  delegate_->didBecomeActive();
  EXPECT_EQ(fakes_->log->count("social.applicationDidBecomeActive"), 1);
}

// Termination empties the shared response cache, memory and disk.
TEST_F(PXMAppDelegateStartupTest, TerminationEmptiesTheResponseCache) {
  launch();
  auto record = std::make_shared<PXMAdResourceModel>();
  record->setID("1");
  RQCache::shareCache().setObject("reply", record, PXMAdResourceModel::kClassName);
  ASSERT_TRUE(RQCache::shareCache().containsObjectForKey("reply"));
  kit::Application::shared().terminate();
  EXPECT_FALSE(RQCache::shareCache().containsObjectForKey("reply"));
  RQCache::resetShareCache();  // as after a restart: nothing on disk either
  EXPECT_FALSE(RQCache::shareCache().containsObjectForKey("reply"));
  RQCache::resetShareCache();
}

}  // namespace
