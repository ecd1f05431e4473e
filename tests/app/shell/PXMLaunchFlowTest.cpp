#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/PXMLaunchImageViewController.h"
#include "shell/PXMMainViewController.h"
#include "shell/PXMUpdateView.h"
#include "util/CoBaseUtils.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/MainThread.h"
#include "kit/core/UserDefaults.h"
#include "kit/render/Image.h"
#include "kit/render/Text.h"
#include "kit/services/PushService.h"
#include "kit/testing/ExifJpeg.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "tests/app/shell/ShellTest.h"

namespace {

using shelltest::ShellTest;

// A screen that the app presents when --open asks for it.
class PresentedOverTheTabs : public kit::ViewController {};

// The page the registry hands out for the in-app browser, with what it was opened with.
struct StandInBrowser : kit::ViewController {
  explicit StandInBrowser(PXMScreenArgs args) : args(std::move(args)) {}
  PXMScreenArgs args;
};

class PXMLaunchFlowTest : public ShellTest {
 protected:
  void TearDown() override {
    kit::Screen::main().configure({375, 667}, 2);
    ShellTest::TearDown();
  }
  PXMLaunchImageViewController* page() {
    return dynamic_cast<PXMLaunchImageViewController*>(root());
  }
  PXMMainViewController* tabs() { return dynamic_cast<PXMMainViewController*>(root()); }
  int refreshes() { return fakes_->log->count("adStartPage"); }
  int updateChecks() { return fakes_->log->count("getVersionInfo"); }
  // Past the advertisement's time on screen.
  static constexpr double kAdShown = PXMAppDelegate::kLaunchAdDuration + 0.1;
};

// Left alone, the advertisement shows for 3 s with the status bar hidden; then a fresh tab
// root, one list refresh and one update check.
TEST_F(PXMLaunchFlowTest, AdvertisementLeftAloneGivesWayAfterThreeSeconds) {
  // A banner of the bundle as a server sends pictures: a PNG.
  const auto banner = kit::Image::named("banner_sample_1")->pngData();
  storeAdvertisementBytes(advertisement("1"), std::string(banner.begin(), banner.end()));
  launch();
  ASSERT_NE(page(), nullptr);
  EXPECT_TRUE(page()->prefersStatusBarHidden());
  ASSERT_TRUE(app().runUntil([&] { return !page()->isLoadingImage(); }));
  EXPECT_NE(page()->adImageView()->image(), nullptr);
  EXPECT_EQ(refreshes(), 0);
  EXPECT_EQ(updateChecks(), 0);
  kit::testing::writeScreenSnapshot(*delegate_->window(), "launch-advertisement");

  app().advance(2.9);
  ASSERT_NE(page(), nullptr);
  app().advance(0.15);
  ASSERT_NE(tabs(), nullptr);
  EXPECT_EQ(tabs()->selectedIndex(), 0);
  EXPECT_EQ(refreshes(), 1);
  EXPECT_EQ(updateChecks(), 1);
  app().advance(5);
  EXPECT_EQ(refreshes(), 1);
  EXPECT_EQ(updateChecks(), 1);
}

// Skip at 1 s: the tab root and the update check at once, nothing more at 3 s, no refresh.
TEST_F(PXMLaunchFlowTest, SkipEndsTheAdvertisementAtOnce) {
  storeAdvertisement(advertisement("1"));
  launch();
  app().advance(1.0);
  ASSERT_TRUE(app().tapText("跳过"));
  ASSERT_NE(tabs(), nullptr);
  kit::ViewController* installed = root();
  EXPECT_EQ(updateChecks(), 1);
  app().advance(3.0);
  EXPECT_EQ(root(), installed);
  EXPECT_EQ(updateChecks(), 1);
  EXPECT_EQ(refreshes(), 0);
}

// A tap opens the advertisement: in the in-app browser on tab 0 (type 1) or outside (other
// types); a link with click "2" or without an address ignores taps.
TEST_F(PXMLaunchFlowTest, TapOpensTheAdvertisementByBrowserType) {
  PXMScreenRegistry::shared().registerScreen(
      PXMScreenNames::kBuiltInSafari,
      [](const PXMScreenArgs& args) { return std::make_shared<StandInBrowser>(args); });
  storeAdvertisement(advertisement("1", "http://127.0.0.1:9/sale.html"));
  launch();
  ASSERT_NE(page(), nullptr);
  ASSERT_TRUE(app().tap(page()->adImageView()));
  app().advance(0.5);
  ASSERT_NE(tabs(), nullptr);
  EXPECT_EQ(tabs()->selectedIndex(), 0);
  auto* navigation =
      screenAs<kit::NavigationController>(tabs()->selectedViewController(), "the selected tab");
  ASSERT_NE(navigation, nullptr);
  auto* browser = topAs<StandInBrowser>(*navigation);
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->hidesBottomBarWhenPushed());
  const kit::Value& ad = browser->args.values.at(kScreenArgAdModel);
  EXPECT_EQ(ad.find("url")->asString(), "http://127.0.0.1:9/sale.html");
  EXPECT_EQ(ad.find("title")->asString(), "年末VR眼镜限时特惠");
  EXPECT_EQ(updateChecks(), 1);
  EXPECT_EQ(refreshes(), 0);
  EXPECT_EQ(fakes_->log->count("openURL http://127.0.0.1:9/sale.html"), 0);
}

