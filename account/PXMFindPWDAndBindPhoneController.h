#pragma once

#include <memory>
#include <string>

#include "account/PXMAccountForm.h"
#include "app/base/PXMBaseViewController.h"
#include "app/controls/PXMTimerLabel.h"

namespace kit {
class Button;
class Label;
class LayoutConstraint;
class TextField;
class View;
}  // namespace kit

// The password-recovery screen "找回密码" (identifier "forgetAndBandingSB" of
// PXMLogAndRegStoryboard), pushed by the login screen's "忘记密码": the user asks for
// an SMS code, types it and a new password; the server's reply logs the user in and the screen
// returns to the first screen of its navigation stack. Every refusal reads "验证码错误", so the
// screen never tells whether a number has an account.
//
// The countdown of a code request goes on when the screen comes back during it, as on the
// registration screen (the same stored keys). The password is sent in clear inside the
// encrypted envelope, never logged or stored. Main thread only.
class PXMFindPWDAndBindPhoneController : public PXMBaseViewController,
                                         public PXMTimerLabelDelegate {
 public:
  static constexpr const char* kTitle = "找回密码";
  static constexpr const char* kCommitTitle = "确定";
  static constexpr const char* kPhonePlaceholder = "请输入手机号";
  static constexpr const char* kCodePlaceholder = "请输入验证码";
  static constexpr const char* kPasswordPlaceholder = "请输入6-16位字母/数字新密码";
  static constexpr const char* kWrongCodeText = "验证码错误";
  static constexpr double kCodeButtonWidth = 140;
  static constexpr double kCodeButtonHeight = 30;

  // A new screen, made by PXMLogAndRegStoryboard under "forgetAndBandingSB".
  static std::shared_ptr<PXMFindPWDAndBindPhoneController> forgetPWDAndBindingViewController();

  PXMFindPWDAndBindPhoneController();
  ~PXMFindPWDAndBindPhoneController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidAppear(bool animated) override;
  kit::StatusBarStyle preferredStatusBarStyle() const override {
    return kit::StatusBarStyle::Default;
  }

  void setTextFieldView();
  std::shared_ptr<kit::Button> buttonOfNormalImg(const std::string& normalImage,
                                                 const std::string& selectedImage);
  void commitBtnClick(kit::Button* sender);
  void findPassword(kit::Button* sender);
  void handleClickShowBtn(kit::Button* sender);
  void getVertifyCodeBtnClick(kit::Button* sender);
  void timerLabelStart();
  // Goes on with a countdown the screen left behind.
  void checkRegetVertifyCode();
  bool checkAllTextFiled();
  void changePhoneNumber(kit::TextField* field);
  void changeCodeNumber(kit::TextField* field);
  void changPassword(kit::TextField* field);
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
  kit::Label* tipLabel() const { return tipLabel_.get(); }
  kit::TextField* phoneNumTF() const { return phoneNumTF_.get(); }
  kit::TextField* vertifyCodeTF() const { return vertifyCodeTF_.get(); }
  kit::TextField* passwordFirst() const { return passwordFirst_.get(); }
  kit::Button* commitBtn() const { return commitBtn_.get(); }
  kit::Button* getVertifyCodeBtn() const { return getVertifyCodeBtn_.get(); }
  kit::View* line1() const { return line1_.get(); }
  kit::View* line2() const { return line2_.get(); }
  kit::View* line3() const { return line3_.get(); }
  kit::LayoutConstraint* line1Contraint() const { return line1Contraint_.get(); }
  kit::LayoutConstraint* line2Contraint() const { return line2Contraint_.get(); }
  kit::LayoutConstraint* line3Contraint() const { return line3Contraint_.get(); }
  PXMTimerLabel* timerLabel() const { return timerLabel_.get(); }
  kit::Button* showPasBtn();
  bool isGetCode() const { return isGetCode_; }

 private:
  std::shared_ptr<kit::Label> tipLabel_;
  std::shared_ptr<kit::TextField> phoneNumTF_;
  std::shared_ptr<kit::TextField> vertifyCodeTF_;
  std::shared_ptr<kit::TextField> passwordFirst_;
  std::shared_ptr<kit::Button> commitBtn_;
  std::shared_ptr<kit::Button> getVertifyCodeBtn_;
  std::shared_ptr<kit::Button> showPasBtn_;
  std::shared_ptr<kit::View> line1_;
  std::shared_ptr<kit::View> line2_;
  std::shared_ptr<kit::View> line3_;
  std::shared_ptr<kit::LayoutConstraint> line1Contraint_;
  std::shared_ptr<kit::LayoutConstraint> line2Contraint_;
  std::shared_ptr<kit::LayoutConstraint> line3Contraint_;
  std::shared_ptr<PXMTimerLabel> timerLabel_;
  PXMAccountForm::CodeForm form_;
  bool isGetCode_ = false;
  bool countdownLeft_ = false;
};
