#include "app/base/UIViewController+RQStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMScreenRegistry.h"
#include "shell/PXMMainViewController.h"
#include "kit/core/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using test_support::FeatureScreenTest;
namespace Stats = UIViewController_RQStatistics;

// Keeps the page views in call order.
class RecordingAnalytics : public kit::Analytics {
 public:
  std::vector<std::string> calls;
  void setLogEnabled(bool) override {}
  void start(const std::string&, const std::string&, int) override {}
  void beginLogPageView(const std::string& name) override { calls.push_back("begin " + name); }
  void endLogPageView(const std::string& name) override { calls.push_back("end " + name); }
};

struct NamedScreen : kit::ViewController {};

class PageViewStatisticsTest : public FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    Stats::load();
    Stats::load();  // installs once: every page below is logged once
    kit::Analytics::setCurrent(analytics_);
  }
  void TearDown() override {
    kit::Analytics::setCurrent(nullptr);
    kit::Device::current().setOrientation(kit::DeviceOrientation::Portrait);
    FeatureScreenTest::TearDown();
  }
  // Shows `controller` as the window's root, then replaces it, so that it appears and
  // disappears once; returns the page views of that.
  std::vector<std::string> showAndLeave(const std::shared_ptr<kit::ViewController>& controller) {
    window_->setRootViewController(controller);
    window_->setRootViewController(std::make_shared<kit::NavigationController>());  // logs nothing
    auto calls = analytics_->calls;
    analytics_->calls.clear();
    return calls;
  }

  std::shared_ptr<RecordingAnalytics> analytics_ = std::make_shared<RecordingAnalytics>();
};

TEST_F(PageViewStatisticsTest, PagesAreNamedByTitleThenAnalyticsNameThenClass) {
  struct Case {
    const char* what;
    std::optional<std::string> title;
    std::optional<std::string> mobclickName;
    std::string logged;
  } cases[] = {
      {"title", "我的收藏", "收藏列表", "我的收藏"},
      {"an empty title is still a title", "", "收藏列表", ""},
      {"analytics name without a title", std::nullopt, "视频详情", "视频详情"},
      {"neither: the class", std::nullopt, std::nullopt, "NamedScreen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto screen = std::make_shared<NamedScreen>();
    if (c.title) screen->setTitle(*c.title);
    Stats::setMobclick_name(*screen, c.mobclickName);
    EXPECT_EQ(Stats::mobclick_name(*screen), c.mobclickName);
    EXPECT_EQ(showAndLeave(screen),
              (std::vector<std::string>{"begin " + c.logged, "end " + c.logged}));
  }
}

// Navigation controllers log nothing of their own; the screen they show logs its page.
TEST_F(PageViewStatisticsTest, NavigationControllersAreSkipped) {
  auto child = std::make_shared<NamedScreen>();
  child->setTitle("设置");
  for (auto nav : {std::make_shared<kit::NavigationController>(child),
                   std::shared_ptr<kit::NavigationController>(
                       std::make_shared<PXMBaseNavigationController>(child))}) {
    EXPECT_EQ(showAndLeave(nav), (std::vector<std::string>{"begin 设置", "end 设置"}));
  }
}

// The tab root has no title: its pages carry its class name, before those of the first tab's
// screen; no tab's navigation container shows up.
TEST_F(PageViewStatisticsTest, TabRootLogsItsClassName) {
  auto root = PXMMainViewController::mainViewController();
  window_->setRootViewController(root);
  driver().pump();
  auto& calls = analytics_->calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "begin PXMMainViewController");
  for (auto& call : calls) EXPECT_EQ(call.find("Navigation"), std::string::npos) << call;
  auto* firstScreen = root->viewControllers()[0]->childViewControllers()[0].get();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "begin " + Stats::pageName(*firstScreen)),
            calls.end());
}