TEST_F(PXMLaunchFlowTest, TapOpensOtherBrowserTypesOutside) {
  struct Case {
    nlohmann::json ad;
    bool opens;
  };
  const Case cases[] = {
      {advertisement("2", "http://127.0.0.1:9/sale.html"), true},
      {advertisement("2", "weixin://dl/sale"), false},  // refused by the opener: nothing opens
  };
  for (const Case& c : cases) {
    delegate_.reset();
    PXMLaunchManager::resetForTesting();
    storeAdvertisement(c.ad);
    launch();
    ASSERT_NE(page(), nullptr);
    ASSERT_TRUE(app().tap(page()->adImageView()));
    EXPECT_EQ(fakes_->log->count("openURL " + c.ad["url"].get<std::string>()), c.opens ? 1 : 0);
    EXPECT_NE(tabs(), nullptr);
    EXPECT_EQ(updateChecks(), 1);
  }
}

TEST_F(PXMLaunchFlowTest, TapsAreIgnoredWithoutATargetOrWithClickTwo) {
  for (const auto& ad : {advertisement("2", "http://127.0.0.1:9/a", "2"), advertisement("2", "")}) {
    delegate_.reset();
    PXMLaunchManager::resetForTesting();
    storeAdvertisement(ad);
    launch();
    ASSERT_NE(page(), nullptr);
    ASSERT_TRUE(app().tap(page()->adImageView()));
    EXPECT_NE(page(), nullptr) << ad.dump();
    EXPECT_FALSE(page()->isCancelMethod());
    app().advance(3.1);
    EXPECT_NE(tabs(), nullptr) << "the time-out still ends it";
  }
}

// On a 320-point screen the image is 320 / 0.675 high and the skip button sits 10 points in.
TEST_F(PXMLaunchFlowTest, PageGeometryOnA320PointScreen) {
  kit::Screen::main().configure({320, 568}, 2);
  window_->setFrame(kit::Screen::main().bounds());
  storeAdvertisement(advertisement("1"));
  launch();
  ASSERT_NE(page(), nullptr);
  const kit::Rect image = page()->adImageView()->frame();
  EXPECT_DOUBLE_EQ(image.width(), 320);
  EXPECT_NEAR(image.height(), 474.07, 0.005);
  const kit::Rect skip = page()->skipButton()->frame();
  EXPECT_EQ(skip, (kit::Rect{275, 20, 35, 35}));
  EXPECT_DOUBLE_EQ(page()->skipButton()->layer().cornerRadius, 17.5);
  EXPECT_NE(PXMLaunchImageViewController::launchImage(), nullptr) << "a launch image for 320 × 568";
}

// The first bytes of a PNG file: its signature and a header chunk stating the size.
std::string pngHeader(uint32_t width, uint32_t height) {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t side : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes += char((side >> shift) & 0xFF);
  bytes += std::string("\x08\x06\0\0\0\0\0\0\0", 9);  // 8-bit RGBA; the check sum left out
  return bytes;
}

