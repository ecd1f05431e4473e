// `--open NAME[?key=value&...]`: how the request is read, how the command line refuses an
// unknown name, and the screen opening once start-up has finished.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/PXMScreenRegistry.h"
#include "app/base/PXMScreenRequest.h"
#include "shell/PXMAppDelegate.h"
#include "shell/PXMCommandLine.h"
#include "shell/PXMLaunchImageViewController.h"
#include "shell/PXMMainViewController.h"
#include "downloads/PXMCacheViewController.h"
#include "kit/core/Dispatch.h"
#include "kit/core/RunLoop.h"
#include "kit/host/Host.h"
#include "kit/net/HttpClient.h"
#include "kit/render/Image.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/Responder.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "tests/app/shell/ShellTest.h"

namespace {

using kit::Value;

// --- Reading a request ------------------------------------------------------------------------

struct RequestCase {
  const char* text;
  const char* name;
  kit::Value::Dictionary args;
};

TEST(PXMScreenRequestTest, ReadsTheNameAndTypedDecodedArguments) {
  const std::vector<RequestCase> cases = {
      {"PXMCacheViewController", "PXMCacheViewController", {}},
      {"PXMCacheViewController?", "PXMCacheViewController", {}},
      // Numbers and bools where they read as such; text otherwise (ids keep leading zeros).
      {"S?id=21&neg=-3&rate=1.5&on=true&off=false&code=007&key=0_0&zero=0",
       "S",
       {{"id", Value(int64_t(21))},
        {"neg", Value(int64_t(-3))},
        {"rate", Value(1.5)},
        {"on", Value(true)},
        {"off", Value(false)},
        {"code", Value("007")},
        {"key", Value("0_0")},
        {"zero", Value(int64_t(0))}}},
      // URL-decoded keys and values; + is a space; a key alone is true; the last one wins.
      {"S?title=%E8%A5%BF%E6%B9%96+view&a%26b=x%3Dy&flag&n=1&n=2&&",
       "S",
       {{"title", Value("西湖 view")},
        {"a&b", Value("x=y")},
        {"flag", Value(true)},
        {"n", Value(int64_t(2))}}},
      // Too large for an integer: text.
      {"S?big=99999999999999999999", "S", {{"big", Value("99999999999999999999")}}},
      {"S?empty=", "S", {{"empty", Value("")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto request = PXMScreenRequest::parse(c.text, error);
    ASSERT_TRUE(request) << error;
    EXPECT_EQ(request->name, c.name);
    EXPECT_EQ(request->args.values, c.args);
  }
}

TEST(PXMScreenRequestTest, RefusesWhatNamesNoScreenOrIsBadlyEscaped) {
  for (const char* text : {"", "?id=1", "S?id=%ZZ", "S?id=%4", "S?=1", "S%"}) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(PXMScreenRequest::parse(text, error));
    EXPECT_FALSE(error.empty());
  }
}

// --- The command line and the open after start-up ---------------------------------------------

// Stands for a screen the app presents (as it presents the player).
class PresentedStandIn : public kit::ViewController {};

// Stands for a tab root: its title where the back button would be.
class TitledStandIn : public kit::ViewController {
 public:
  void viewDidLoad() override {
    kit::ViewController::viewDidLoad();
    auto title = kit::Button::create();
    title->setTitle("视频", kit::ControlState::Normal);
    navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withCustomView(title));
  }
};

class PXMCommandLineTest : public shelltest::ShellTest {
 protected:
  // Reads `args` as main does.
  bool parse(std::vector<std::string> args, std::string& error) {
    args.insert(args.begin(), "vrvideo");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    kit::HostOptions options;
    return kit::parseHostOptions(int(argv.size()), argv.data(), options, error,
                                 PXMCommandLine::appOptions());
  }

  // Launches with the glasses database found current at once: a screen asked for waits for its
  // update as well (PXMLaunchFlowTest), which these cases are not about.
  void launch() {
    ShellTest::launch();
    ASSERT_TRUE(fakes_->services->glassCompletion);
    auto completion = std::move(fakes_->services->glassCompletion);
    completion(true, std::nullopt);
    app().pump();
  }

  kit::TabBarController* tabs() { return dynamic_cast<kit::TabBarController*>(root()); }
  kit::NavigationController* selectedNavigation() {
    return tabs() ? dynamic_cast<kit::NavigationController*>(tabs()->selectedViewController())
                  : nullptr;
  }
  kit::ViewController* selectedTop() {
    return selectedNavigation() ? selectedNavigation()->topViewController() : nullptr;
  }
  // The network comes up and the switches answer (the first launch of this version rebuilds
  // the tab root).
  void answerSwitches() {
    ASSERT_TRUE(fakes_->services->networkHook);
    fakes_->services->networkHook(2);
    ASSERT_TRUE(fakes_->services->switchCompletion);
    fakes_->services->switchCompletion(
        std::make_shared<const nlohmann::json>(nlohmann::json::array({{{"version", 1}}})),
        std::nullopt);
    app().pump();
  }
};

TEST_F(PXMCommandLineTest, OpenTakesARegisteredNameAndRefusesAnUnknownOneListingTheNames) {
  std::string error;
  EXPECT_TRUE(parse({"--headless", "--open", "PXMCacheViewController?from=menu"}, error)) << error;
  EXPECT_TRUE(PXMAppDelegate::isOpenPending());
  PXMAppDelegate::resetForTesting();

  EXPECT_FALSE(parse({"--headless", "--open=NoSuchScreen"}, error));
  EXPECT_NE(error.find("NoSuchScreen"), std::string::npos) << error;
  for (const std::string& name : PXMScreenRegistry::shared().screenNames())
    EXPECT_NE(error.find("\n  " + name), std::string::npos) << name << " is not listed";
  EXPECT_FALSE(PXMAppDelegate::isOpenPending());

  EXPECT_FALSE(parse({"--open", "?id=1"}, error));
  EXPECT_NE(error.find("--open"), std::string::npos) << error;
  EXPECT_NE(kit::hostUsage("vrvideo", PXMCommandLine::appOptions()).find("--open NAME"),
            std::string::npos);
}

// Without an advertisement: the list is pushed on the selected tab once the switches have
// answered, on the tab root that stays (the first launch rebuilds it), not before.
TEST_F(PXMCommandLineTest, TheScreenIsPushedOnTheTabRootThatStaysAfterTheSwitches) {
  std::string error;
  ASSERT_TRUE(parse({"--open", PXMScreenNames::kCache}, error)) << error;
  launch();
  ASSERT_NE(tabs(), nullptr);
  EXPECT_EQ(dynamic_cast<PXMCacheViewController*>(selectedTop()), nullptr);
  EXPECT_TRUE(PXMAppDelegate::isOpenPending());

  answerSwitches();
  ASSERT_NE(selectedNavigation(), nullptr);
  auto* screen = topAs<PXMCacheViewController>(*selectedNavigation());
  ASSERT_NE(screen, nullptr) << "the list is on top of the selected tab";
  EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
  EXPECT_EQ(selectedNavigation()->viewControllers().size(), 2u);
  EXPECT_FALSE(PXMAppDelegate::isOpenPending());
}

// A screen pushed without a back button of its own is taken off by the window's Escape key, and
// the command line says so; one with a back button keeps the key to itself.
TEST_F(PXMCommandLineTest, EscapeTakesOffAnOpenedScreenThatHasNoBackButton) {
  PXMScreenRegistry::shared().registerScreen<TitledStandIn>(
      [](const PXMScreenArgs&) { return std::make_shared<TitledStandIn>(); });
  std::string error;
  ASSERT_TRUE(parse({"--open", "TitledStandIn"}, error)) << error;
  launch();
  ::testing::internal::CaptureStderr();
  answerSwitches();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(dynamic_cast<TitledStandIn*>(selectedTop()), nullptr);
  EXPECT_NE(printed.find("--open: TitledStandIn has no back button"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("Escape"), std::string::npos) << printed;
  app().pressKey(kit::kKeyEscape);
  app().advance(1);
  EXPECT_EQ(selectedNavigation()->viewControllers().size(), 1u);
  EXPECT_EQ(dynamic_cast<TitledStandIn*>(selectedTop()), nullptr);
}

// A screen with a back button keeps the Escape key to itself: the cache screen's button is the
// base screen's, the all-comments screen draws an arrow of its own.
class OpenedBackButtonTest : public PXMCommandLineTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(OpenedBackButtonTest, EscapeLeavesAnOpenedScreenWithABackButtonAlone) {
  std::string error;
  ASSERT_TRUE(parse({"--open", GetParam()}, error)) << error;
  launch();
  ::testing::internal::CaptureStderr();
  answerSwitches();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(selectedNavigation()->viewControllers().size(), 2u);
  EXPECT_EQ(printed.find("no back button"), std::string::npos) << printed;
  app().pressKey(kit::kKeyEscape);
  app().advance(1);
  EXPECT_EQ(selectedNavigation()->viewControllers().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Screens, OpenedBackButtonTest,
                         ::testing::Values(PXMScreenNames::kCache,
                                           "PXMAllCommentController?type=1&id=12&cate_id=1"));

// With an advertisement, the screen waits for it to give way; a screen the app presents is
// presented over the selected tab.
TEST_F(PXMCommandLineTest, AfterTheAdvertisementAPresentedScreenIsPresented) {
  PXMScreenRegistry::shared().registerScreen<PresentedStandIn>(
      [](const PXMScreenArgs&) { return std::make_shared<PresentedStandIn>(); },
      PXMScreenRegistry::Opening::Present);
  storeAdvertisement(advertisement("1"));
  std::string error;
  ASSERT_TRUE(parse({"--open", "PresentedStandIn"}, error)) << error;
  launch();
  answerSwitches();
  EXPECT_NE(dynamic_cast<PXMLaunchImageViewController*>(root()), nullptr);
  EXPECT_TRUE(PXMAppDelegate::isOpenPending());

  app().advance(PXMAppDelegate::kLaunchAdDuration + 0.2);
  ASSERT_NE(tabs(), nullptr);
  ASSERT_NE(selectedNavigation(), nullptr);
  kit::ViewController* presenter = selectedTop();
  ASSERT_NE(presenter, nullptr);
  EXPECT_NE(presentedAs<PresentedStandIn>(*presenter), nullptr);
  EXPECT_EQ(selectedNavigation()->viewControllers().size(), 1u) << "presented, not pushed";
  EXPECT_FALSE(PXMAppDelegate::isOpenPending());
}

// Offline, no switches come: the screen opens once the advertisement question is settled.
TEST_F(PXMCommandLineTest, OfflineTheScreenOpensWithoutWaitingForSwitches) {
  std::string error;
  ASSERT_TRUE(parse({"--open", PXMScreenNames::kLocalVideo}, error)) << error;
  launch();
  ASSERT_TRUE(fakes_->services->networkHook);
  fakes_->services->networkHook(0);
  app().pump();
  EXPECT_NE(selectedTop(), nullptr);
  EXPECT_TRUE(
      PXMScreenRegistry::shared().isKindOfClass(*selectedTop(), PXMScreenNames::kLocalVideo));
  EXPECT_FALSE(PXMAppDelegate::isOpenPending());
}

// The screenshot waits for the screen --open asks for, then for the pictures it asks for (the
// user centre's avatar comes from the server once the centre has opened) and for the replies
// on their way (a page that asks again once its first answer came).
TEST_F(PXMCommandLineTest, TheScreenshotWaitsForTheOpenedScreenItsPicturesAndReplies) {
  EXPECT_FALSE(PXMCommandLine::isScreenshotPending());
  std::string error;
  ASSERT_TRUE(parse({"--open", PXMScreenNames::kCache}, error)) << error;
  EXPECT_TRUE(PXMCommandLine::isScreenshotPending());
  PXMAppDelegate::resetForTesting();
  EXPECT_FALSE(PXMCommandLine::isScreenshotPending());

  kit::testing::ScriptedHttpServer server;
  const auto png = kit::Image::filled({8, 8}, kit::Color::rgb(200, 80, 0), 1)->pngData();
  kit::testing::ScriptedReply reply = kit::testing::ScriptedReply::stall();
  reply.body.assign(png.begin(), png.end());
  reply.contentType = "image/png";
  reply.partialBody = 0;
  reply.gate = std::make_shared<kit::testing::ReplyGate>();
  server.setDefault("GET", "/avatar.png", reply);
  bool loaded = false;
  kit::RemoteImageLoader::shared().loadImage(
      server.url("/avatar.png"),
      [&](std::shared_ptr<const kit::Image> image, std::optional<kit::Error>, kit::ImageCacheType,
          const std::string&) { loaded = image != nullptr; });
  EXPECT_TRUE(PXMCommandLine::isScreenshotPending());
  reply.gate->open();
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return loaded; }, 10));
  // The transfer counts as on its way until its worker has handed the reply over, which on a
  // busy machine can be after the picture has shown.
  EXPECT_TRUE(kit::testing::httpBarrier());
  EXPECT_FALSE(PXMCommandLine::isScreenshotPending());

  kit::testing::ScriptedReply answer = kit::testing::ScriptedReply::stall();
  answer.body = R"({"status":1,"content":[]})";
  answer.contentType = "application/json";
  answer.partialBody = 0;
  answer.gate = std::make_shared<kit::testing::ReplyGate>();
  server.setDefault("POST", "/video/list", answer);
  bool answered = false;
  kit::net::HttpRequest request;
  request.method = "POST";
  request.url = server.url("/video/list");
  kit::net::HttpClient::shared().send(
      std::move(request),
      [&](kit::net::HttpResponse, std::optional<kit::Error>) { answered = true; });
  EXPECT_TRUE(PXMCommandLine::isScreenshotPending()) << "a reply is on its way";
  answer.gate->open();
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return answered; }, 10));
  // What earlier tests' launches still send has come back too.
  EXPECT_TRUE(kit::testing::httpBarrier());
  EXPECT_FALSE(PXMCommandLine::isScreenshotPending());

  // A reply being decoded off the main thread is on its way until its outcome is on the main
  // queue.
  kit::SerialQueue decoder("test.decode");
  std::promise<void> go;
  decoder.async([started = go.get_future().share()] { started.wait(); });
  bool decoded = false;
  kit::dispatchThenMain(decoder, [&] { return [&] { decoded = true; }; });
  EXPECT_TRUE(PXMCommandLine::isScreenshotPending()) << "a reply is being decoded";
  go.set_value();
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return decoded; }, 10));
  EXPECT_FALSE(PXMCommandLine::isScreenshotPending());
}

}  // namespace
