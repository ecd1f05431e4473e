// The password-recovery screen against the sandbox: reached from the login screen, the SMS
// code of type "2", a recovery that logs the user in and returns to the first screen, and a
// refusal that reads "验证码错误" whatever the server said.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "account/PXMFindPWDAndBindPhoneController.h"
#include "account/PXMLogAndRegViewController.h"
#include "kit/testing/Snapshot.h"
#include "tests/account/AccountScreenSupport.h"

namespace {

using namespace account_test;

// Both tests work on a stack of three screens, which gives the pops a measure: one entry left
// means the login screen went too, and the recovery screen still on top means nothing was popped.
class RecoveryScreenTest : public AccountScreenTest {
 protected:
  // [first screen, login, recovery], through the login screen's "忘记密码".
  PXMFindPWDAndBindPhoneController* openRecovery() {
    showStack();
    push(PXMLogAndRegViewController::logAndRegVC());
    if (!driver().tapText("忘记密码")) return nullptr;
    settleTransition();
    // Null when the tap led to another screen, so callers assert the result before using it.
    return topAs<PXMFindPWDAndBindPhoneController>(*first_->navigationController());
  }
  // Types without clearing, so a second call on the same screen needs its fields emptied first.
  void fill(PXMFindPWDAndBindPhoneController* screen, const std::string& code) {
    typeInto(screen->phoneNumTF(), kDemoPhone);
    typeInto(screen->vertifyCodeTF(), code);
    typeInto(screen->passwordFirst(), "newpass1");
  }
};

TEST_F(RecoveryScreenTest, ACodeOfTypeTwoThenARecoveryLogsInAndPopsToTheFirstScreen) {
  PXMFindPWDAndBindPhoneController* screen = openRecovery();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->navigationItem().title(), "找回密码");
  EXPECT_EQ(screen->tipLabel()->text(), "找回密码");
  EXPECT_TRUE(isGrey(*screen->commitBtn()));
  // Typed field by field instead of through fill, because the SMS request has to come between the
  // phone number and the code.
  typeInto(screen->phoneNumTF(), kDemoPhone);
  ASSERT_TRUE(driver().tap(screen->getVertifyCodeBtn()));
  ASSERT_TRUE(waitForRequests("member/sendsms"));
  const auto sms = requestsOf("member/sendsms");
  ASSERT_TRUE(sms[0].params);
  EXPECT_EQ((*sms[0].params)["type"], "2");
  EXPECT_EQ(toast(), "获取验证码成功");
  EXPECT_EQ(screen->timerLabel()->text(), "60秒后重新获取");
  EXPECT_FALSE(screen->getVertifyCodeBtn()->isEnabled());

  typeInto(screen->vertifyCodeTF(), "135790");
  typeInto(screen->passwordFirst(), "newpass1");
  EXPECT_TRUE(isOrange(*screen->commitBtn()));
  kit::testing::writeScreenSnapshot(*window_, "recovery_filled");
  ASSERT_TRUE(driver().tap(screen->commitBtn()));
  ASSERT_TRUE(waitForRequests("member/forgot-pwd"));
  // The recovery is followed by a login request of its own; both must have arrived before the
  // session and the stack are checked.
  ASSERT_TRUE(waitForRequests("member/login"));
  settleTransition();
  const auto sent = requestsOf("member/forgot-pwd");
  ASSERT_TRUE(sent[0].params);
  // Comparing the whole object makes an extra key, such as a type, fail as surely as a wrong
  // value.
  EXPECT_EQ(*sent[0].params,
            (nlohmann::json{
                {"phone", kDemoPhone}, {"password", "newpass1"}, {"sms_check_code", "135790"}}))
      << "sent unchanged, nothing added";
  EXPECT_TRUE(isLoggedIn());
  EXPECT_EQ(first_->navigationController()->viewControllers().size(), 1u);
  // A login made on the login screen raises this counter to 1; here it has to stay at 0.
  EXPECT_EQ(userChanges_, 0) << "a recovery posts nothing";
}

TEST_F(RecoveryScreenTest, ARefusalReadsWrongCodeAndGivesTheButtonBack) {
  PXMFindPWDAndBindPhoneController* screen = openRecovery();
  ASSERT_NE(screen, nullptr);
  // Both rounds use the same screen, so the second also shows that it can submit again after a
  // refusal.
  for (const bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "dropped connection" : "refused code");
    // Without this, the first round's request would satisfy the second round's wait.
    sandbox()->clearRequests();
    if (dropped) sandbox()->script("member/forgot-pwd", {sandbox::Reply::drop()});
    clear(screen->vertifyCodeTF());
    clear(screen->passwordFirst());
    clear(screen->phoneNumTF());
    // The dropped round sends the code that the recovery above succeeds with, leaving the
    // connection as the only cause of failure.
    fill(screen, dropped ? "135790" : "0000");
    // "0000" passes the submit check (not empty), though the button stays grey for it.
    screen->commitBtnClick(screen->commitBtn());
    ASSERT_TRUE(waitForRequests("member/forgot-pwd"));
    EXPECT_EQ(toast(), "验证码错误");
    EXPECT_TRUE(screen->commitBtn()->isEnabled());
    EXPECT_FALSE(isLoggedIn());
  }
  EXPECT_EQ(first_->navigationController()->topViewController(), screen);
}

}  // namespace