std::string pngOf(int width, int height) {
  const auto png =
      kit::Image::filled({double(width), double(height)}, kit::Color::rgb(30, 90, 200), 1)
          ->pngData();
  return std::string(png.begin(), png.end());
}

std::vector<uint8_t> jpegOf(int width, int height) {
  return kit::Image::filled({double(width), double(height)}, kit::Color::rgb(30, 90, 200), 1)
      ->jpegData(0.9);
}

// A JPEG of `width` × `height` pixels whose EXIF thumbnail states twice as many each way.
std::string jpegWithLargerThumbnail(int width, int height) {
  const auto jpeg =
      kit::testing::withExif(jpegOf(width, height), {1, jpegOf(width * 2, height * 2), false, {}});
  return std::string(jpeg.begin(), jpeg.end());
}

// A picture that cannot be shown (a few bytes stating 65535 × 65535 pixels, a picture past the
// pixel limit or holding a thumbnail past it, bytes that are no picture, an SVG document of any
// kind) leaves the launch image:
// the page ends at 3 s as usual, and the stored file goes, so that the next launch shows no
// page. An SVG document never reaches the SVG library: one whose filter matrix has 400 numbers
// makes it panic while it parses, at every launch. A picture within the limits is put in and
// kept.
TEST_F(PXMLaunchFlowTest, PictureThatCannotBeShownLeavesTheLaunchImage) {
  struct Case {
    const char* name;
    std::string bytes;
    int64_t maxPixels;  // 0: the default limit
    bool shown;
  };
  std::string kernel;
  for (int i = 0; i < 400; ++i) kernel += i ? " 1" : "1";
  const Case cases[] = {
      {"a header stating 65535 x 65535", pngHeader(65535, 65535), 0, false},
      {"40 x 40 past a limit of 1599 pixels", pngOf(40, 40), 1599, false},
      {"40 x 40 whose thumbnail is past a limit of 1600 pixels", jpegWithLargerThumbnail(40, 40),
       1600, false},
      {"not a picture", "not an image", 0, false},
      {"an SVG advert",
       "<svg xmlns='http://www.w3.org/2000/svg' width='375' height='556'>"
       "<rect width='375' height='556' fill='#ff8a00'/></svg>",
       0, false},
      {"an SVG whose filter makes the SVG library panic",
       "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><filter id='f'>"
       "<feConvolveMatrix order='20' kernelMatrix='" + kernel +
           "'/></filter><rect width='100' height='100' filter='url(#f)'/></svg>",
       0, false},
      {"40 x 40 within a limit of 1600 pixels", pngOf(40, 40), 1600, true},
  };
  const uint64_t svgsOpened = kit::Image::svgDocumentsOpened();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_.reset();
    storeAdvertisementBytes(advertisement("1"), c.bytes);
    if (c.maxPixels > 0) {
      PXMLaunchManager::ImageLimits limits;
      limits.maxPixels = c.maxPixels;
      PXMLaunchManager::setImageLimits(limits);
    }
    const std::string file =
        *PXMLaunchManager::getImagePath(PXMAdResourceModel::fromJson(advertisement("1")).get());
    launch();
    ASSERT_NE(page(), nullptr);
    ASSERT_TRUE(app().runUntil([&] { return !page()->isLoadingImage(); }));
    EXPECT_EQ(page()->adImageView()->image() != nullptr, c.shown);
    EXPECT_EQ(kit::FileManager::fileExists(file), c.shown);
    app().advance(kAdShown);
    ASSERT_NE(tabs(), nullptr);
    EXPECT_EQ(updateChecks(), 1);

    delegate_.reset();
    PXMLaunchManager::resetForTesting();
    launch();
    EXPECT_EQ(page() != nullptr, c.shown) << "the next launch";
    if (page()) {
      ASSERT_TRUE(app().runUntil([&] { return !page()->isLoadingImage(); }));
    }
  }
  EXPECT_EQ(kit::Image::svgDocumentsOpened(), svgsOpened);
}

