#pragma once

// The API facade against an in-process sandbox: a temporary home, the test payload key, a
// logged-in (or logged-out) user, scripted answers, and recorders for the completion forms.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ApiTestSupport.h"
#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/RQCache.h"
#include "session/PXMUserAccountViewModel.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Settings.h"
#include "kit/net/Reachability.h"
#include "kit/testing/Barriers.h"
#include "tests/support/ApiStackTestSupport.h"
#include "tools/api-sandbox/ApiSandbox.h"

namespace facade_test {

using nlohmann::json;
using sandbox::Reply;

inline constexpr const char* kUserId = "10086";
inline constexpr const char* kToken = "tok-7f3a9c";
inline constexpr const char* kUserName = "vr_xiaoming";
inline constexpr const char* kPhone = "13800138000";
inline constexpr const char* kPasswordToken = "e10adc3949ba59abbe56e057f20f883e";

// What one completion received, whatever its form.
struct Outcome {
  int calls = 0;
  PXMContent content;
  std::optional<kit::Error> error;
  std::optional<std::string> message;
  std::optional<bool> success;
};
using Out = std::shared_ptr<Outcome>;

inline PXMResultCompletion resultInto(Out out) {
  return [out](PXMContent content, std::optional<kit::Error> error) {
    out->calls++;
    out->content = content;
    out->error = error;
  };
}
inline PXMMessageCompletion messageInto(Out out) {
  return [out](PXMContent content, std::optional<std::string> message) {
    out->calls++;
    out->content = content;
    out->message = message;
  };
}
inline PXMSuccessCompletion successInto(Out out) {
  return [out](bool success, std::optional<std::string> message) {
    out->calls++;
    out->success = success;
    out->message = message;
  };
}

// The account of the demo user, as the login reply describes it.
inline std::shared_ptr<PXMUserAccount> demoAccount() {
  return PXMUserAccount::userAccountModelWithDict(json{{"user_id", kUserId},
                                                       {"user_name", kUserName},
                                                       {"phone", kPhone},
                                                       {"nick_name", "小明爱VR"},
                                                       {"password_encrypt", kPasswordToken},
                                                       {"token", kToken},
                                                       {"status", 1},
                                                       {"role", 0}});
}

class FacadeTest : public api_test::SandboxTest {
 protected:
  // Data files for the sandbox; empty: scripted answers only (unknown paths answer status 2).
  virtual std::string dataDir() { return root_ / "data"; }

  void SetUp() override {
    api_test::SandboxTest::SetUp();
    sandbox::Options options;
    options.dataDir = dataDir();
    options.staticDir = staticDir();
    stack_.start(options, keychain_);
    if (HasFatalFailure()) return;
    server_ = stack_.server();
    kit::NotificationCenter::defaultCenter().reset();
  }
  void TearDown() override {
    settle();
    stack_.stop();
    RQCache::shareCache().removeAllObjects();
    test_support::ApiStack::reset();
    kit::NotificationCenter::defaultCenter().reset();
    kit::net::Reachability::setOverride(std::nullopt);
    api_test::SandboxTest::TearDown();
  }

  virtual std::string staticDir() { return root_ / "static"; }

  PXMUserAccountViewModel& loginState() { return PXMUserAccountViewModel::shareUserAccount(); }
  void logIn() { loginState().setAccount(demoAccount()); }
  void logOut() { loginState().setAccount(nullptr); }

  // Runs the main loop until `out` has been called, then settles, so that a second call (or a
  // follow-up request) would be seen.
  bool waitFor(const Out& out, int calls = 1) {
    bool ok = kit::RunLoop::main().runUntil([&] { return out->calls >= calls; }, 20);
    settle();
    return ok;
  }
  // Runs the main loop until every request sent has been answered and what its reply posted
  // to the main queue has run.
  void settle() { EXPECT_TRUE(kit::testing::httpBarrier()) << "a request is still on its way"; }
  // Runs the main loop until the sandbox has seen `count` requests of `path`.
  bool waitForRequests(const std::string& path, size_t count) {
    bool ok = kit::RunLoop::main().runUntil([&] { return requestsOf(path).size() >= count; }, 20);
    settle();
    return ok;
  }

  std::vector<sandbox::RecordedRequest> requestsOf(const std::string& path) const {
    std::vector<sandbox::RecordedRequest> out;
    for (auto& r : server_->requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (auto& r : server_->requests()) out.push_back(r.path);
    return out;
  }

  // The account's own record of the reply, as the login reply gives it.
  static json accountReply() {
    return json::array({{{"user_id", kUserId},
                         {"user_name", kUserName},
                         {"phone", kPhone},
                         {"nick_name", "小明爱VR"},
                         {"avatar", "http://127.0.0.1/static/avatar.png"},
                         {"password_encrypt", kPasswordToken},
                         {"token", kToken},
                         {"status", 1},
                         {"role", 0}}});
  }

  test_support::ApiStack stack_;
  sandbox::ApiSandbox* server_ = nullptr;  // the stack's sandbox
};

}  // namespace facade_test