// A screen that stops listening to the keyboard in its viewWillDisappear (as the base screens
// do) still hears the keyboard go down when it is covered while editing.
struct EditingScreen : kit::ViewController {
  std::shared_ptr<kit::TextField> field =
      std::make_shared<kit::TextField>(kit::Rect{20, 120, 300, 40});
  int keyboardHides = 0;
  void viewDidLoad() override { view()->addSubview(field); }
  void viewWillAppear(bool) override {
    kit::NotificationCenter::defaultCenter().addObserver(
        this, kit::kKeyboardWillHideNotification, nullptr,
        [this](const kit::Notification&) { ++keyboardHides; });
  }
  void viewWillDisappear(bool) override {
    kit::NotificationCenter::defaultCenter().removeObserver(this);
  }
};

TEST_F(PageViewStatisticsTest, CoveredScreenLosesTheKeyboard) {
  auto editing = std::make_shared<EditingScreen>();
  auto nav = std::make_shared<PXMBaseNavigationController>(editing);
  window_->setRootViewController(nav);
  driver().pump();
  ASSERT_TRUE(driver().tap(editing->field.get()));
  ASSERT_TRUE(driver().type("北京"));
  ASSERT_EQ(driver().firstResponder(), editing->field.get());

  nav->pushViewController(std::make_shared<NamedScreen>(), true);
  driver().advance(1);
  EXPECT_FALSE(editing->field->isFirstResponder());
  EXPECT_EQ(editing->keyboardHides, 1);
  EXPECT_FALSE(kit::Keyboard::shared().isVisible());
  EXPECT_EQ(editing->field->text(), "北京");
}

// A portrait-only screen under a landscape player: when the player (found through the screen
// registry by its class name) goes, the screen is upright and laid out as such by the time
// its own viewDidAppear runs. Any other landscape screen leaves the interface as it is.
struct PortraitScreen : kit::ViewController {
  std::vector<kit::Size> sizesAtDidAppear;
  unsigned supportedInterfaceOrientations() const override {
    return kit::InterfaceOrientationMask::Portrait;
  }
  bool shouldAutorotate() const override { return false; }
  void viewDidAppear(bool) override { sizesAtDidAppear.push_back(view()->bounds().size); }
};

struct LandscapeScreen : kit::ViewController {
  unsigned supportedInterfaceOrientations() const override {
    return kit::InterfaceOrientationMask::Landscape;
  }
};
struct StandInPlayer : LandscapeScreen {};

TEST_F(PageViewStatisticsTest, PortraitScreenTurnsUprightAfterThePlayer) {
  const struct {
    const char* what;
    bool registerPlayer;
    kit::InterfaceOrientation after;
    kit::Size sizeAtDidAppear;
  } cases[] = {
      {"the player", true, kit::InterfaceOrientation::Portrait, {375, 667}},
      {"another screen", false, kit::InterfaceOrientation::LandscapeRight, {667, 375}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PXMScreenRegistry::shared().reset();
    if (c.registerPlayer)
      PXMScreenRegistry::shared().registerClass(
          PXMScreenNames::kVideoPlayer, [](const kit::ViewController& vc) {
            return dynamic_cast<const StandInPlayer*>(&vc) != nullptr;
          });
    auto screen = std::make_shared<PortraitScreen>();
    auto nav = std::make_shared<kit::NavigationController>(screen);
    window_->setRootViewController(nav);
    kit::Device::current().setOrientation(kit::DeviceOrientation::LandscapeLeft);
    ASSERT_EQ(kit::Screen::main().interfaceOrientation(), kit::InterfaceOrientation::Portrait);

    // The player turns the interface itself once it is on top.
    nav->pushViewController(std::make_shared<StandInPlayer>(), false);
    kit::ViewController::attemptRotationToDeviceOrientation();
    ASSERT_EQ(kit::Screen::main().interfaceOrientation(),
              kit::InterfaceOrientation::LandscapeRight);

    screen->sizesAtDidAppear.clear();
    nav->popViewControllerAnimated(false);
    driver().pump();
    EXPECT_EQ(kit::Screen::main().interfaceOrientation(), c.after);
    EXPECT_EQ(screen->sizesAtDidAppear, std::vector<kit::Size>{c.sizeAtDidAppear});

    kit::Device::current().setOrientation(kit::DeviceOrientation::Portrait);
    window_->setRootViewController(nullptr);
    kit::Window::rotateInterface(kit::InterfaceOrientation::Portrait);
  }
}

}  // namespace