// The advertisement is decoded at the screen's scale: on a 3x screen, the picture's pixels for
// the view's points three times over, not two, and an image of that scale.
TEST_F(PXMLaunchFlowTest, TheAdvertisementIsDecodedAtTheScreensScale) {
  struct Case {
    kit::Size screen;
    double scale;
  };
  for (const Case& c : {Case{{414, 736}, 3}, Case{{375, 667}, 2}}) {
    SCOPED_TRACE(c.scale);
    kit::Screen::main().configure(c.screen, c.scale);
    window_->setFrame(kit::Screen::main().bounds());
    delegate_.reset();
    PXMLaunchManager::resetForTesting();
    // A picture larger than any screen's: 1500 x 2222 pixels.
    storeAdvertisementBytes(advertisement("1"), pngOf(1500, 2222));
    launch();
    ASSERT_NE(page(), nullptr);
    ASSERT_TRUE(app().runUntil([&] { return !page()->isLoadingImage(); }));
    const auto image = page()->adImageView()->image();
    ASSERT_NE(image, nullptr);
    const kit::Rect frame = page()->adImageView()->frame();
    EXPECT_EQ(image->scale(), c.scale);
    EXPECT_EQ(image->pixelWidth(), int(std::ceil(frame.width() * c.scale)));
    EXPECT_GE(image->pixelHeight(), int(frame.height() * c.scale));
    EXPECT_NEAR(image->size().width, frame.width(), 0.5);
  }
}

