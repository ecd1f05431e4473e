/*
 * Runs the registration form: phone number, SMS code, password and consent to the agreement.
 * loadView() builds the controls and gives raw pointers to them to form_, which does the field
 * checks, button states and countdown; viewDidLoad() then adds the timer label. Consent is kept in
 * the user defaults and not in a member, so the check box, the register button and
 * checkAllInfoIsDone() all go by that stored value. isGetCode_ records that a code was sent and
 * its countdown has not ended, and countdownLeft_ carries an unfinished countdown across the page
 * being hidden and shown again.
 */
#include "account/PXMRegisterViewController.h"

#include <nlohmann/json.hpp>

#include <string>

#include "account/PXMAccountForm.h"
#include "account/PXMAgreementViewController.h"
#include "api/facade/PXMDBToNetManager.h"
#include "app/controls/UIView+Extend.h"
#include "app/feedback/LoadingClass.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/CoBaseUtils.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Text.h"
#include "kit/core/UserDefaults.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/KeyboardManager.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TextField.h"

namespace {

constexpr double kRegisterFirstRowTop = 94;
constexpr double kRegisterAgreementGap = 16;
constexpr double kRegisterAgreementHeight = 24;
constexpr double kRegisterRegisterGap = 24;
constexpr double kRegisterButtonHeight = 44;

}  // namespace

PXMRegisterViewController::PXMRegisterViewController() = default;
PXMRegisterViewController::~PXMRegisterViewController() = default;

// Phone, code (with the code button at its right end) and password
// rows, the agreement control, the register button.
void PXMRegisterViewController::loadView() {
  auto root = std::make_shared<kit::View>();
  setView(root);
  using namespace PXMAccountForm;
  phoneNumber_ = makeField(kPhonePlaceholder, kPhoneTag);
  verificationCode_ = makeField(kCodePlaceholder, kCodeTag);
  passWordFirst_ = makeField(kPasswordPlaceholder, kPasswordTag);
  line1_ = makeLine();
  line2_ = makeLine();
  line3_ = makeLine();
  getCodeButton_ = kit::Button::create();
  getCodeButton_->setTitle(std::string(kGetCodeTitle), kit::ControlState::Normal);
  getCodeButton_->setTitleColor(codeGrey(), kit::ControlState::Normal);
  getCodeButton_->titleLabel()->setFont(kit::Font::systemFont(15));
  getCodeButton_->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Right);
  getCodeButton_->addTarget(this, &PXMRegisterViewController::getCodeButtonClick,
                            kit::ControlEvent::TouchUpInside);
  // Stacks the three rows and hands back the last line, which the agreement control is placed
  // under. It also receives the addresses of the three constraint members, which viewDidLoad()
  // uses later to set the line thickness.
  kit::View* lastLine = layoutRows(*root,
                                   {Row{phoneNumber_, line1_, &line1Xonstraint_, nullptr, {}},
                                    Row{verificationCode_,
                                        line2_,
                                        &line2Constraint_,
                                        getCodeButton_,
                                        {kCodeButtonWidth, kCodeButtonHeight}},
                                    Row{passWordFirst_, line3_, &line3Constraint_, nullptr, {}}},
                                   kRegisterFirstRowTop);

  // One button serves as both check box and link: its selected image stands for consent, and
  // readProvisionButtonClick() decides between clearing it and opening the agreement.
  agreeSeverButton_ = kit::Button::create();
  agreeSeverButton_->setImage(kit::Image::named(kAgreeNormalImage), kit::ControlState::Normal);
  agreeSeverButton_->setImage(kit::Image::named(kAgreeSelectedImage), kit::ControlState::Selected);
  agreeSeverButton_->setTitle(std::string(kAgreementTitle), kit::ControlState::Normal);
  agreeSeverButton_->setTitleColor(codeGrey(), kit::ControlState::Normal);
  agreeSeverButton_->titleLabel()->setFont(kit::Font::systemFont(13));
  agreeSeverButton_->setTitleEdgeInsets({0, 6, 0, 0});
  agreeSeverButton_->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
  agreeSeverButton_->setAdjustsImageWhenHighlighted(false);
  agreeSeverButton_->addTarget(this, &PXMRegisterViewController::readProvisionButtonClick,
                               kit::ControlEvent::TouchUpInside);
  placeBelow(*root, *agreeSeverButton_, *lastLine, kRegisterAgreementGap, kRegisterAgreementHeight);

  registerButton_ = makeMainButton(kRegisterTitle);
  registerButton_->addTarget(this, &PXMRegisterViewController::registerButtonClick,
                             kit::ControlEvent::TouchUpInside);
  placeBelow(*root, *registerButton_, *agreeSeverButton_, kRegisterRegisterGap,
             kRegisterButtonHeight);

  // The page owns the fields, so they refer back to it weakly. The same three fields are the ones
  // form_ knows, which the editing callbacks at the end depend on.
  for (kit::TextField* field : {phoneNumber_.get(), verificationCode_.get(), passWordFirst_.get()})
    field->setDelegate(kit::Weak<kit::TextFieldDelegate>(this));
  phoneNumber_->addTarget(this, &PXMRegisterViewController::changePhoneNumber,
                          kit::ControlEvent::EditingChanged);
  verificationCode_->addTarget(this, &PXMRegisterViewController::changeCodeNumber,
                               kit::ControlEvent::EditingChanged);
  passWordFirst_->addTarget(this, &PXMRegisterViewController::changePassword,
                            kit::ControlEvent::EditingChanged);
  // These are plain pointers into controls owned by the page's members, so replacing one of those
  // members means filling form_ again. The timer label does not exist yet; setTimeLabelAttribute()
  // supplies it.
  form_ = {phoneNumber_.get(),
           verificationCode_.get(),
           passWordFirst_.get(),
           line1_.get(),
           line2_.get(),
           line3_.get(),
           getCodeButton_.get(),
           registerButton_.get(),
           nullptr};
}

