// The registration screen driven as a user drives it against the sandbox: the input filters,
// the code button and its countdown on the manual clock, the agreement page opened during the
// countdown, the submit check, a registration that logs the user in, and a reply that cannot.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "account/PXMAgreementViewController.h"
#include "account/PXMLogAndRegStoryboard.h"
#include "account/PXMLogAndRegViewController.h"
#include "account/PXMRegisterViewController.h"
#include "kit/core/Text.h"
#include "kit/core/UserDefaults.h"
#include "kit/testing/Snapshot.h"
#include "tests/account/AccountScreenSupport.h"

namespace {

using namespace account_test;

constexpr const char* kNewPhone = "13600136000";

class RegisterScreenTest : public AccountScreenTest {
 protected:
  // [first screen, login, registration], as the login screen's "注册" leaves it.
  PXMRegisterViewController* openRegistration() {
    showStack();
    push(PXMLogAndRegViewController::logAndRegVC());
    auto* login = topAs<PXMLogAndRegViewController>(*first_->navigationController());
    EXPECT_NE(login, nullptr);
    if (!login || !driver().tap(login->registerBtn())) return nullptr;
    settleTransition();
    return topAs<PXMRegisterViewController>(*first_->navigationController());
  }
  std::string codeButtonText(PXMRegisterViewController* screen) {
    kit::Button* button = screen->getCodeButton();
    if (screen->timeLabel()->superview() == button) return screen->timeLabel()->text();
    return button->titleForState(kit::ControlState::Normal).value_or("");
  }
  void requestCode(PXMRegisterViewController* screen) {
    typeInto(screen->phoneNumber(), kNewPhone);
    ASSERT_TRUE(driver().tap(screen->getCodeButton()));
    ASSERT_TRUE(waitForRequests("member/sendsms"));
  }
};

// Each field's filter by its tag: a 12th phone digit and a 7th code digit are refused
// silently; a 17th password character, or one that is not an ASCII letter or digit, is
// refused with "请输入6-16位字母/数字".
TEST_F(RegisterScreenTest, TheFiltersFollowTheFieldTags) {
  PXMRegisterViewController* screen = openRegistration();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->navigationItem().title(), "注册");
  EXPECT_EQ(screen->phoneNumber()->tag(), 10);
  EXPECT_EQ(screen->verificationCode()->tag(), 20);
  EXPECT_EQ(screen->passWordFirst()->tag(), 100);
  struct Case {
    const char* name;
    kit::TextField* field;
    std::string typed;
    std::string kept;
    bool toast;
  };
  const Case cases[] = {
      {"12th phone digit", screen->phoneNumber(), "136001360001", "13600136000", false},
      {"7th code digit", screen->verificationCode(), "1234567", "123456", false},
      {"17th password character", screen->passWordFirst(), "abcdefgh12345678X", "abcdefgh12345678",
       true},
      {"Chinese password character", screen->passWordFirst(), "abc密", "abc", true},
      {"symbol in the password", screen->passWordFirst(), "abc_1", "abc1", true},
      {"letters and digits", screen->passWordFirst(), "Abc123xyz", "Abc123xyz", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear(c.field);
    driver().advance(1.5);  // the last case's toast has had its second
    typeInto(c.field, c.typed);
    EXPECT_EQ(c.field->text(), c.kept);
    EXPECT_EQ(toast() == "请输入6-16位字母/数字", c.toast);
  }
}

// The code button comes at 11 digits only (an 8-digit number passes the phone rule, not the
// button); a request sends type "1", and the countdown runs from "60秒后重新获取" to
// "重新获取" on the manual clock, during which the phone field does not enable the button.
TEST_F(RegisterScreenTest, TheCodeButtonAndItsCountdown) {
  PXMRegisterViewController* screen = openRegistration();
  ASSERT_NE(screen, nullptr);
  kit::Button* code = screen->getCodeButton();
  EXPECT_FALSE(code->isEnabled());
  typeInto(screen->phoneNumber(), "51234567");
  EXPECT_FALSE(code->isEnabled()) << "the phone rule passes, but not 11 digits";
  clear(screen->phoneNumber());
  typeInto(screen->phoneNumber(), "1360013600");
  EXPECT_FALSE(code->isEnabled());
  driver().type("0");
  EXPECT_TRUE(code->isEnabled());
  EXPECT_EQ(code->titleColorForState(kit::ControlState::Normal), kit::Color::rgb(55, 183, 247));

  ASSERT_TRUE(driver().tap(code));
  ASSERT_TRUE(waitForRequests("member/sendsms"));
  const auto sent = requestsOf("member/sendsms");
  ASSERT_TRUE(sent[0].params);
  EXPECT_EQ((*sent[0].params)["type"], "1");
  EXPECT_EQ((*sent[0].params)["phone"], kNewPhone);
  EXPECT_TRUE(screen->isGetCode());
  EXPECT_FALSE(code->isEnabled());
  EXPECT_EQ(codeButtonText(screen), "60秒后重新获取");
  EXPECT_EQ(toastOn(*screen->view()), "获取验证码成功");
  kit::testing::writeScreenSnapshot(*window_, "register_countdown");

  driver().advance(30);
  EXPECT_EQ(codeButtonText(screen), "30秒后重新获取");
  clear(screen->phoneNumber());
  typeInto(screen->phoneNumber(), kNewPhone);
  EXPECT_FALSE(code->isEnabled()) << "editing the number during the countdown";
  driver().advance(25);
  EXPECT_EQ(codeButtonText(screen), "05秒后重新获取");
  driver().advance(5.2);
  EXPECT_EQ(codeButtonText(screen), "重新获取");
  EXPECT_TRUE(code->isEnabled());
  EXPECT_FALSE(screen->isGetCode());
  EXPECT_EQ(screen->timeLabel()->superview(), nullptr);

  // A refused request shows the server's text in the screen and gives the button back.
  clear(screen->phoneNumber());
  typeInto(screen->phoneNumber(), kDemoPhone);
  ASSERT_TRUE(driver().tap(code));
  ASSERT_TRUE(waitForRequests("member/sendsms", 2));
  EXPECT_EQ(toastOn(*screen->view()), "手机号已存在");
  EXPECT_TRUE(code->isEnabled());
  EXPECT_FALSE(screen->isGetCode());
}

// The agreement opened during the countdown (unticking, then ticking the box pushes it) and
// back again: the countdown goes on with the seconds still to run, also for the time spent on
// the agreement page; when they ran out there, the button offers "重新获取".
TEST_F(RegisterScreenTest, TheCountdownGoesOnAfterTheAgreementPage) {
  struct Case {
    double onAgreement;
    std::string after;
    bool enabled;
  };
  for (const Case& c : {Case{15.5, "35秒后重新获取", false}, Case{70, "重新获取", true}}) {
    SCOPED_TRACE(c.onAgreement);
    sandbox()->clearRequests();
    PXMRegisterViewController* screen = openRegistration();
    ASSERT_NE(screen, nullptr);
    requestCode(screen);
    driver().advance(10);
    EXPECT_TRUE(screen->agreeSeverButton()->isSelected()) << "a new screen starts ticked";
    ASSERT_TRUE(driver().tap(screen->agreeSeverButton()));  // unticks
    EXPECT_FALSE(screen->agreeSeverButton()->isSelected());
    EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("kAgreeSeverButtonStatusKey"));
    ASSERT_TRUE(driver().tap(screen->agreeSeverButton()));  // opens the agreement, ticks
    settleTransition();
    kit::NavigationController* nav = first_->navigationController();
    auto* agreement = topAs<PXMAgreementViewController>(*nav);
    ASSERT_NE(agreement, nullptr);
    EXPECT_EQ(agreement->navigationItem().title(), "用户服务协议");
    driver().advance(c.onAgreement - kit::NavigationController::kTransitionDuration - 0.3);
    nav->popViewControllerAnimated(true);
    settleTransition();
    EXPECT_TRUE(screen->agreeSeverButton()->isSelected());
    EXPECT_EQ(codeButtonText(screen), c.after);
    EXPECT_EQ(screen->getCodeButton()->isEnabled(), c.enabled);
    EXPECT_EQ(screen->isGetCode(), !c.enabled);
    closeScreens();
  }
}

