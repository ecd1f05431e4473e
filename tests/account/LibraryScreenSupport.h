#pragma once

// The fixture of the watch-history, favourites and search pages: the account screens' fixture
// (sandbox with its data, a navigation stack under a plain first screen) with the manual
// clock's wall time at the real time (the sandbox dates its history entries from it), a demo
// user to log in without the login screen, and the pictures of the visible tiles awaited.
// Include from tests only.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "session/PXMUserAccount.h"
#include "session/PXMUserAccountViewModel.h"
#include "kit/render/Image.h"
#include "kit/ui/ImageView.h"
#include "tests/account/AccountScreenSupport.h"

namespace account_test {

class LibraryScreenTest : public AccountScreenTest {
 protected:
  void SetUp() override {
    AccountScreenTest::SetUp();
    if (HasFatalFailure()) return;
    setWallClockToRealTime();
  }

  // The demo user as the login makes him current.
  static void logInDemoUser() {
    logInAs({{"user_id", "10086"},
             {"user_name", kDemoPhone},
             {"phone", kDemoPhone},
             {"nick_name", "小明爱VR"},
             {"password_encrypt", "e10adc3949ba59abbe56e057f20f883e"},
             {"token", "demo-token"}});
  }

  // Waits until every image view that `pictures` names shows something other than `placeholder`.
  bool waitForPictures(const std::function<std::vector<kit::ImageView*>()>& pictures,
                       const std::string& placeholder) {
    auto holder = kit::Image::named(placeholder);
    const bool done = driver().runUntil(
        [&] {
          auto views = pictures();
          if (views.empty()) return false;
          for (auto* view : views)
            if (!view->image() || view->image() == holder) return false;
          return true;
        },
        10);
    driver().advance(0.5);
    return done;
  }

  // The request keys of the `index`th request of `path`.
  nlohmann::json keysOf(const std::string& path, size_t index) {
    auto sent = paramsOf(path);
    return index < sent.size() ? sent[index] : nlohmann::json();
  }
};

}  // namespace account_test
