// The account operations of the facade: what each login, registration, password finding,
// profile change and logout does to the current account and its two archives.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FacadeTestSupport.h"
#include "api/facade/RQOnceListModel.h"
#include "api/transport/PXMSecurityTools.h"
#include "api/transport/RQPathTool.h"
#include "session/PXMRegisterUserModel.h"
#include "session/PXMUserArchive.h"
#include "kit/core/FileManager.h"

namespace facade_test {
namespace {

class AccountOperationsTest : public FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    notes_ = std::make_shared<int>(0);
    auto notes = notes_;
    kit::NotificationCenter::defaultCenter().addObserver(
        nullptr, kPXMUserHeadImageResetNotifaction, nullptr,
        [notes](const kit::Notification&) { ++*notes; });
  }

  static void writeRegistration(const std::optional<std::string>& phone,
                                const std::optional<std::string>& token) {
    PXMRegisterUserModel model;
    model.setPhone(phone);
    model.setPassword_encrypt(token);
    ASSERT_TRUE(PXMRegisterUserModel::archiveToRegisterFile(model));
  }
  static bool accountArchived() { return std::filesystem::exists(PXMUserArchive::accountPath()); }
  // Points the API client at `baseURL` (the sandbox, or an address where nothing listens).
  static void pointApiAt(const std::string& baseURL) {
    kit::Settings::shared().set("api.baseURL", baseURL);
    PXMNetworkTools::resetForTesting();
  }
  // A loopback port where nothing listens: a request there is refused at once.
  static constexpr const char* kClosedAddress = "http://127.0.0.1:9/";

  std::shared_ptr<int> notes_;
};

TEST_F(AccountOperationsTest, ManualLoginMakesTheUserCurrentSavesItAndRetiresTheRegistration) {
  writeRegistration("13911112222", "old-token");
  server_->setReply("member/login", Reply::envelope(1, accountReply()));
  auto out = std::make_shared<Outcome>();
  PXMDBToNetManager::userManualLogin({{"phone", kPhone}, {"password", "123456"}}, successInto(out));
  ASSERT_TRUE(waitFor(out));

  EXPECT_EQ(out->success, true);
  EXPECT_EQ(out->message, "登录成功");
  ASSERT_TRUE(loginState().account());
  EXPECT_EQ(loginState().account()->user_id(), kUserId);
  EXPECT_TRUE(loginState().isUserLogin());
  auto archived = PXMUserAccount::loadArchived();
  ASSERT_TRUE(archived);
  EXPECT_EQ(*archived, *loginState().account());
  auto registration = PXMRegisterUserModel::unarchiveRegisterFile();
  ASSERT_TRUE(registration) << "the file holds an empty record, it is not removed";
  EXPECT_EQ(*registration, PXMRegisterUserModel());
  auto mirror = requestsOf("member/all-collections");
  ASSERT_EQ(mirror.size(), 1u);
  EXPECT_EQ(*mirror[0].params, (json{{"user_id", kUserId}, {"system", "2"}, {"token", kToken}}));
  EXPECT_EQ(*notes_, 0) << "the login screen posts the change, not the facade";

  // A refused login changes nothing.
  server_->setReply("member/login", Reply::envelope(6));
  auto refused = std::make_shared<Outcome>();
  PXMDBToNetManager::userManualLogin({{"phone", kPhone}, {"password", "x"}}, successInto(refused));
  ASSERT_TRUE(waitFor(refused));
  EXPECT_EQ(refused->success, false);
  EXPECT_EQ(refused->message, "手机号或密码错误");
  EXPECT_EQ(loginState().account()->user_id(), kUserId);
}