// The submit check: a missing agreement is toasted, a short number shakes its field and sends
// nothing; the box is not part of the button's colour.
TEST_F(RegisterScreenTest, TheSubmitCheckAsksForTheAgreementAndElevenDigits) {
  PXMRegisterViewController* screen = openRegistration();
  ASSERT_NE(screen, nullptr);
  typeInto(screen->phoneNumber(), kNewPhone);
  typeInto(screen->verificationCode(), "123456");
  typeInto(screen->passWordFirst(), "abc123");
  EXPECT_TRUE(isOrange(*screen->registerButton()));
  ASSERT_TRUE(driver().tap(screen->agreeSeverButton()));  // unticks
  EXPECT_EQ(toast(), "请同意注册协议");
  screen->registerButtonClick(screen->registerButton());
  EXPECT_EQ(toast(), "请同意注册协议");

  screen->didSelectedCheckBox(screen->agreeSeverButton(), true);
  clear(screen->phoneNumber());
  typeInto(screen->phoneNumber(), "51234567");
  EXPECT_TRUE(isOrange(*screen->registerButton())) << "the phone rule passes";
  const double x = screen->phoneNumber()->frame().x();
  ASSERT_TRUE(driver().tap(screen->registerButton()));
  driver().advance(0.05);
  EXPECT_NE(screen->phoneNumber()->frame().x(), x) << "the phone field shakes";
  driver().advance(1);
  EXPECT_EQ(screen->phoneNumber()->frame().x(), x);
  EXPECT_TRUE(requestsOf("member/register").empty());
}