// A stored advertisement whose decoding the end of the process stops is kept for the next
// launch: the decoding begins, the workers' end is asked for, and the file is still there once
// the page's worker has ended (within the grace the end gives, else the process ends with
// status 3).
TEST_F(PXMLaunchFlowTest, AnAdvertisementStoppedByTheEndOfTheProcessIsKept) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        storeAdvertisement(advertisement("1"));
        const std::string file =
            *PXMLaunchManager::getImagePath(PXMAdResourceModel::fromJson(advertisement("1")).get());
        auto begun = std::make_shared<std::promise<void>>();
        PXMLaunchImageViewController::setWillDecodeForTesting([begun] {
          begun->set_value();
          // The decoding goes on once the end has begun.
          while (!kit::workersEnding()) std::this_thread::yield();
        });
        launch();
        begun->get_future().wait();
        // Grace enough for any machine, however busy: what is checked is that the decoding
        // comes back stopped, which one that went on to its end would not.
        kit::setWorkersExitGraceForTesting(60);
        kit::endWorkersForExit(3);
        std::_Exit(kit::FileManager::fileExists(file) ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

// A picture slow to decode holds nothing up: the page shows at once over the launch image and
// ends on time (at 3 s, or at a skip), and the picture that comes after the page ended is not
// put in. The picture is never decoded on the main thread.
TEST_F(PXMLaunchFlowTest, SlowPictureDoesNotHoldThePage) {
  // Holds each decoding until let go (one on the main thread would hold the test itself: it is
  // noted and goes on). Let go at the latest when it goes out of scope.
  struct HeldDecoding {
    HeldDecoding() {
      auto state = this->state;
      PXMLaunchImageViewController::setWillDecodeForTesting([state] {
        ++state->entered;
        if (kit::isMainThread())
          state->onMain = true;
        else
          state->released.wait();
      });
    }
    ~HeldDecoding() { letGo(); }
    void letGo() {
      if (std::exchange(state->letGo, true)) return;
      state->release.set_value();
      PXMLaunchImageViewController::setWillDecodeForTesting(nullptr);
    }
    struct State {
      std::promise<void> release;
      std::shared_future<void> released = release.get_future().share();
      std::atomic<int> entered{0};
      std::atomic<bool> onMain{false};
      bool letGo = false;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
  };
  for (const bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "skipped" : "timed out");
    delegate_.reset();
    storeAdvertisement(advertisement("1"));
    HeldDecoding held;

    launch();
    auto shown = std::dynamic_pointer_cast<PXMLaunchImageViewController>(
        delegate_->window()->rootViewController());
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(app().runUntil([&] { return held.state->entered > 0; }));
    EXPECT_FALSE(held.state->onMain);
    EXPECT_TRUE(shown->isLoadingImage());
    EXPECT_EQ(shown->adImageView()->image(), nullptr);
    if (skip) {
      app().advance(1.0);
      ASSERT_TRUE(app().tapText("跳过"));
    } else {
      app().advance(kAdShown);
    }
    ASSERT_NE(tabs(), nullptr);
    EXPECT_EQ(updateChecks(), 1);
    EXPECT_EQ(refreshes(), skip ? 0 : 1);

    held.letGo();
    ASSERT_TRUE(app().runUntil([&] { return !shown->isLoadingImage(); }));
    EXPECT_EQ(shown->adImageView()->image(), nullptr) << "decoded after the page ended";
    EXPECT_TRUE(kit::FileManager::fileExists(*PXMLaunchManager::getImagePath(shown->adModel().get())))
        << "a picture that decoded is kept";
  }
}

nlohmann::json versionReply(int64_t code, const std::string& version) {
  return nlohmann::json::array(
      {{{"version_code", code},
        {"version", version},
        {"url", "http://127.0.0.1:9/download.html"},
        {"update_type", 1},
        {"content", "1. 新增180度全景视频播放模式\n2. 优化离线缓存速度"}}});
}

// The rule compares the short version's digits read as one number with the server's code.
TEST_F(PXMLaunchFlowTest, UpdatePromptFollowsTheVersionNumbers) {
  struct Case {
    const char* running;
    std::optional<nlohmann::json> reply;  // nullopt: an error
    bool prompt;
  };
  const Case cases[] = {
      {"2.1.3", versionReply(214, "2.1.4"), true},
      {"2.1.3", versionReply(213, "2.1.3"), false},
      {"2.1.3", versionReply(200, "2.0.0"), false},
      {"2.1.10", versionReply(220, "2.2.0"), false},  // 2110 against 220
      {"2.1.3", nlohmann::json::array(), false},
      {"2.1.3", std::nullopt, false},
      {"beta", versionReply(1, "1"), true},  // no leading digits: 0
  };
  for (const Case& c : cases) {
    kit::Bundle::main().setInfoOverride(
        kit::Value::Dictionary{{"CFBundleShortVersionString", c.running}});
    delegate_.reset();
    launch();
    ASSERT_TRUE(fakes_->services->versionCompletion);
    if (c.reply)
      fakes_->services->versionCompletion(std::make_shared<const nlohmann::json>(*c.reply),
                                          std::nullopt);
    else
      fakes_->services->versionCompletion(nullptr,
                                          kit::Error{"NSURLErrorDomain", -1004, "refused", {}});
    app().pump();
    EXPECT_EQ(app().findView<PXMUpdateView>() != nullptr, c.prompt)
        << c.running << " " << (c.reply ? c.reply->dump() : "error");
  }
}

// The prompt covers the window; update opens the address and removes it, close only removes.
TEST_F(PXMLaunchFlowTest, UpdatePromptButtons) {
  kit::Bundle::main().setInfoOverride(
      kit::Value::Dictionary{{"CFBundleShortVersionString", "2.3.0"}});
  fakes_->services->versionReply = versionReply(240, "2.4.0");
  launch();
  auto* prompt = app().findView<PXMUpdateView>();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->frame(), kit::Screen::main().bounds());
  EXPECT_EQ(prompt->superview(), delegate_->window().get());
  EXPECT_EQ(prompt->versionNumLabel()->text(), "最新版本v2.4.0，更新内容:");
  EXPECT_EQ(prompt->versionCntLabel()->text(), "1. 新增180度全景视频播放模式\n2. 优化离线缓存速度");
  // The card is centred, the button straddles its lower edge, close sits on its corner.
  const kit::Rect card = prompt->backImgView()->frame();
  EXPECT_NEAR(card.midX(), prompt->bounds().midX(), 0.5);
  EXPECT_NEAR(card.midY(), prompt->bounds().midY(), 0.5);
  const kit::Rect update = prompt->updateBtn()->frame();
  EXPECT_EQ(update.size, (kit::Size{47, 47}));
  EXPECT_NEAR(update.minY(), card.maxY() - 23.5, 0.01);
  const kit::Rect close = prompt->closeBtn()->frame();
  EXPECT_NEAR(close.midX(), card.maxX() - 2, 0.01);
  EXPECT_NEAR(close.midY(), card.minY() + 2, 0.01);
  kit::testing::writeScreenSnapshot(*delegate_->window(), "update-prompt");

  ASSERT_TRUE(app().tap(prompt->closeBtn()));
  EXPECT_EQ(app().findView<PXMUpdateView>(), nullptr);
  EXPECT_EQ(fakes_->log->count("openURL http://127.0.0.1:9/download.html"), 0);

  delegate_->checkUpdate();
  app().pump();
  prompt = app().findView<PXMUpdateView>();
  ASSERT_NE(prompt, nullptr);
  ASSERT_TRUE(app().tap(prompt->updateBtn()));
  EXPECT_EQ(app().findView<PXMUpdateView>(), nullptr);
  EXPECT_EQ(fakes_->log->count("openURL http://127.0.0.1:9/download.html"), 1);
}