TEST_F(AccountOperationsTest, AutomaticLoginPicksItsCredentialsInOrder) {
  auto withoutPhone = demoAccount();
  withoutPhone->setPhone(std::nullopt);
  auto withoutName = demoAccount();
  withoutName->setUser_name(std::nullopt);
  struct Case {
    const char* name;
    std::shared_ptr<PXMUserAccount> held;      // in memory
    std::shared_ptr<PXMUserAccount> archived;  // in .account.plist
    bool registration;                         // .register.plist with phone and token
    std::optional<json> sent;                  // nullopt: nothing is sent
  } cases[] = {
      {"held account: its login name", demoAccount(), nullptr, true,
       json{{"phone", kUserName}, {"password", kPasswordToken}, {"type", 2}}},
      {"archived account is loaded first", nullptr, demoAccount(), true,
       json{{"phone", kUserName}, {"password", kPasswordToken}, {"type", 2}}},
      {"account without phone: the registration", withoutPhone, nullptr, true,
       json{{"phone", "13911112222"}, {"password", "reg-token"}, {"type", 2}}},
      {"no account: the registration", nullptr, nullptr, true,
       json{{"phone", "13911112222"}, {"password", "reg-token"}, {"type", 2}}},
      {"account without login name: its phone", withoutName, nullptr, false,
       json{{"phone", kPhone}, {"password", kPasswordToken}, {"type", 2}}},
      {"nothing stored", nullptr, nullptr, false, std::nullopt},
  };
  server_->setReply("member/login", Reply::envelope(1, accountReply()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->clearRequests();
    PXMDBToNetManager::resetForTesting();
    std::filesystem::remove_all(PXMUserArchive::folderPath());
    loginState().setAccount(c.held);
    if (c.archived) c.archived->save();
    if (c.registration) writeRegistration("13911112222", "reg-token");

    std::optional<bool> result;
    PXMDBToNetManager::autoLogin([&result](bool ok) { result = ok; });
    if (!c.sent) {
      EXPECT_EQ(result, false) << "answered at once";
      settle();
      EXPECT_TRUE(requestsOf("member/login").empty());
      continue;
    }
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return result.has_value(); }, 20));
    settle();
    EXPECT_EQ(result, true);
    auto sent = requestsOf("member/login");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(*sent[0].params, *c.sent);
    EXPECT_EQ(loginState().account()->token(), kToken);
    EXPECT_TRUE(accountArchived());
  }
}

TEST_F(AccountOperationsTest, AFailedAutomaticLoginForgetsTheAccountButKeepsItsArchive) {
  logIn();
  loginState().account()->save();
  server_->setReply("member/login", Reply::envelope(6));
  std::optional<bool> result;
  PXMDBToNetManager::autoLogin([&result](bool ok) { result = ok; });
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return result.has_value(); }, 20));
  EXPECT_EQ(result, false);
  EXPECT_FALSE(loginState().account());
  EXPECT_TRUE(accountArchived());
}

// The automatic login of a launch, with the login stored from an earlier run: only the server's
// refusal drops the account from memory; a login that got no answer the server gave keeps it.
TEST_F(AccountOperationsTest, OnlyTheServersRefusalForgetsTheAccountOfAnAutomaticLogin) {
  struct Case {
    const char* name;
    bool serverDown;  // the API's address refuses connections
    Reply login;      // otherwise the server's answer to "member/login"
    bool kept;
  } cases[] = {
      {"connection refused", true, Reply::envelope(1), true},
      {"connection dropped", false, Reply::drop(), true},
      {"gateway error", false, Reply::http(502, "Bad Gateway"), true},
      {"unreadable reply", false, Reply::raw("<html>maintenance</html>"), true},
      {"unreadable status", false,
       Reply::raw(PXMSecurityTools::encryptWithText(R"({"status":1E400,"content":[]})")), true},
      {"status as a fraction", false,
       Reply::raw(PXMSecurityTools::encryptWithText(R"({"status":0.5,"content":[]})")), true},
      {"wrong password", false, Reply::envelope(6), false},
      {"login expired", false, Reply::envelope(4), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PXMDBToNetManager::resetForTesting();
    demoAccount()->save();
    logOut();  // as at launch: the archive only
    *notes_ = 0;
    server_->setReply("member/login", c.login);
    if (c.serverDown) pointApiAt(kClosedAddress);

    std::optional<bool> result;
    PXMDBToNetManager::autoLogin([&result](bool ok) { result = ok; });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return result.has_value(); }, 20));
    settle();
    pointApiAt(server_->baseURL());

    EXPECT_EQ(result, false);
    auto held = loginState().account();
    EXPECT_EQ(held != nullptr, c.kept);
    if (c.kept && held) {
      EXPECT_EQ(held->user_id(), kUserId);
      EXPECT_EQ(held->token(), kToken);
      EXPECT_TRUE(loginState().isUserLogin());
    }
    EXPECT_TRUE(accountArchived()) << "the archive stays either way";
    EXPECT_EQ(*notes_, 0);
  }
}