void PXMRegisterViewController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  kit::KeyboardManager::sharedManager().setEnabled(true);
  setTimeLabelAttribute();
  view()->setBackgroundColor(kit::Color::whiteColor());
  navigationItem().setTitle(kTitle);
  getCodeButton_->setEnabled(false);
  // Stores consent as given each time the page is loaded. No check box is passed here;
  // viewWillAppear() reads the stored value and ticks the control from it.
  didSelectedCheckBox(nullptr, true);
  setTextFiledView();
  for (auto* c : {line1Xonstraint_.get(), line2Constraint_.get(), line3Constraint_.get()})
    c->setConstant(PXMAccountForm::kHairline);
}

void PXMRegisterViewController::setTimeLabelAttribute() {
  // Takes the code button's size, since it stands in for that button while the countdown runs.
  timeLabel_ = std::make_shared<PXMTimerLabel>(kit::Rect{0, 0, kCodeButtonWidth, kCodeButtonHeight},
                                               PXMTimerLabelType::Timer);
  timeLabel_->setDelegate(kit::Weak<PXMTimerLabelDelegate>(this));
  timeLabel_->setTextColor(PXMAccountForm::codeGrey());
  timeLabel_->setFont(kit::Font::systemFont(15));
  timeLabel_->setBackgroundColor(kit::Color::whiteColor());
  timeLabel_->setTextAlignment(kit::TextAlignment::Right);
  // form_ must have the timer before startCountdown() or resume() is called.
  form_.timer = timeLabel_.get();
}

void PXMRegisterViewController::setTextFiledView() {
  using namespace PXMAccountForm;
  phoneNumber_->setLeftView(buttonOfNormalImg(kPhoneIconNormal, kPhoneIconSelected));
  phoneNumber_->setLeftViewMode(kit::TextFieldViewMode::Always);
  verificationCode_->setLeftView(buttonOfNormalImg(kNoteIconNormal, kNoteIconSelected));
  verificationCode_->setLeftViewMode(kit::TextFieldViewMode::Always);
  passWordFirst_->setLeftView(buttonOfNormalImg(kLockIconNormal, kLockIconSelected));
  passWordFirst_->setLeftViewMode(kit::TextFieldViewMode::Always);
  // Called for its side effect of creating the button, which the next line uses through the
  // member.
  showPasButton();
  passWordFirst_->setRightView(showPasButton_);
  passWordFirst_->setRightViewMode(kit::TextFieldViewMode::Always);
}

std::shared_ptr<kit::Button> PXMRegisterViewController::buttonOfNormalImg(
    const std::string& normalImage, const std::string& selectedImage) {
  return PXMAccountForm::iconButton(normalImage, selectedImage);
}