// The prompt stays on top whichever comes first on a first launch: the version check's
// answer, or the switches', whose answer rebuilds the tab root and then opens the screen
// --open asked for (one the app presents, here).
TEST_F(PXMLaunchFlowTest, UpdatePromptStaysOnTopWhateverTheOrderOfTheReplies) {
  PXMScreenRegistry::shared().registerScreen<PresentedOverTheTabs>(
      [](const PXMScreenArgs&) { return std::make_shared<PresentedOverTheTabs>(); },
      PXMScreenRegistry::Opening::Present);
  struct Case {
    const char* what;
    bool checkFirst;
    bool opensAScreen;
  } cases[] = {{"the check's answer first", true, false},
               {"the switches' answer first", false, false},
               {"the check's answer first, a presented screen", true, true}};
  const nlohmann::json switches = nlohmann::json::array({{{"version", 1}, {"zurodi", 0}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::Bundle::main().setInfoOverride(
        kit::Value::Dictionary{{"CFBundleShortVersionString", "2.3.0"}});
    delegate_.reset();
    PXMAppDelegate::resetForTesting();
    kit::UserDefaults::standard().removeObject(CoBaseUtils::kLastAppVersionKey);
    if (c.opensAScreen) PXMAppDelegate::openOnceStarted({"PresentedOverTheTabs", {}});
    launch();
    ASSERT_NE(tabs(), nullptr);
    ASSERT_TRUE(fakes_->services->versionCompletion);
    fakes_->services->networkHook(2);
    ASSERT_TRUE(fakes_->services->switchCompletion);
    kit::ViewController* before = root();
    auto answerCheck = [&] {
      auto completion = std::move(fakes_->services->versionCompletion);
      completion(std::make_shared<const nlohmann::json>(versionReply(240, "2.4.0")), std::nullopt);
      app().pump();
    };
    auto answerSwitches = [&] {
      auto completion = std::move(fakes_->services->switchCompletion);
      completion(std::make_shared<const nlohmann::json>(switches), std::nullopt);
      app().pump();
    };
    if (c.checkFirst) {
      answerCheck();
      answerSwitches();
    } else {
      answerSwitches();
      answerCheck();
    }
    ASSERT_NE(tabs(), nullptr);
    EXPECT_NE(root(), before) << "the switches rebuilt the tab root";
    if (c.opensAScreen) {
      // The screen also waits for the glasses database's update to end, here in failure: the
      // headset chooser lists the file that lies there when it first reads it.
      EXPECT_EQ(root()->presentedViewController(), nullptr);
      ASSERT_TRUE(fakes_->services->glassCompletion);
      auto completion = std::move(fakes_->services->glassCompletion);
      completion(false, std::string("网络错误"));
      app().pump();
      EXPECT_NE(root()->presentedViewController(), nullptr);
    }
    auto* prompt = app().findView<PXMUpdateView>();
    ASSERT_NE(prompt, nullptr);
    kit::Window& window = *delegate_->window();
    EXPECT_EQ(window.subviews().back().get(), prompt);
    // Touches reach the card's buttons, not the tab root under it.
    for (kit::Button* button : {prompt->closeBtn(), prompt->updateBtn()}) {
      const kit::Rect frame = button->convertRectTo(button->bounds(), &window);
      kit::View* hit = window.hitTest({frame.midX(), frame.midY()}, nullptr);
      EXPECT_TRUE(hit && hit->isDescendantOf(button));
    }
    ASSERT_TRUE(app().tap(prompt->closeBtn()));
    EXPECT_EQ(app().findView<PXMUpdateView>(), nullptr);
  }
}

// A notice of the launch (a home that cannot be written, and why) comes as an alert once
// start-up has finished, over the screen --open opened if any, and goes with its one button.
TEST_F(PXMLaunchFlowTest, TheLaunchsNoticeComesOnceStartUpHasFinished) {
  PXMScreenRegistry::shared().registerScreen<PresentedOverTheTabs>(
      [](const PXMScreenArgs&) { return std::make_shared<PresentedOverTheTabs>(); },
      PXMScreenRegistry::Opening::Present);
  const std::string message =
      PXMAppDelegate::unwritableHomeMessage("/media/stick/vrvideo", "its file system is read-only");
  const auto topmost = [&] {
    kit::ViewController* top = root();
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
  };
  for (const bool opensAScreen : {false, true}) {
    SCOPED_TRACE(opensAScreen ? "with a screen opened" : "on the tabs");
    delegate_.reset();
    PXMAppDelegate::resetForTesting();
    if (opensAScreen) PXMAppDelegate::openOnceStarted({"PresentedOverTheTabs", {}});
    PXMAppDelegate::tellOnceStarted(PXMAppDelegate::kUnwritableHomeTitle, message);
    launch();
    ASSERT_NE(tabs(), nullptr);
    fakes_->services->networkHook(2);
    ASSERT_TRUE(fakes_->services->switchCompletion);
    EXPECT_EQ(root()->presentedViewController(), nullptr) << "before start-up has finished";
    auto switches = std::move(fakes_->services->switchCompletion);
    switches(std::make_shared<const nlohmann::json>(nlohmann::json::array()), std::nullopt);
    ASSERT_TRUE(fakes_->services->glassCompletion);
    auto glasses = std::move(fakes_->services->glassCompletion);
    glasses(false, std::string("网络错误"));
    app().pump();
    auto* alert = dynamic_cast<kit::AlertController*>(topmost());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), message);
    if (opensAScreen) { EXPECT_NE(dynamic_cast<PresentedOverTheTabs*>(alert->presentingViewController()), nullptr); }
    ASSERT_TRUE(app().tapText(PXMAppDelegate::kNoticeButton));
    app().advance(1);
    EXPECT_EQ(dynamic_cast<kit::AlertController*>(topmost()), nullptr);
  }
}