// A registration: the automatic login logs the user in, the notification comes and the stack
// goes back to its first screen. A reply without `password_encrypt` gives the button back and
// shows nothing.
TEST_F(RegisterScreenTest, ARegistrationLogsInAndPopsToTheFirstScreen) {
  PXMRegisterViewController* screen = openRegistration();
  ASSERT_NE(screen, nullptr);
  typeInto(screen->phoneNumber(), "13500135000");
  typeInto(screen->verificationCode(), "246810");
  typeInto(screen->passWordFirst(), "abc123");
  ASSERT_TRUE(driver().tap(screen->registerButton()));
  ASSERT_TRUE(waitForRequests("member/register"));
  EXPECT_TRUE(screen->registerButton()->isEnabled());
  EXPECT_EQ(toast(), "");
  EXPECT_TRUE(requestsOf("member/login").empty());
  EXPECT_FALSE(isLoggedIn());
  EXPECT_EQ(userChanges_, 0);

  clear(screen->phoneNumber());
  typeInto(screen->phoneNumber(), kNewPhone);
  ASSERT_TRUE(driver().tap(screen->registerButton()));
  ASSERT_TRUE(waitForRequests("member/register", 2));
  ASSERT_TRUE(waitForRequests("member/login"));
  ASSERT_TRUE(waitFor([&] { return userChanges_ == 1; }));
  settleTransition();
  EXPECT_TRUE(isLoggedIn());
  const auto sent = requestsOf("member/register");
  ASSERT_TRUE(sent[1].params);
  EXPECT_EQ((*sent[1].params)["password"], "abc123");
  EXPECT_EQ((*sent[1].params)["sms_check_code"], "246810");
  EXPECT_EQ(first_->navigationController()->viewControllers().size(), 1u);
}

}  // namespace