kit::Button* PXMRegisterViewController::showPasButton() {
  if (!showPasButton_) {
    showPasButton_ = PXMAccountForm::showPasswordButton(kShowPasswordSize, kShowPasswordSize);
    showPasButton_->addTarget(this, &PXMRegisterViewController::clickShowBtn,
                              kit::ControlEvent::TouchUpInside);
  }
  return showPasButton_.get();
}

void PXMRegisterViewController::getCodeButtonClick(kit::Button* sender) {
  // A number that fails the check ends here, before the button is disabled or a request is made.
  if (!CoBaseUtils::isChinaPhoneNumber(phoneNumber_->text())) {
    LoadingClass::shared().showContent(PXMAccountForm::kBadPhoneText, 1);
    return;
  }
  LoadingClass::shared().showWaitingCircle();
  // Disabled before the request goes out, so a second press cannot ask for another code. A failed
  // reply enables it again; after a successful one the countdown takes over.
  sender->setEnabled(false);
  // A strong reference, so the page lives until the reply has been handled even if the user has
  // left it.
  auto self = shared<PXMRegisterViewController>();
  std::shared_ptr<kit::Button> button = getCodeButton_;
  PXMDBToNetManager::requestGetVerificationCode(
      {{"type", "1"}, {"phone", phoneNumber_->text()}},
      [self, button](bool success, std::optional<std::string> message) {
        LoadingClass::shared().hideLoading();
        if (success) {
          self->timerLabelStart();
          LoadingClass::shared().showContent(PXMAccountForm::kCodeSentText, 1, self->view().get());
          // From now until the countdown ends, judgeCodeButton() and leave() are told that a code
          // is outstanding.
          self->isGetCode_ = true;
          self->timeLabel_->setTextColor(PXMAccountForm::codeGrey());
          button->setTitleColor(PXMAccountForm::codeGrey(), kit::ControlState::Normal);
          return;
        }
        // A failure without a message shows nothing, but the button is enabled again either way.
        if (message) LoadingClass::shared().showContent(*message, 1, self->view().get());
        button->setEnabled(true);
        self->isGetCode_ = false;
      });
}

void PXMRegisterViewController::timerLabelStart() {
  form_.startCountdown(PXMAccountForm::kCountdownSeconds);
}

void PXMRegisterViewController::timerLabel(PXMTimerLabel*, double, PXMTimerLabelType) {
  // Blanks the title as the timer counts, so that the button's text does not show together with
  // the remaining time.
  getCodeButton_->setTitle(std::string(), kit::ControlState::Normal);
}

void PXMRegisterViewController::timerLabel(PXMTimerLabel*, double) {
  // The form ends its countdown first; clearing the flag then tells later phone number edits that
  // no code is outstanding.
  form_.endCountdown();
  isGetCode_ = false;
}

void PXMRegisterViewController::registerButtonClick(kit::Button* sender) {
  if (!checkAllInfoIsDone()) return;
  // Blocks a second submission while this one is running. Both callbacks enable the button again,
  // so neither outcome leaves it stuck.
  sender->setEnabled(false);
  auto self = shared<PXMRegisterViewController>();
  PXMDBToNetManager::userRegister(
      {{"phone", phoneNumber_->text()},
       {"password", passWordFirst_->text()},
       {"sms_check_code", verificationCode_->text()}},
      [self](bool success, std::optional<std::string> message) {
        self->registerButton_->setEnabled(true);
        // This first callback only reports a failure. Leaving the page is left to the second one,
        // which acts on success alone.
        if (!success && message) LoadingClass::shared().showContent(*message, 1);
      },
      [self](bool success, std::optional<std::string>) {
        self->registerButton_->setEnabled(true);
        if (!success) return;
        // Posted before the pop, so observers are told while this page is still on the stack.
        // Popping to the root removes the pages beneath this one too.
        kit::NotificationCenter::defaultCenter().post(kPXMUserHeadImageResetNotifaction);
        if (kit::NavigationController* nav = self->navigationController())
          nav->popToRootViewController(true);
      });
}

void PXMRegisterViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  view()->setBackgroundColor(kit::Color::whiteColor());
  // A starting value only: checkagreeSeverButtonStatus() below works out the real state from the
  // fields and the stored consent.
  registerButton_->setEnabled(false);
  timeLabel_->setTextColor(PXMAccountForm::codeGrey());
  getCodeButton_->setTitleColor(PXMAccountForm::codeGrey(), kit::ControlState::Normal);
  checkagreeSeverButtonStatus();
  // True only when the page was last hidden with a countdown unfinished, for instance by opening
  // the agreement page while waiting for the code.
  if (countdownLeft_) checkRegetVertifyCode();
}