// After a launch without the server the account is still the user's: once the server is back,
// the requests that need the login are sent as the user, and an expired login is renewed by the
// re-login retry.
TEST_F(AccountOperationsTest, AfterALaunchWithoutTheServerTheNextRequestRenewsTheLogin) {
  demoAccount()->save();
  logOut();
  pointApiAt(kClosedAddress);
  std::optional<bool> launched;
  PXMDBToNetManager::autoLogin([&launched](bool ok) { launched = ok; });
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return launched.has_value(); }, 20));
  settle();
  EXPECT_EQ(launched, false);
  pointApiAt(server_->baseURL());

  // The server is back, and the token has expired in the meantime.
  server_->script("video/history-list", {Reply::envelope(4)});
  server_->setReply("video/history-list",
                    Reply::envelope(1, json::array({{{"video_id", "12"}}})));
  server_->setReply("member/login", Reply::envelope(1, accountReply()));
  auto history = std::make_shared<Outcome>();
  PXMDBToNetManager::getMovieHistoryParams({{"page", 1}}, resultInto(history));
  ASSERT_TRUE(waitFor(history));
  EXPECT_EQ(history->calls, 1);
  EXPECT_FALSE(history->error);
  ASSERT_TRUE(history->content);
  EXPECT_EQ((*history->content)[0]["video_id"], "12");
  auto sent = requestsOf("video/history-list");
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& request : sent) {
    EXPECT_EQ(request.params->value("user_id", ""), kUserId);
    EXPECT_EQ(request.params->value("token", ""), kToken);
  }
  auto logins = requestsOf("member/login");
  ASSERT_EQ(logins.size(), 1u) << "one renewal, with the stored login";
  EXPECT_EQ(*logins[0].params,
            (json{{"phone", kUserName}, {"password", kPasswordToken}, {"type", 2}}));
  ASSERT_TRUE(loginState().account());
  EXPECT_EQ(PXMDBToNetManager::reloginRetryCount(), 0);

  // A list behind the login guard is asked for too, rather than refused as logged out.
  server_->setReply("member/followed_topics", Reply::envelope(1));
  auto follows = std::make_shared<Outcome>();
  PXMDBToNetManager::getUserFollowList({{"page", 1}}, resultInto(follows));
  ASSERT_TRUE(waitFor(follows));
  EXPECT_FALSE(follows->error);
  auto asked = requestsOf("member/followed_topics");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].params->value("user_id", ""), kUserId);
}

