#pragma once

// The fixture of the account screens: the feature screens registered, the sandbox with its
// data on loopback, and a navigation stack whose first screen is a plain base screen, as the
// tab roots and detail pages that open these screens have. Include from tests only.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMBaseViewController.h"
#include "app/feedback/LoadingClass.h"
#include "session/PXMUserAccountViewModel.h"
#include "kit/core/NotificationCenter.h"
#include "kit/testing/UIDriver.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/widgets/ProgressOverlay.h"
#include "kit/ui/TextField.h"
#include "tests/support/FeatureScreenTest.h"

namespace account_test {

inline constexpr const char* kDemoPhone = "13800138000";
inline constexpr const char* kDemoPassword = "123456";

class AccountScreenTest : public test_support::FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    if (HasFatalFailure()) return;
    startDataSandbox();
    if (HasFatalFailure()) return;
    // Counts the "logged-in user changed" notifications.
    observer_ = kit::NotificationCenter::defaultCenter().addObserver(
        nullptr, kPXMUserHeadImageResetNotifaction, nullptr,
        [this](const kit::Notification&) { ++userChanges_; });
  }
  void TearDown() override {
    kit::NotificationCenter::defaultCenter().removeObserver(observer_);
    FeatureScreenTest::TearDown();
  }

  // Makes `field` the first responder and types `text` into it one character at a time.
  void typeInto(kit::TextField* field, const std::string& text) {
    field->becomeFirstResponder();
    driver().pump();
    driver().type(text);
  }
  void clear(kit::TextField* field) {
    field->becomeFirstResponder();
    field->setText("");
    field->sendActionsForControlEvents(kit::ControlEvent::EditingChanged);
    driver().pump();
  }

  // Waits for `count` requests of `path` and for their answers to reach the main queue.
  bool waitForRequests(const std::string& path, size_t count = 1) {
    const bool arrived = driver().runUntil([&] { return requestsOf(path).size() >= count; }, 10);
    EXPECT_TRUE(kit::testing::httpBarrier());
    driver().pump();
    return arrived;
  }
  bool waitFor(const std::function<bool()>& done) { return driver().runUntil(done, 10); }

  // Taps the back button of the screen on top.
  bool tapBack(kit::ViewController& screen) {
    auto item = screen.navigationItem().leftBarButtonItem();
    if (!item || !item->customView()) return false;
    return driver().tap(item->customView().get());
  }

  static bool isOrange(const kit::Button& button) {
    return button.isEnabled() && button.backgroundColor() == kit::Color::rgb(255, 159, 56);
  }
  static bool isGrey(const kit::Button& button) {
    return !button.isEnabled() && button.backgroundColor() == kit::Color::rgb(208, 208, 208);
  }
  static bool isLoggedIn() { return PXMUserAccountViewModel::shareUserAccount().isUserLogin(); }

  int userChanges_ = 0;
  kit::NotificationCenter::Id observer_ = 0;
};

}  // namespace account_test
