#pragma once

#include <functional>
#include <memory>

#include "app/base/PXMBaseViewController.h"

class PXMScreenRegistry;

namespace kit {
class Button;
class LayoutConstraint;
class TextField;
class View;
}  // namespace kit

// The login screen "登录", the first screen PXMLogAndRegStoryboard makes: a phone number and a
// password log the user in through the API facade. Features that need a login open it when no
// user is logged in: pushed (it pops itself after a login) or presented in a navigation
// container of its own with `isDismiss` set and usually a dismiss callback (it dismisses
// itself and reports true, or false when the user leaves without logging in). The "注册" bar
// button pushes the registration screen; the "忘记密码" button under the form pushes the
// password-recovery screen.
//
// A login's last step runs 1.5 s after the answer: it posts "PXMUserHeadImageResetNotifaction"
// and leaves, but only while the screen is still on its stack or presented; a user who left in
// the meantime is not followed. The dismiss callback runs at most once per screen. The
// password is sent in clear inside the encrypted envelope and never logged or stored. Main
// thread only.
class PXMLogAndRegViewController : public PXMBaseViewController {
 public:
  static constexpr const char* kTitle = "登录";
  static constexpr const char* kRegisterTitle = "注册";
  static constexpr const char* kLoginTitle = "登录";
  static constexpr const char* kForgetTitle = "忘记密码";
  static constexpr const char* kPhonePlaceholder = "请输入手机号";
  static constexpr const char* kPasswordPlaceholder = "请输入密码";
  static constexpr const char* kEmptyFieldsText = "用户名密码不能为空";
  static constexpr const char* kLoggedInText = "登录成功";
  static constexpr const char* kNetworkErrorText = "网络错误";
  static constexpr double kLeaveDelay = 1.5;
  static constexpr double kShowPasswordSize = 42;
  static constexpr size_t kMinPasswordLength = 6;

  using DismissBlock = std::function<void(bool loggedIn)>;

  // A new login screen, made by PXMLogAndRegStoryboard.
  static std::shared_ptr<PXMLogAndRegViewController> logAndRegVC();
  // Registers the factory under PXMScreenNames::kLogAndReg (the argument kScreenArgIsDismiss
  // sets `isDismiss`, the arguments' `done` is the dismiss callback), the registration, recovery, about and agreement screens by their class
  // names, and their class tests.
  static void registerScreens(PXMScreenRegistry& registry);

  PXMLogAndRegViewController();
  ~PXMLogAndRegViewController() override;

  void setDismissCallBackBlock(DismissBlock block) { dismissBlock_ = std::move(block); }
  const DismissBlock& dismissBlock() const { return dismissBlock_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  kit::StatusBarStyle preferredStatusBarStyle() const override {
    return kit::StatusBarStyle::Default;
  }

  void prepareSwipeGesture();
  std::shared_ptr<kit::Button> buttonOfNormalImg(const std::string& normalImage,
                                                 const std::string& selectedImage);
  void setLineHeight();
  void setNavTitle();
  void loadRightView();
  // Ends editing, hides the loading indicator, reports false to the dismiss callback, then leaves
  // as the base screen does. A downward swipe does the same.
  void backButtonClick() override;
  void clickRegisterButton(kit::Button* sender);
  void clickShowPasBtn(kit::Button* sender);
  void loginButtonClick(kit::Button* sender);
  void changePhoneNumber(kit::TextField* field);
  void changePassword(kit::TextField* field);
  void judgePasswordAndPhoneNum();

  // kit::TextFieldDelegate
  void textFieldDidBeginEditing(kit::TextField* field) override;
  void textFieldDidEndEditing(kit::TextField* field) override;

  // --- The views loadView builds ---
  kit::TextField* phoneOrNickNameFiled() const { return phoneOrNickNameFiled_.get(); }
  kit::TextField* passWordFiled() const { return passWordFiled_.get(); }
  kit::Button* logInButton() const { return logInButton_.get(); }
  kit::View* line1() const { return line1_.get(); }
  kit::View* line2() const { return line2_.get(); }
  kit::LayoutConstraint* line1Constraint() const { return line1Constraint_.get(); }
  kit::LayoutConstraint* line2Constraint() const { return line2Constraint_.get(); }
  // Pushes the password-recovery screen.
  kit::Button* forgetButton() const { return forgetButton_.get(); }
  // Made on first use.
  kit::Button* registerBtn();
  kit::Button* showPawBtn();

 private:
  // The step 1.5 s after a login: the notification, then leaving while still shown.
  void finishLogin();
  // Runs the dismiss callback once per screen.
  void reportDismiss(bool loggedIn);
  // Whether the screen is still on a navigation stack (or presented with one).
  bool isStillShown() const;

  std::shared_ptr<kit::TextField> phoneOrNickNameFiled_;
  std::shared_ptr<kit::TextField> passWordFiled_;
  std::shared_ptr<kit::Button> logInButton_;
  std::shared_ptr<kit::View> line1_;
  std::shared_ptr<kit::View> line2_;
  std::shared_ptr<kit::LayoutConstraint> line1Constraint_;
  std::shared_ptr<kit::LayoutConstraint> line2Constraint_;
  std::shared_ptr<kit::Button> forgetButton_;
  std::shared_ptr<kit::Button> registerBtn_;
  std::shared_ptr<kit::Button> showPawBtn_;
  DismissBlock dismissBlock_;
  bool dismissReported_ = false;
};