TEST_F(AccountOperationsTest, RegistrationArchivesTheResultAndLogsInAutomatically) {
  struct Case {
    const char* name;
    json reply;
    Reply login;
    bool completes;
    std::pair<bool, std::optional<std::string>> autoLogin;
  } cases[] = {
      {"complete reply, login accepted",
       json::array({{{"phone", kPhone},
                     {"password_encrypt", kPasswordToken},
                     {"user_id", kUserId},
                     {"status", 1}}}),
       Reply::envelope(1, accountReply()),
       true,
       {true, std::nullopt}},
      {"complete reply, login refused",
       json::array({{{"phone", kPhone}, {"password_encrypt", kPasswordToken}}}),
       Reply::envelope(6),
       true,
       {false, "自动登录失败"}},
      {"reply without the password token",
       json::array({{{"phone", kPhone}, {"user_id", kUserId}}}),
       Reply::envelope(1, accountReply()),
       false,
       {false, "服务器返回数据错误"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->clearRequests();
    logOut();
    server_->setReply("member/register", Reply::envelope(1, c.reply));
    server_->setReply("member/login", c.login);
    std::vector<std::string> order;
    auto done = std::make_shared<Outcome>();
    auto login = std::make_shared<Outcome>();
    PXMDBToNetManager::userRegister(
        {{"phone", kPhone}, {"password", "123456"}, {"sms_check_code", "4821"}},
        [&order, done](bool ok, std::optional<std::string> message) {
          order.push_back("completion");
          successInto(done)(ok, message);
        },
        [&order, login](bool ok, std::optional<std::string> message) {
          order.push_back("autoLogin");
          successInto(login)(ok, message);
        });
    ASSERT_TRUE(waitFor(login));

    EXPECT_EQ(login->success, c.autoLogin.first);
    EXPECT_EQ(login->message, c.autoLogin.second);
    auto registration = PXMRegisterUserModel::unarchiveRegisterFile();
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->phone(), kPhone);
    EXPECT_FALSE(registration->status()) << "the status is not archived";
    if (c.completes) {
      EXPECT_EQ(done->calls, 1);
      EXPECT_EQ(done->success, true);
      EXPECT_EQ(order, (std::vector<std::string>{"completion", "autoLogin"}));
      auto sent = requestsOf("member/login");
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(*sent[0].params,
                (json{{"phone", kPhone}, {"password", kPasswordToken}, {"type", 2}}));
    } else {
      EXPECT_EQ(done->calls, 0);
      EXPECT_TRUE(requestsOf("member/login").empty());
    }
  }
}

TEST_F(AccountOperationsTest, PasswordFindingMakesTheUserCurrent) {
  server_->setReply("member/login", Reply::envelope(1, accountReply()));
  server_->setReply("member/forgot-pwd", Reply::envelope(1, accountReply()));
  auto done = std::make_shared<Outcome>();
  auto login = std::make_shared<Outcome>();
  const json params = {{"phone", kPhone}, {"password", "654321"}, {"sms_check_code", "9034"}};
  PXMDBToNetManager::forgetPassword(params, successInto(done), successInto(login));
  ASSERT_TRUE(waitFor(login));
  EXPECT_EQ(done->success, true);
  EXPECT_EQ(done->message, "找回密码成功");
  EXPECT_EQ(login->success, true);
  EXPECT_TRUE(accountArchived());
  EXPECT_EQ(*requestsOf("member/forgot-pwd")[0].params, params) << "sent unchanged";

  // A reply without the phone: only the login block hears of it; the account is current but
  // not saved.
  std::filesystem::remove_all(PXMUserArchive::folderPath());
  logOut();
  server_->setReply(
      "member/forgot-pwd",
      Reply::envelope(1, json::array({{{"user_id", "7"}, {"password_encrypt", "p"}}})));
  auto done2 = std::make_shared<Outcome>();
  auto login2 = std::make_shared<Outcome>();
  PXMDBToNetManager::forgetPassword(params, successInto(done2), successInto(login2));
  ASSERT_TRUE(waitFor(login2));
  EXPECT_EQ(done2->calls, 0);
  EXPECT_EQ(login2->success, false);
  EXPECT_EQ(login2->message, "服务器返回数据错误");
  ASSERT_TRUE(loginState().account());
  EXPECT_EQ(loginState().account()->user_id(), "7");
  EXPECT_FALSE(accountArchived());
}

TEST_F(AccountOperationsTest, LogoutClearsTheUserOnlyWhenTheServerAccepts) {
  logIn();
  loginState().account()->save();
  writeRegistration("13911112222", "reg-token");
  for (const char* name :
       {kRQCollectionVideoListName, kRQUserFollowListName, kRQDeviceEvaluateListName})
    RQCache::archiveValue(kit::Value("x"), std::string(kUserId), name);

  // Refused: nothing changes and nobody is told.
  server_->setReply("member/logout", Reply::envelope(2));
  PXMDBToNetManager::logout();
  ASSERT_TRUE(waitForRequests("member/logout", 1));
  EXPECT_TRUE(loginState().isUserLogin());
  EXPECT_TRUE(accountArchived());
  EXPECT_EQ(*notes_, 0);

  // Accepted.
  server_->setReply("member/logout", Reply::envelope(1));
  PXMDBToNetManager::logout();
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return *notes_ > 0; }, 20));
  settle();
  EXPECT_EQ(*requestsOf("member/logout")[1].params,
            (json{{"user_id", kUserId}, {"token", kToken}}));
  EXPECT_FALSE(loginState().account());
  EXPECT_FALSE(accountArchived());
  EXPECT_EQ(*notes_, 1);
  EXPECT_FALSE(RQCache::unarchiveValueWithName(kRQCollectionVideoListName, std::string(kUserId)));
  EXPECT_FALSE(RQCache::unarchiveValueWithName(kRQUserFollowListName, std::string(kUserId)));
  EXPECT_TRUE(RQCache::unarchiveValueWithName(kRQDeviceEvaluateListName, std::string(kUserId)))
      << "the device votes stay";

  // The registration file was emptied too: the next automatic login has nothing to log in with.
  std::optional<bool> result;
  PXMDBToNetManager::autoLogin([&result](bool ok) { result = ok; });
  EXPECT_EQ(result, false);
  settle();
  EXPECT_TRUE(requestsOf("member/login").empty());
}

