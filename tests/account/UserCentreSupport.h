#pragma once

// The fixture of the user centre and the pages it opens: the app's tab root with the "我的" tab
// selected (as the app shows it), logins through the facade against the sandbox, and the
// user's avatar copy. Include from tests only.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "account/PXMUserCenterViewController.h"
#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/RQPathTool.h"
#include "shell/PXMMainViewController.h"
#include "kit/core/FileManager.h"
#include "kit/render/Image.h"
#include "kit/testing/Barriers.h"
#include "kit/ui/TabBarController.h"
#include "tests/account/AccountScreenSupport.h"

namespace account_test {

// The second sandbox user: the server refuses this user's avatar uploads and logouts.
inline constexpr const char* kOtherPhone = "13900139000";
inline constexpr const char* kOtherPassword = "654321";

class UserCentreTest : public AccountScreenTest {
 protected:
  static constexpr int kUserCentreTab = 4;

  // The tab root with the user centre's tab selected; its navigation stack.
  kit::NavigationController* showUserCentre() {
    auto tabs = PXMMainViewController::mainViewController();
    show(tabs);
    tabs->setSelectedIndex(kUserCentreTab);
    driver().pump();
    nav_ = screenAs<kit::NavigationController>(tabs->selectedViewController(), "the selected tab");
    EXPECT_NE(nav_, nullptr);
    if (!nav_) return nullptr;
    centre_ = screenAs<PXMUserCenterViewController>(nav_->viewControllers().front().get(),
                                                    "the tab's first screen");
    EXPECT_NE(centre_, nullptr);
    settleTransition();
    // The other tabs' pages load their lists as the tab root makes them; the end of such a load
    // hides the shared loading overlay. They end first.
    EXPECT_TRUE(kit::testing::httpBarrier());
    driver().pump();
    return nav_;
  }

  // Logs in through the facade, as the login screen does, and waits for the answer.
  bool logIn(const std::string& phone = kDemoPhone, const std::string& password = kDemoPassword) {
    bool done = false, ok = false;
    PXMDBToNetManager::userManualLogin({{"phone", phone}, {"password", password}},
                                       [&](bool success, std::optional<std::string>) {
                                         ok = success;
                                         done = true;
                                       });
    EXPECT_TRUE(waitFor([&] { return done; }));
    driver().pump();
    return ok && isLoggedIn();
  }

  // Writes a picture as the user's avatar copy "head.jpg"; its bytes.
  static std::vector<uint8_t> writeHeadImage(const kit::Color& colour) {
    auto bytes = kit::Image::filled({40, 40}, colour, 1)->jpegData(0.9);
    EXPECT_TRUE(kit::FileManager::writeFileAtomically(RQPathTool::headImagePath(), bytes));
    return bytes;
  }
  static std::optional<std::vector<uint8_t>> headImageBytes() {
    return kit::FileManager::readFile(RQPathTool::headImagePath());
  }

  // presented() and top() look at the user centre's tab.
  kit::NavigationController* shownStack() const override { return nav_; }
  static std::string classOf(const kit::ViewController* controller) {
    return controller ? NSObject_PXMExtend::className(typeid(*controller)) : std::string();
  }

  kit::NavigationController* nav_ = nullptr;
  PXMUserCenterViewController* centre_ = nullptr;
};

}  // namespace account_test