// Long release notes are cut inside a card that keeps to the screen: close and update stay on
// it, also on the smallest screen, and only what the screen can hold of the notes is laid out.
TEST_F(PXMLaunchFlowTest, UpdatePromptKeepsItsButtonsOnScreenWithLongNotes) {
  struct Case {
    const char* what;
    kit::Size screen;
    size_t noteBytes;
  } cases[] = {{"a 1 MB note", {375, 667}, 1 << 20},
               {"a 1 MB note, small screen", {320, 480}, 1 << 20},
               {"a 100-line note", {375, 667}, 100 * 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::Screen::main().configure(c.screen, 2);
    window_->setFrame(kit::Screen::main().bounds());
    kit::Bundle::main().setInfoOverride(
        kit::Value::Dictionary{{"CFBundleShortVersionString", "2.3.0"}});
    std::string notes;
    for (int line = 1; notes.size() < c.noteBytes; ++line)
      notes += std::to_string(line) + ". 修复部分机型离线缓存中断的问题\n";
    nlohmann::json reply = versionReply(240, "2.4.0");
    reply[0]["content"] = notes;
    fakes_->services->versionReply = reply;
    delegate_.reset();
    const uint64_t shapedBefore = kit::shapedCharacterCount();
    launch();
    auto* prompt = app().findView<PXMUpdateView>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->versionCntLabel()->text().size(), notes.size()) << "the notes as sent";
    kit::Window& window = *delegate_->window();
    window.layoutIfNeeded();
    const kit::Rect screen = window.bounds();
    for (kit::View* part :
         {static_cast<kit::View*>(prompt->closeBtn()), static_cast<kit::View*>(prompt->updateBtn()),
          static_cast<kit::View*>(prompt->backImgView())}) {
      const kit::Rect frame = part->convertRectTo(part->bounds(), &window);
      EXPECT_TRUE(screen.contains(frame))
          << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    }
    // The notes end above the update button, cut where the card ends.
    const kit::Rect notesFrame =
        prompt->versionCntLabel()->convertRectTo(prompt->versionCntLabel()->bounds(), &window);
    const kit::Rect update =
        prompt->updateBtn()->convertRectTo(prompt->updateBtn()->bounds(), &window);
    EXPECT_LE(notesFrame.maxY(), update.minY());
    kit::testing::writeScreenSnapshot(window, "update-prompt-long-notes");
    // A screen of text is some thousand characters; the whole note is 350,000.
    EXPECT_LT(kit::shapedCharacterCount() - shapedBefore, 20000u) << "what the card can show";
    ASSERT_TRUE(app().tap(prompt->closeBtn()));
    EXPECT_EQ(app().findView<PXMUpdateView>(), nullptr);
  }
}

