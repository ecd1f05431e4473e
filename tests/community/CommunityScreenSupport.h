#pragma once

// The fixture of the comment screens and the share panel: the feature screens registered, the
// sandbox with its data on loopback, a navigation stack whose first screen is a plain base
// screen (the detail page that opens the comments), the manual clock's wall time at the real
// time (the sandbox dates its sample comments from it), and a social client double. Include
// from tests only.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMBaseViewController.h"
#include "session/PXMUserAccount.h"
#include "session/PXMUserAccountViewModel.h"
#include "kit/core/Dispatch.h"
#include "kit/services/SocialShare.h"
#include "kit/services/URLOpener.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/UIDriver.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/widgets/ProgressOverlay.h"
#include "tests/support/FeatureScreenTest.h"

namespace community_test {

// A sharing client whose apps are installed (unless told otherwise) and that answers each post
// with `responseCode`, recording what it was given.
class RecordingSocialShare : public kit::UnavailableSocialShare {
 public:
  bool weChat = true;
  bool qq = true;
  bool sina = true;
  int responseCode = kit::kSocialResponseSuccess;
  std::vector<kit::SocialPost> posts;
  std::vector<std::pair<std::string, kit::SocialTargetData>> targetData;
  int hideToastCalls = 0;

  bool isWeChatInstalled() const override { return weChat; }
  bool isQQInstalled() const override { return qq; }
  bool isTargetAvailable(const std::string& target) const override {
    if (target == kit::kSocialTargetSina) return sina;
    return kit::SocialShare::isTargetAvailable(target);
  }
  void setHideCompletionToast(bool, int) override { ++hideToastCalls; }
  void setTargetData(const std::string& target, const kit::SocialTargetData& data) override {
    targetData.emplace_back(target, data);
  }
  void post(const kit::SocialPost& post, kit::ViewController*,
            std::function<void(const kit::SocialShareResponse&)> completion) override {
    posts.push_back(post);
    const int code = responseCode;
    kit::dispatchMain([completion, code] { completion({code, std::nullopt}); });
  }
};

// Records the addresses handed to the system.
class RecordingOpener : public kit::URLOpener {
 public:
  std::vector<std::string> opened;
  bool canOpenURL(const std::string& url) const override { return kit::isWebURL(url); }
  bool openURL(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
};

class CommunityScreenTest : public test_support::FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    if (HasFatalFailure()) return;
    setWallClockToRealTime();
    startDataSandbox();
    if (HasFatalFailure()) return;
    opener_ = std::make_shared<RecordingOpener>();
    kit::URLOpener::setCurrent(opener_);
  }
  void TearDown() override {
    kit::URLOpener::setCurrent(nullptr);
    kit::SocialShare::setCurrent(nullptr);
    FeatureScreenTest::TearDown();
  }

  // Waits for `count` requests of `path` and for their answers to reach the main queue.
  bool waitForRequests(const std::string& path, size_t count = 1) {
    const bool arrived = driver().runUntil([&] { return requestsOf(path).size() >= count; }, 10);
    EXPECT_TRUE(kit::testing::httpBarrier());
    driver().pump();
    return arrived;
  }

  // A user of the sandbox with an avatar address on the sandbox.
  void logInWithAvatar() {
    logInAs({{"user_id", "20002"},
             {"user_name", "13800138000"},
             {"phone", "13800138000"},
             {"nick_name", "小明爱VR"},
             {"avatar", sandbox()->baseURL() + "static/posters/avatar.png"},
             {"password_encrypt", "e10adc3949ba59abbe56e057f20f883e"},
             {"token", "token-20002"},
             {"status", 1},
             {"role", 0}});
  }
  void logOut() { PXMUserAccountViewModel::shareUserAccount().setAccount(nullptr); }

  std::shared_ptr<RecordingOpener> opener_;
};

}  // namespace community_test