void PXMRegisterViewController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  // Hands the countdown over to the form and remembers whether there is one to resume at the next
  // appearance.
  countdownLeft_ = form_.leave(isGetCode_);
}

void PXMRegisterViewController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  phoneNumber_->becomeFirstResponder();
}

void PXMRegisterViewController::checkRegetVertifyCode() {
  // Cleared first, so one interruption is resumed once. What resume() returns becomes the new
  // isGetCode_, because the countdown may have run out while the page was hidden.
  countdownLeft_ = false;
  isGetCode_ = form_.resume();
}

void PXMRegisterViewController::checkagreeSeverButtonStatus() {
  // The stored value is written back unchanged by the call; the purpose is to tick the control and
  // re-evaluate the register button.
  didSelectedCheckBox(agreeSeverButton_.get(),
                      kit::UserDefaults::standard().boolForKey(kAgreeSeverButtonStatusKey));
}

void PXMRegisterViewController::didSelectedCheckBox(kit::Button* checkBox, bool checked) {
  registerButton_->setEnabled(true);
  if (checkBox) checkBox->setSelected(checked);
  // Has to come before checkAllInfoIsDone(), which reads consent from the defaults and not from
  // the control. Written after it, clearing the box would leave the button judged by the old
  // value.
  kit::UserDefaults::standard().setBool(kAgreeSeverButtonStatusKey, checked);
  registerButton_->setEnabled(checkAllInfoIsDone());
}

void PXMRegisterViewController::readProvisionButtonClick(kit::Button* sender) {
  // Clearing the box takes effect at once. Ticking it also opens the agreement, and on return
  // viewWillAppear() reads the stored consent and restores the tick.
  if (sender->isSelected()) {
    didSelectedCheckBox(sender, false);
    return;
  }
  if (kit::NavigationController* nav = navigationController())
    nav->pushViewController(std::make_shared<PXMAgreementViewController>(), true);
  didSelectedCheckBox(sender, true);
}

void PXMRegisterViewController::clickShowBtn(kit::Button* sender) {
  // Uses the state from before the flip. Unselected means the password is hidden: the first press
  // turns secure entry off and selects the button, and the second reverses both.
  passWordFirst_->setSecureTextEntry(sender->isSelected());
  sender->setSelected(!sender->isSelected());
}

bool PXMRegisterViewController::checkAllInfoIsDone() {
  // The fields are checked first, so the request to agree appears only once they pass.
  // didSelectedCheckBox() calls this too, so that message can appear without the register button
  // being pressed.
  if (!form_.checkFields()) return false;
  if (!kit::UserDefaults::standard().boolForKey(kAgreeSeverButtonStatusKey)) {
    LoadingClass::shared().showContent(kAgreeText, 1);
    return false;
  }
  return true;
}

bool PXMRegisterViewController::textFieldShouldChangeCharactersInRange(
    kit::TextField* field, kit::TextRange range, const std::string& replacement) {
  return PXMAccountForm::shouldChange(*field, range, replacement);
}

void PXMRegisterViewController::changePhoneNumber(kit::TextField*) {
  judgePasswordAndPhoneNum();
  // Only the phone number bears on the code button, so the other two fields skip this step. The
  // flag lets the form take a running countdown into account.
  form_.judgeCodeButton(isGetCode_);
}

void PXMRegisterViewController::changeCodeNumber(kit::TextField*) {
  judgePasswordAndPhoneNum();
}
void PXMRegisterViewController::changePassword(kit::TextField*) {
  judgePasswordAndPhoneNum();
}
void PXMRegisterViewController::judgePasswordAndPhoneNum() {
  form_.judgeSubmit();
}

void PXMRegisterViewController::textFieldDidBeginEditing(kit::TextField* field) {
  // The result of lineOf() is dereferenced without a test, so a field may have this page as its
  // delegate only if form_ holds a line for it.
  PXMAccountForm::fieldDidBeginEditing(*field, *form_.lineOf(field));
}

void PXMRegisterViewController::textFieldDidEndEditing(kit::TextField* field) {
  PXMAccountForm::fieldDidEndEditing(*field, *form_.lineOf(field));
}
