// The about page (its version line and the hidden fifteen-tap, three-finger gesture that
// rebuilds the tab root) and the agreement page (the bundle's HTML shown as a string).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "account/PXMAboutUsViewController.h"
#include "account/PXMAgreementViewController.h"
#include "app/base/PXMScreenRegistry.h"
#include "shell/PXMMainViewController.h"
#include "util/PXMSwitchTool.h"
#include "kit/core/Bundle.h"
#include "kit/core/RunLoop.h"
#include "kit/core/UserDefaults.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/TabBarController.h"
#include "kit/web/WebView.h"
#include "tests/account/AccountScreenSupport.h"

namespace {

using namespace account_test;

class AboutPageTest : public AccountScreenTest {
 protected:
  // The tab root as the app shows it, with the about page pushed on the selected tab.
  PXMAboutUsViewController* openAbout() {
    auto tabs = PXMMainViewController::mainViewController();
    window_->setRootViewController(tabs);
    PXMScreenRegistry::shared().setRootChanger([this] {
      ++rebuilds_;
      window_->setRootViewController(PXMMainViewController::mainViewController());
    });
    tabs->setSelectedIndex(4);
    driver().pump();
    auto* nav = dynamic_cast<kit::NavigationController*>(tabs->selectedViewController());
    auto about = madeAs<PXMAboutUsViewController>("PXMAboutUsViewController");
    EXPECT_NE(about, nullptr);
    if (!nav || !about) return nullptr;
    about->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(about, false);
    settleTransition();
    return about.get();
  }
  void taps(int count, int fingers) {
    for (int i = 0; i < count; ++i) {
      driver().tap({187, 400}, fingers);
      driver().advance(0.1);
    }
  }
  int rebuilds_ = 0;
};

TEST_F(AboutPageTest, TheVersionLineAndTheTextsShow) {
  PXMAboutUsViewController* about = openAbout();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->navigationItem().title(), "关于我们");
  EXPECT_EQ(about->versionLabel()->text(), "Version " + kit::Bundle::main().shortVersion());
  kit::Bundle::main().setInfoOverride(
      kit::Value::Dictionary{{"CFBundleShortVersionString", kit::Value("2.1.3")}});
  auto other = PXMAboutUsViewController::aboutUsViewController();
  other->view();
  EXPECT_EQ(other->versionLabel()->text(), "Version 2.1.3");
  kit::Bundle::main().setInfoOverride(std::nullopt);
  EXPECT_TRUE(driver().containsText("客服邮箱"));
  EXPECT_FALSE(about->CopyRightLabel()->text().empty());
  kit::testing::writeScreenSnapshot(*window_, "about");
}

// Fourteen three-finger taps do nothing, the fifteenth marks the normal user and rebuilds the
// tab root: the first tab of a new tab bar, the old stacks gone. Fifteen taps with one or two
// fingers do nothing.
TEST_F(AboutPageTest, FifteenThreeFingerTapsRebuildTheTabRoot) {
  for (const int fingers : {1, 2}) {
    SCOPED_TRACE(fingers);
    ASSERT_NE(openAbout(), nullptr);
    taps(15, fingers);
    driver().advance(1);
    EXPECT_EQ(rebuilds_, 0);
  }
  kit::ViewController* oldRoot = window_->rootViewController().get();
  ASSERT_NE(openAbout(), nullptr);
  oldRoot = window_->rootViewController().get();
  taps(14, 3);
  driver().advance(1);
  EXPECT_EQ(rebuilds_, 0);
  taps(15, 3);
  EXPECT_EQ(rebuilds_, 1);
  driver().pump();
  auto* tabs = dynamic_cast<kit::TabBarController*>(window_->rootViewController().get());
  ASSERT_NE(tabs, nullptr);
  EXPECT_NE(tabs, oldRoot);
  EXPECT_EQ(tabs->selectedIndex(), 0);
  for (const auto& tab : tabs->viewControllers()) {
    auto* nav = dynamic_cast<kit::NavigationController*>(tab.get());
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
  }
  EXPECT_TRUE(kit::UserDefaults::suite(PXMSwitchTool::kSuiteName)
                  .boolForKey(PXMSwitchTool::kNormalUserKey));
}

TEST_F(AboutPageTest, TheAgreementPageShowsTheBundlesHTML) {
  const std::string html = PXMAgreementViewController::agreementHTML();
  EXPECT_NE(html.find("用户服务协议"), std::string::npos);
  showStack();
  auto agreement = std::make_shared<PXMAgreementViewController>();
  push(agreement);
  EXPECT_EQ(agreement->navigationItem().title(), "用户服务协议");
  kit::WebView* web = agreement->webView();
  EXPECT_EQ(web->frame(), agreement->view()->bounds()) << "pinned to every edge";
  // The first page of the process: on a busy machine the engine's processes may take as long to
  // start as the engine allows them (a minute) before the load even begins.
  ASSERT_TRUE(driver().runUntil([&] { return !web->isLoading() && web->frameCount() > 0; }, 60));
  EXPECT_EQ(web->url(), "about:blank") << "no base address";
  EXPECT_EQ(web->title(), "用户服务协议");
  // The page is drawn: its white body fills the view, its dark heading shows below the bar. The
  // engine's next frame waits for the display link, which runs on the test's clock.
  uint64_t seen = 0;
  ASSERT_TRUE(driver().runUntil(
      [&] {
        clock_->advance(kit::testing::UIDriver::kFrame);
        if (web->frameCount() == seen) return false;
        seen = web->frameCount();
        auto shot = kit::testing::renderSnapshot(*web);
        const kit::Color body = kit::testing::pixelAt(*shot, {360, 600});
        const kit::Rect ink = kit::testing::inkBounds(
            *shot, [](const kit::Color& c) { return c.r + c.g + c.b < 1.5; });
        return body.r + body.g + body.b > 2.9 && !ink.isEmpty();
      },
      30));
  kit::testing::writeScreenSnapshot(*window_, "agreement");
}

}  // namespace
