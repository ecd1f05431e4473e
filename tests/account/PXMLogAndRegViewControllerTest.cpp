// The login screen driven as a user drives it against the sandbox: the button's state table,
// a login from a presented and from a pushed screen (the 1.5-second last step, the dismiss
// callback once), leaving by the back button and by a downward swipe, leaving before the last
// step, failures, and the ways on to registration and password recovery.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/PXMFindPWDAndBindPhoneController.h"
#include "account/PXMLogAndRegViewController.h"
#include "account/PXMRegisterViewController.h"
#include "app/base/PXMScreenRegistry.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/KeyboardManager.h"
#include "tests/account/AccountScreenSupport.h"

namespace {

using namespace account_test;

class LoginScreenTest : public AccountScreenTest {
 protected:
  // The login screen presented over the first screen as the login gates present it, with a
  // dismiss callback that records what it is told.
  PXMLogAndRegViewController* presentLogin() {
    showStack();
    auto login = madeAs<PXMLogAndRegViewController>(
        PXMScreenNames::kLogAndReg, PXMScreenArgs{{{kScreenArgIsDismiss, true}}});
    EXPECT_NE(login, nullptr);
    if (!login) return nullptr;
    login->setHidesBottomBarWhenPushed(true);
    login->setDismissCallBackBlock([this](bool loggedIn) {
      reports_.push_back(loggedIn);
      presentedWhenReported_ = first_->presentedViewController() != nullptr;
    });
    first_->presentViewController(std::make_shared<PXMBaseNavigationController>(login), true);
    settleTransition();
    return login.get();
  }
  PXMLogAndRegViewController* pushLogin() {
    showStack();
    auto login = PXMLogAndRegViewController::logAndRegVC();
    push(login);
    return login.get();
  }
  void fillAndLogIn(PXMLogAndRegViewController* login, const std::string& phone,
                    const std::string& password) {
    typeInto(login->phoneOrNickNameFiled(), phone);
    typeInto(login->passWordFiled(), password);
    ASSERT_TRUE(driver().tap(login->logInButton()));
    ASSERT_TRUE(waitForRequests("member/login"));
  }

  std::vector<bool> reports_;
  bool presentedWhenReported_ = true;
};

// The button turns orange when the phone text passes the phone rule and the password has six
// characters or more; 8, 9, 10 and 11 digits with their allowed and refused prefixes.
TEST_F(LoginScreenTest, TheLoginButtonFollowsThePhoneRuleAndThePasswordLength) {
  PXMLogAndRegViewController* login = pushLogin();
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->navigationItem().title(), "登录");
  EXPECT_TRUE(isGrey(*login->logInButton()));

  // The demo number, then the password character by character: orange at the sixth.
  typeInto(login->phoneOrNickNameFiled(), kDemoPhone);
  login->passWordFiled()->becomeFirstResponder();
  for (char c : std::string(kDemoPassword)) {
    EXPECT_TRUE(isGrey(*login->logInButton())) << "before character " << c;
    driver().type(std::string(1, c));
  }
  EXPECT_TRUE(isOrange(*login->logInButton()));