// The logout's completion: (true, nullopt) once the server accepted it and the user is gone with
// the user's avatar copy; (false, the status text) or (false, nullopt)
// for a failed transfer, with the
// user and the copy still there.
TEST_F(AccountOperationsTest, LogoutReportsItsOutcomeAndTakesTheAvatarCopyOnlyOnSuccess) {
  struct Case {
    const char* name;
    Reply reply;
    bool success;
    std::optional<std::string> message;
  } cases[] = {
      {"refused", Reply::envelope(23), false, std::string("用户信息错误")},
      {"dropped", Reply::drop(), false, std::string("网络错误")},
      {"accepted", Reply::envelope(1), true, std::nullopt},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    logIn();
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(RQPathTool::headImagePath(), "jpeg"));
    server_->setReply("member/logout", c.reply);
    auto out = std::make_shared<Outcome>();
    PXMDBToNetManager::logout(successInto(out));
    ASSERT_TRUE(waitFor(out));
    EXPECT_EQ(out->success, c.success);
    EXPECT_EQ(out->message, c.message);
    EXPECT_EQ(loginState().isUserLogin(), !c.success);
    EXPECT_EQ(kit::FileManager::fileExists(RQPathTool::headImagePath()), !c.success);
  }
}

// The avatar copy belongs to the user who made it: a login of the same user keeps it, one of
// another user (against the held account, or the archived one when none is held) deletes it.
TEST_F(AccountOperationsTest, ALoginOfAnotherUserTakesTheAvatarCopy) {
  struct Case {
    const char* name;
    bool holdSameUser;
    std::optional<std::string> archivedUser;
    bool kept;
  } cases[] = {
      {"the same user held", true, std::nullopt, true},
      {"another user archived", false, std::string("20002"), false},
      {"the same user archived", false, std::string(kUserId), true},
      {"nobody before", false, std::nullopt, false},
  };
  server_->setReply("member/login", Reply::envelope(1, accountReply()));
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    loginState().setAccount(nullptr);
    PXMUserAccount::clearAccount();
    if (c.archivedUser) {
      PXMUserAccount archived;
      archived.setUser_id(c.archivedUser);
      archived.save();
    }
    if (c.holdSameUser) logIn();
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(RQPathTool::headImagePath(), "jpeg"));
    auto out = std::make_shared<Outcome>();
    PXMDBToNetManager::userManualLogin({{"phone", kPhone}, {"password", "123456"}},
                                       successInto(out));
    ASSERT_TRUE(waitFor(out));
    EXPECT_EQ(out->success, true);
    EXPECT_EQ(kit::FileManager::fileExists(RQPathTool::headImagePath()), c.kept);
  }
}