// `--push FILE`: the payload given at launch (through the push client, as the command line
// hands it over) reaches the tab root that stays: after a first launch's rebuild by the
// switches, after the stored advertisement, or after the advertisement when the switches came
// while it showed. Its category 3 selects the third tab.
TEST_F(PXMLaunchFlowTest, APushGivenAtLaunchSelectsItsTab) {
  struct Case {
    const char* what;
    bool firstLaunch;
    bool storedAd;
    bool switchesDuringAd;
  };
  const Case cases[] = {
      {"first launch, no advertisement", true, false, false},
      {"later launch, stored advertisement", false, true, false},
      {"first launch, stored advertisement, switches while it shows", true, true, true},
  };
  const std::string payloadFile = home_ + "/push.json";
  ASSERT_TRUE(kit::FileManager::writeFileAtomically(
      payloadFile, R"({"aps": {"alert": "新视频", "category": 3}})"));
  const nlohmann::json switches = nlohmann::json::array({{{"version", 1}, {"zurodi", 1}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    delegate_.reset();
    PXMAppDelegate::resetForTesting();
    PXMLaunchManager::resetForTesting();
    kit::UserDefaults& defaults = kit::UserDefaults::standard();
    if (c.firstLaunch)
      defaults.removeObject(CoBaseUtils::kLastAppVersionKey);
    else
      defaults.setString(CoBaseUtils::kLastAppVersionKey, kit::Bundle::main().shortVersion());
    if (c.storedAd) storeAdvertisement(advertisement("1"));
    kit::PushService::setCurrent(std::make_shared<kit::LocalPushService>());
    kit::LocalPushService::queueLaunchPayloadFile(payloadFile);
    launch();
    app().pump();  // the push client hands the payload over once the launch has finished
    fakes_->services->networkHook(2);
    ASSERT_TRUE(fakes_->services->switchCompletion);
    auto answerSwitches = [&] {
      auto completion = std::move(fakes_->services->switchCompletion);
      fakes_->services->switchCompletion = nullptr;
      completion(std::make_shared<const nlohmann::json>(switches), std::nullopt);
      app().pump();
    };
    if (c.storedAd) {
      ASSERT_NE(page(), nullptr);
      if (c.switchesDuringAd) answerSwitches();
      app().advance(kAdShown);
    } else {
      answerSwitches();
    }
    ASSERT_NE(tabs(), nullptr);
    EXPECT_EQ(tabs()->selectedIndex(), 2);
    // Delivered once: the same root later keeps what the user chose.
    tabs()->setSelectedIndex(0);
    if (fakes_->services->switchCompletion) answerSwitches();
    app().advance(2);
    ASSERT_NE(tabs(), nullptr);
    EXPECT_EQ(tabs()->selectedIndex(), 0);
  }
}

}  // namespace
