#pragma once

// ScreenTest for the test executables that link the feature libraries: the feature screens are
// registered too, as main registers them. Include from tests only.

#include <nlohmann/json.hpp>

#include "shell/FeatureScreens.h"
#include "session/PXMUserAccount.h"
#include "session/PXMUserAccountViewModel.h"
#include "tests/support/ScreenTest.h"

namespace test_support {

class FeatureScreenTest : public ScreenTest {
 protected:
  void registerScreens(PXMScreenRegistry& registry) override {
    ScreenTest::registerScreens(registry);
    registerFeatureScreens(registry);
  }

  // Makes the user that `fields` describe (the keys of a login answer) the logged-in one.
  static void logInAs(const nlohmann::json& fields) {
    PXMUserAccountViewModel::shareUserAccount().setAccount(
        PXMUserAccount::userAccountModelWithDict(fields));
  }
  // The demo user 10086 of the sandbox logged in.
  static void logIn() {
    logInAs({{"user_id", "10086"},
             {"password_encrypt", "e10adc3949ba59abbe56e057f20f883e"},
             {"token", "7f3a9c1e5b2d4f6a8c0e2b4d6f8a1c3e"},
             {"phone", "13800138000"}});
  }
};

}  // namespace test_support
