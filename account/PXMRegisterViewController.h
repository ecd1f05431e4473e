#pragma once

#include <memory>
#include <string>

#include "account/PXMAccountForm.h"
#include "app/base/PXMBaseViewController.h"
#include "app/controls/PXMTimerLabel.h"

namespace kit {
class Button;
class LayoutConstraint;
class TextField;
class View;
}  // namespace kit

// The registration screen "注册" (identifier "registerID" of PXMLogAndRegStoryboard), pushed by
// the login screen's "注册": the user asks for an SMS code, types it and a password, agrees to
// the user service agreement and registers; the server's reply logs the user in automatically
// and the screen returns to the first screen of its navigation stack.
//
// Every new screen starts with the agreement ticked ("kAgreeSeverButtonStatusKey"). A code
// request starts a 60-second countdown on the code button; when the screen is left during it
// (the agreement page) the seconds left are stored with the time, and when it comes back the
// countdown goes on with the seconds still to run, or the button offers "重新获取" when none
// are left. The password is sent in clear inside the encrypted envelope, never logged or
// stored. Main thread only.
class PXMRegisterViewController : public PXMBaseViewController, public PXMTimerLabelDelegate {
 public:
  static constexpr const char* kTitle = "注册";
  static constexpr const char* kRegisterTitle = "注册";
  static constexpr const char* kAgreementTitle = "我已阅读并同意《用户服务协议》";
  static constexpr const char* kPhonePlaceholder = "请输入手机号";
  static constexpr const char* kCodePlaceholder = "请输入验证码";
  static constexpr const char* kPasswordPlaceholder = "请输入6-16位字母/数字密码";
  static constexpr const char* kAgreeText = "请同意注册协议";
  static constexpr const char* kAgreeSeverButtonStatusKey = "kAgreeSeverButtonStatusKey";
  static constexpr const char* kAgreeNormalImage = "account_btn_agree_nor";
  static constexpr const char* kAgreeSelectedImage = "account_btn_agree_sel";
  static constexpr double kCodeButtonWidth = 140;
  static constexpr double kCodeButtonHeight = 38.5;
  static constexpr double kShowPasswordSize = 42;

  PXMRegisterViewController();
  ~PXMRegisterViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidAppear(bool animated) override;
  kit::StatusBarStyle preferredStatusBarStyle() const override {
    return kit::StatusBarStyle::Default;
  }

  void setTimeLabelAttribute();
  void setTextFiledView();
  std::shared_ptr<kit::Button> buttonOfNormalImg(const std::string& normalImage,
                                                 const std::string& selectedImage);
  void getCodeButtonClick(kit::Button* sender);
  void timerLabelStart();
  void registerButtonClick(kit::Button* sender);
  void checkagreeSeverButtonStatus();
  // Goes on with a countdown the screen left behind (see the class comment).
  void checkRegetVertifyCode();
  void didSelectedCheckBox(kit::Button* checkBox, bool checked);
  void readProvisionButtonClick(kit::Button* sender);
  void clickShowBtn(kit::Button* sender);
  bool checkAllInfoIsDone();
  void changePhoneNumber(kit::TextField* field);
  void changeCodeNumber(kit::TextField* field);
  void changePassword(kit::TextField* field);
  void judgePasswordAndPhoneNum();

  // PXMTimerLabelDelegate
  void timerLabel(PXMTimerLabel* label, double finshedCountDownTimerWithTime) override;
  void timerLabel(PXMTimerLabel* label, double countingTo, PXMTimerLabelType timertype) override;

  // kit::TextFieldDelegate
  bool textFieldShouldChangeCharactersInRange(kit::TextField* field, kit::TextRange range,
                                              const std::string& replacement) override;
  void textFieldDidBeginEditing(kit::TextField* field) override;
  void textFieldDidEndEditing(kit::TextField* field) override;

  // --- The views loadView builds ---
  kit::TextField* phoneNumber() const { return phoneNumber_.get(); }
  kit::TextField* verificationCode() const { return verificationCode_.get(); }
  kit::TextField* passWordFirst() const { return passWordFirst_.get(); }
  kit::Button* getCodeButton() const { return getCodeButton_.get(); }
  kit::Button* agreeSeverButton() const { return agreeSeverButton_.get(); }
  kit::Button* registerButton() const { return registerButton_.get(); }
  kit::View* line1() const { return line1_.get(); }
  kit::View* line2() const { return line2_.get(); }
  kit::View* line3() const { return line3_.get(); }
  kit::LayoutConstraint* line1Xonstraint() const { return line1Xonstraint_.get(); }
  kit::LayoutConstraint* line2Constraint() const { return line2Constraint_.get(); }
  kit::LayoutConstraint* line3Constraint() const { return line3Constraint_.get(); }
  PXMTimerLabel* timeLabel() const { return timeLabel_.get(); }
  kit::Button* showPasButton();
  bool isGetCode() const { return isGetCode_; }

 private:
  std::shared_ptr<kit::TextField> phoneNumber_;
  std::shared_ptr<kit::TextField> verificationCode_;
  std::shared_ptr<kit::TextField> passWordFirst_;
  std::shared_ptr<kit::Button> getCodeButton_;
  std::shared_ptr<kit::Button> agreeSeverButton_;
  std::shared_ptr<kit::Button> registerButton_;
  std::shared_ptr<PXMTimerLabel> timeLabel_;
  std::shared_ptr<kit::Button> showPasButton_;
  std::shared_ptr<kit::View> line1_;
  std::shared_ptr<kit::View> line2_;
  std::shared_ptr<kit::View> line3_;
  std::shared_ptr<kit::LayoutConstraint> line1Xonstraint_;
  std::shared_ptr<kit::LayoutConstraint> line2Constraint_;
  std::shared_ptr<kit::LayoutConstraint> line3Constraint_;
  PXMAccountForm::CodeForm form_;
  bool isGetCode_ = false;
  // A countdown was left behind when the screen disappeared.
  bool countdownLeft_ = false;
};