  struct Case {
    const char* phone;
    bool passes;
  };
  const Case cases[] = {
      {"51234567", true},      {"61234567", true},     {"91234567", true},
      {"41234567", false},     {"12345678", false},    {"912345678", true},
      {"812345678", false},    {"0912345678", true},   {"0812345678", false},
      {"1381234567", false},   {"13812345678", true},  {"23812345678", false},
      {"138123456789", false}, {"1381234567a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phone);
    clear(login->phoneOrNickNameFiled());
    typeInto(login->phoneOrNickNameFiled(), c.phone);
    EXPECT_EQ(isOrange(*login->logInButton()), c.passes);
    EXPECT_EQ(isGrey(*login->logInButton()), !c.passes);
  }
  // Five password characters are not enough, whatever the number.
  clear(login->passWordFiled());
  typeInto(login->passWordFiled(), "12345");
  EXPECT_TRUE(isGrey(*login->logInButton()));
}

// Presented with a callback: "登录成功", the login carries type 1, and 1.5 s later the
// notification and the dismissal, after which the callback hears true once.
TEST_F(LoginScreenTest, APresentedLoginDismissesAndReportsYesOnceAfterTheDismissal) {
  PXMLogAndRegViewController* login = presentLogin();
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(kit::KeyboardManager::sharedManager().isEnabled());
  typeInto(login->phoneOrNickNameFiled(), kDemoPhone);
  typeInto(login->passWordFiled(), kDemoPassword);
  kit::testing::writeScreenSnapshot(*window_, "login_filled");
  ASSERT_TRUE(driver().tap(login->logInButton()));
  ASSERT_TRUE(waitForRequests("member/login"));
  ASSERT_TRUE(waitFor([&] { return toast() == "登录成功"; }));

  const auto sent = requestsOf("member/login");
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_TRUE(sent[0].params);
  EXPECT_EQ((*sent[0].params)["type"], 1) << "a number";
  EXPECT_EQ((*sent[0].params)["phone"], kDemoPhone);
  EXPECT_TRUE(isLoggedIn());
  EXPECT_TRUE(login->logInButton()->isEnabled());

  driver().advance(1.4);
  EXPECT_EQ(userChanges_, 0);
  EXPECT_NE(first_->presentedViewController(), nullptr);
  driver().advance(0.2);
  EXPECT_EQ(userChanges_, 1);
  EXPECT_TRUE(reports_.empty()) << "not before the dismissal has ended";
  settleTransition();
  EXPECT_EQ(first_->presentedViewController(), nullptr);
  EXPECT_EQ(reports_, std::vector<bool>{true});
  EXPECT_FALSE(presentedWhenReported_);
  driver().advance(3);
  EXPECT_EQ(reports_.size(), 1u);
  EXPECT_EQ(userChanges_, 1);
}

// The back button and a downward swipe both leave the presented screen and tell the callback
// false, once.
TEST_F(LoginScreenTest, BackAndADownwardSwipeReportNoOnce) {
  for (const bool swipe : {false, true}) {
    SCOPED_TRACE(swipe ? "swipe" : "back");
    reports_.clear();
    PXMLogAndRegViewController* login = presentLogin();
    ASSERT_NE(login, nullptr);
    if (swipe)
      driver().swipe({187, 300}, kit::SwipeDown, 200);
    else
      ASSERT_TRUE(tapBack(*login));
    settleTransition();
    EXPECT_EQ(first_->presentedViewController(), nullptr);
    EXPECT_EQ(reports_, std::vector<bool>{false});
    closeScreens();
  }
}

// Pushed: the login pops back to the first screen. A user who leaves within the 1.5 s is not
// followed: the notification still comes, nothing else is popped and, presented, the callback
// has heard false and hears nothing more.
TEST_F(LoginScreenTest, APushedLoginPopsItselfAndALeftScreenPopsNothingElse) {
  PXMLogAndRegViewController* login = pushLogin();
  fillAndLogIn(login, kDemoPhone, kDemoPassword);
  driver().advance(1.6);
  settleTransition();
  kit::NavigationController* nav = first_->navigationController();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(userChanges_, 1);

  // Leaving at once after the answer, then a page the user opened meanwhile stays.
  PXMUserAccountViewModel::shareUserAccount().setAccount(nullptr);
  auto again = PXMLogAndRegViewController::logAndRegVC();
  push(again);
  fillAndLogIn(again.get(), kDemoPhone, kDemoPassword);
  ASSERT_TRUE(tapBack(*again));
  settleTransition();
  auto other = std::make_shared<PXMBaseViewController>();
  push(other);
  driver().advance(1.6);
  settleTransition();
  EXPECT_EQ(userChanges_, 2);
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(nav->topViewController(), other.get());
  closeScreens();

  PXMUserAccountViewModel::shareUserAccount().setAccount(nullptr);
  PXMLogAndRegViewController* presented = presentLogin();
  fillAndLogIn(presented, kDemoPhone, kDemoPassword);
  ASSERT_TRUE(tapBack(*presented));
  settleTransition();
  driver().advance(1.6);
  settleTransition();
  EXPECT_EQ(reports_, std::vector<bool>{false});
  EXPECT_EQ(first_->presentedViewController(), nullptr);
}

// A refused login shows the server's text, a dropped connection "网络错误"; the button comes
// back and the fields keep their text. Empty fields and a refused number never reach the
// server.
TEST_F(LoginScreenTest, FailuresToastAndGiveTheButtonBack) {
  PXMLogAndRegViewController* login = pushLogin();
  fillAndLogIn(login, kDemoPhone, "654321");
  EXPECT_EQ(toast(), "手机号或密码错误");
  EXPECT_TRUE(login->logInButton()->isEnabled());
  EXPECT_EQ(login->passWordFiled()->text(), "654321");
  EXPECT_FALSE(isLoggedIn());

  sandbox()->script("member/login", {sandbox::Reply::drop()});
  ASSERT_TRUE(driver().tap(login->logInButton()));
  ASSERT_TRUE(waitForRequests("member/login", 2));
  EXPECT_EQ(toast(), "网络错误");
  EXPECT_TRUE(login->logInButton()->isEnabled());

  clear(login->passWordFiled());
  login->loginButtonClick(login->logInButton());
  EXPECT_EQ(toast(), "用户名密码不能为空");
  EXPECT_TRUE(login->logInButton()->isEnabled());
  typeInto(login->passWordFiled(), kDemoPassword);
  clear(login->phoneOrNickNameFiled());
  typeInto(login->phoneOrNickNameFiled(), "23800138000");
  login->loginButtonClick(login->logInButton());
  EXPECT_EQ(toast(), "电话号码不合法");
  EXPECT_EQ(requestsOf("member/login").size(), 2u);
  driver().advance(1.6);
  EXPECT_EQ(userChanges_, 0);
}

// The fields' icons and lines light up while edited, the eye shows the password and hides it
// again, "注册" and "忘记密码" push their screens, and the focused field sits above the keyboard.
TEST_F(LoginScreenTest, FieldsEyeAndTheWaysOn) {
  PXMLogAndRegViewController* login = pushLogin();
  kit::TextField* password = login->passWordFiled();
  EXPECT_TRUE(login->phoneOrNickNameFiled()->isFirstResponder()) << "focused on appearing";
  EXPECT_EQ(login->line1()->frame().height(), 0.5);
  EXPECT_EQ(login->line1()->backgroundColor(), kit::Color::rgb(127, 127, 127));
  auto* phoneIcon = dynamic_cast<kit::Button*>(login->phoneOrNickNameFiled()->leftView().get());
  ASSERT_NE(phoneIcon, nullptr);
  EXPECT_TRUE(phoneIcon->isSelected());
  password->becomeFirstResponder();
  driver().pump();
  EXPECT_FALSE(phoneIcon->isSelected()) << "the empty phone field goes back to grey";
  EXPECT_EQ(login->line1()->backgroundColor(), kit::Color::rgb(232, 232, 232));
  EXPECT_EQ(login->line2()->backgroundColor(), kit::Color::rgb(127, 127, 127));
  const kit::Rect field = *driver().visibleRect(password);
  EXPECT_LE(field.maxY(), kit::Keyboard::shared().frame().y());

  EXPECT_TRUE(password->isSecureTextEntry());
  ASSERT_TRUE(driver().tap(login->showPawBtn()));
  EXPECT_FALSE(password->isSecureTextEntry());
  EXPECT_TRUE(login->showPawBtn()->isSelected());
  ASSERT_TRUE(driver().tap(login->showPawBtn()));
  EXPECT_TRUE(password->isSecureTextEntry());
  kit::testing::writeScreenSnapshot(*window_, "login_empty");

  kit::NavigationController* nav = first_->navigationController();
  ASSERT_TRUE(driver().tap(login->registerBtn()));
  settleTransition();
  auto* registration = topAs<PXMRegisterViewController>(*nav);
  ASSERT_NE(registration, nullptr);
  EXPECT_TRUE(registration->hidesBottomBarWhenPushed());
  nav->popViewControllerAnimated(false);
  settleTransition();
  ASSERT_TRUE(driver().tapText("忘记密码"));
  settleTransition();
  EXPECT_NE(topAs<PXMFindPWDAndBindPhoneController>(*nav), nullptr);
}

}  // namespace