TEST_F(AccountOperationsTest, AnExpiredLogoutIsRenewedAndSentAgain) {
  logIn();
  loginState().account()->save();
  server_->script("member/logout", {Reply::envelope(4)});
  server_->setReply("member/logout", Reply::envelope(1));
  server_->setReply("member/login", Reply::envelope(1, accountReply()));
  PXMDBToNetManager::logout();
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return *notes_ > 0; }, 20));
  settle();
  EXPECT_EQ(requestsOf("member/logout").size(), 2u);
  EXPECT_EQ(requestsOf("member/login").size(), 1u);
  EXPECT_FALSE(loginState().account());
  EXPECT_EQ(*notes_, 1);
  EXPECT_EQ(PXMDBToNetManager::reloginRetryCount(), 0);
}

TEST_F(AccountOperationsTest, VerificationCodeFailuresCarryTheStatusText) {
  struct Case {
    const char* name;
    Reply reply;
    std::optional<std::string> message;
  } cases[] = {
      {"status 13", Reply::envelope(13), "短信验证码不正确"},
      {"empty body (-1)", Reply::raw(""), std::nullopt},
      {"dropped connection", Reply::drop(), "网络错误"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->setReply("member/sendsms", c.reply);
    auto out = std::make_shared<Outcome>();
    PXMDBToNetManager::requestGetVerificationCode({{"type", "2"}, {"phone", kPhone}},
                                                  successInto(out));
    ASSERT_TRUE(waitFor(out));
    EXPECT_EQ(out->success, false);
    EXPECT_EQ(out->message, c.message);
  }
}

TEST_F(AccountOperationsTest, ProfileWritesUpdateTheSavedAccount) {
  logIn();
  const std::string image = root_ / "head.jpg";
  std::ofstream(image) << "jpeg";

  // The avatar: the returned address is kept; a refused upload keeps the old one.
  server_->setReply("member/update-profile", Reply::envelope(34));
  auto refused = std::make_shared<Outcome>();
  PXMDBToNetManager::uploadHeadImageUrl("file://" + image, successInto(refused));
  ASSERT_TRUE(waitFor(refused));
  EXPECT_EQ(refused->success, false);
  EXPECT_EQ(refused->message, "用户头像尺寸过大或过小");
  EXPECT_FALSE(loginState().account()->avatar());

  server_->setReply(
      "member/update-profile",
      Reply::envelope(1, json::array({{{"avatar", "http://127.0.0.1/static/head-2.png"}}})));
  auto stored = std::make_shared<Outcome>();
  PXMDBToNetManager::uploadHeadImageUrl("file://" + image, successInto(stored));
  ASSERT_TRUE(waitFor(stored));
  EXPECT_EQ(stored->success, true);
  EXPECT_EQ(loginState().account()->avatar(), "http://127.0.0.1/static/head-2.png");
  EXPECT_EQ(PXMUserAccount::loadArchived()->avatar(), "http://127.0.0.1/static/head-2.png");

  // The password: the new tokens replace the old ones.
  server_->setReply(
      "member/update-pwd",
      Reply::envelope(1, json::array({{{"password_encrypt", "new-pe"}, {"token", "new-token"}}})));
  auto changed = std::make_shared<Outcome>();
  PXMDBToNetManager::modifyPassword({{"password", "654321"}}, successInto(changed));
  ASSERT_TRUE(waitFor(changed));
  EXPECT_EQ(loginState().account()->password_encrypt(), "new-pe");
  EXPECT_EQ(PXMUserAccount::loadArchived()->token(), "new-token");

  // Nickname and phone changes leave the account to their screens.
  server_->setReply("member/update-profile", Reply::envelope(1));
  auto nick = std::make_shared<Outcome>();
  PXMDBToNetManager::setupNickName({{"string", "新昵称"}}, successInto(nick));
  ASSERT_TRUE(waitFor(nick));
  EXPECT_EQ(nick->success, true);
  EXPECT_EQ(loginState().account()->nick_name(), "小明爱VR");
}

}  // namespace
}  // namespace facade_test
