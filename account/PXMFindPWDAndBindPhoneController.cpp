/*
 * Resets a forgotten password: the user enters a phone number, requests a code by message, then
 * submits the code with a new password. loadView builds the rows and hands the views to form_,
 * which judges the buttons, checks the fields and runs the countdown; viewDidLoad adds the timer
 * label, which the countdown needs. isGetCode_ records that a code was sent and its countdown has
 * not ended, and countdownLeft_ carries a running countdown over the page's absence. Request
 * callbacks hold the page strongly, so it lives until they are released.
 */
#include "account/PXMFindPWDAndBindPhoneController.h"

#include <nlohmann/json.hpp>

#include <string>

#include "account/PXMAccountForm.h"
#include "account/PXMLogAndRegStoryboard.h"
#include "api/facade/PXMDBToNetManager.h"
#include "app/controls/UIView+Extend.h"
#include "app/feedback/LoadingClass.h"
#include "util/CoBaseUtils.h"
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

constexpr double kRecoveryTipTop = 84;
constexpr double kRecoveryTipHeight = 30;
constexpr double kRecoveryCommitGap = 40;
constexpr double kRecoveryCommitHeight = 44;

}  // namespace

std::shared_ptr<PXMFindPWDAndBindPhoneController>
PXMFindPWDAndBindPhoneController::forgetPWDAndBindingViewController() {
  // The cast is not checked at run time, so the storyboard has to make this very class under
  // kForgetAndBandingID; another class there would be undefined behaviour.
  return std::static_pointer_cast<PXMFindPWDAndBindPhoneController>(
      PXMLogAndRegStoryboard::instantiateViewControllerWithIdentifier(
          PXMLogAndRegStoryboard::kForgetAndBandingID));
}

PXMFindPWDAndBindPhoneController::PXMFindPWDAndBindPhoneController() = default;
PXMFindPWDAndBindPhoneController::~PXMFindPWDAndBindPhoneController() = default;

// The tip line with the title, the phone, code (with the code button) and new-password rows,
// the submit button.
void PXMFindPWDAndBindPhoneController::loadView() {
  auto root = std::make_shared<kit::View>();
  setView(root);
  using namespace PXMAccountForm;
  tipLabel_ = std::make_shared<kit::Label>();
  tipLabel_->setFont(kit::Font::boldSystemFont(20));
  tipLabel_->setTextColor(kit::Color::rgb(84, 84, 84));
  tipLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(tipLabel_);
  kit::LayoutConstraint::activate({
      tipLabel_->topAnchor().constraintEqualToAnchor(root->topAnchor(), kRecoveryTipTop),
      tipLabel_->leftAnchor().constraintEqualToAnchor(root->leftAnchor(), kSideMargin),
      tipLabel_->rightAnchor().constraintEqualToAnchor(root->rightAnchor(), -kSideMargin),
      tipLabel_->heightAnchor().constraintEqualToConstant(kRecoveryTipHeight),
  });
  phoneNumTF_ = makeField(kPhonePlaceholder, kPhoneTag);
  vertifyCodeTF_ = makeField(kCodePlaceholder, kCodeTag);
  passwordFirst_ = makeField(kPasswordPlaceholder, kPasswordTag);
  line1_ = makeLine();
  line2_ = makeLine();
  line3_ = makeLine();
  getVertifyCodeBtn_ = kit::Button::create();
  getVertifyCodeBtn_->setTitle(std::string(kGetCodeTitle), kit::ControlState::Normal);
  getVertifyCodeBtn_->setTitleColor(codeGrey(), kit::ControlState::Normal);
  getVertifyCodeBtn_->titleLabel()->setFont(kit::Font::systemFont(15));
  getVertifyCodeBtn_->addTarget(this, &PXMFindPWDAndBindPhoneController::getVertifyCodeBtnClick,
                                kit::ControlEvent::TouchUpInside);
  // The rows start 10 points under the tip line, at 84 + 30 + 10 = 124. layoutRows hands back each
  // line's constraint through the pointers, for viewDidLoad to adjust, and returns the last line,
  // under which the submit button is placed.
  kit::View* lastLine = layoutRows(*root,
                                   {Row{phoneNumTF_, line1_, &line1Contraint_, nullptr, {}},
                                    Row{vertifyCodeTF_,
                                        line2_,
                                        &line2Contraint_,
                                        getVertifyCodeBtn_,
                                        {kCodeButtonWidth, kCodeButtonHeight}},
                                    Row{passwordFirst_, line3_, &line3Contraint_, nullptr, {}}},
                                   kRecoveryTipTop + kRecoveryTipHeight + 10);
  commitBtn_ = makeMainButton(kCommitTitle);
  commitBtn_->addTarget(this, &PXMFindPWDAndBindPhoneController::commitBtnClick,
                        kit::ControlEvent::TouchUpInside);
  placeBelow(*root, *commitBtn_, *lastLine, kRecoveryCommitGap, kRecoveryCommitHeight);

  // As delegate the page gets the begin, end and should-change calls of these three fields, and
  // the handlers below count on no other field reporting to it.
  for (kit::TextField* field : {phoneNumTF_.get(), vertifyCodeTF_.get(), passwordFirst_.get()})
    field->setDelegate(kit::Weak<kit::TextFieldDelegate>(this));
  phoneNumTF_->addTarget(this, &PXMFindPWDAndBindPhoneController::changePhoneNumber,
                         kit::ControlEvent::EditingChanged);
  vertifyCodeTF_->addTarget(this, &PXMFindPWDAndBindPhoneController::changeCodeNumber,
                            kit::ControlEvent::EditingChanged);
  passwordFirst_->addTarget(this, &PXMFindPWDAndBindPhoneController::changPassword,
                            kit::ControlEvent::EditingChanged);
  // form_ takes raw pointers; the page's shared members keep the views alive, so replacing one of
  // them means filling form_ again. The timer is not made yet and is added in viewDidLoad.
  form_ = {
      phoneNumTF_.get(), vertifyCodeTF_.get(),     passwordFirst_.get(), line1_.get(), line2_.get(),
      line3_.get(),      getVertifyCodeBtn_.get(), commitBtn_.get(),     nullptr};
}

void PXMFindPWDAndBindPhoneController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  kit::KeyboardManager::sharedManager().setEnabled(true);
  navigationItem().setTitle(kTitle);
  getVertifyCodeBtn_->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Right);
  // The code button starts disabled; each edit of the phone number has form_ judge it again.
  getVertifyCodeBtn_->setEnabled(false);
  tipLabel_->setText(kTitle);
  timerLabel_ = std::make_shared<PXMTimerLabel>(
      kit::Rect{0, 0, kCodeButtonWidth, kCodeButtonHeight}, PXMTimerLabelType::Timer);
  timerLabel_->setDelegate(kit::Weak<PXMTimerLabelDelegate>(this));
  timerLabel_->setTextColor(PXMAccountForm::codeGrey());
  timerLabel_->setFont(kit::Font::systemFont(15));
  timerLabel_->setBackgroundColor(kit::Color::whiteColor());
  timerLabel_->setTextAlignment(kit::TextAlignment::Right);
  // Has to be set before a countdown can start or resume, since form_ drives the timer label
  // through this pointer.
  form_.timer = timerLabel_.get();
  setTextFieldView();
  for (auto* c : {line1Contraint_.get(), line2Contraint_.get(), line3Contraint_.get()})
    c->setConstant(PXMAccountForm::kHairline);
}

void PXMFindPWDAndBindPhoneController::setTextFieldView() {
  using namespace PXMAccountForm;
  phoneNumTF_->setLeftView(buttonOfNormalImg(kPhoneIconNormal, kPhoneIconSelected));
  phoneNumTF_->setLeftViewMode(kit::TextFieldViewMode::Always);
  vertifyCodeTF_->setLeftView(buttonOfNormalImg(kNoteIconNormal, kNoteIconSelected));
  vertifyCodeTF_->setLeftViewMode(kit::TextFieldViewMode::Always);
  passwordFirst_->setLeftView(buttonOfNormalImg(kLockIconNormal, kLockIconSelected));
  passwordFirst_->setLeftViewMode(kit::TextFieldViewMode::Always);
  // Called for its effect: it fills showPasBtn_, which the next step passes on as a shared
  // pointer.
  showPasBtn();
  passwordFirst_->setRightView(showPasBtn_);
  passwordFirst_->setRightViewMode(kit::TextFieldViewMode::Always);
}

std::shared_ptr<kit::Button> PXMFindPWDAndBindPhoneController::buttonOfNormalImg(
    const std::string& normalImage, const std::string& selectedImage) {
  return PXMAccountForm::iconButton(normalImage, selectedImage);
}

kit::Button* PXMFindPWDAndBindPhoneController::showPasBtn() {
  if (!showPasBtn_) {
    auto image = kit::Image::named(PXMAccountForm::kShowPasswordNormalImage);
    // When the image can't be found the button gets a zero size instead of reading through a null
    // pointer.
    const kit::Size size = image ? image->size() : kit::Size{};
    showPasBtn_ = PXMAccountForm::showPasswordButton(size.width, size.height);
    showPasBtn_->addTarget(this, &PXMFindPWDAndBindPhoneController::handleClickShowBtn,
                           kit::ControlEvent::TouchUpInside);
  }
  return showPasBtn_.get();
}

void PXMFindPWDAndBindPhoneController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  view()->setBackgroundColor(kit::Color::whiteColor());
  // Submit is disabled at each appearance, whatever the fields hold; the next edit in one of them
  // judges it again through judgeSubmit().
  commitBtn_->setEnabled(false);
  timerLabel_->setTextColor(PXMAccountForm::codeGrey());
  getVertifyCodeBtn_->setTitleColor(PXMAccountForm::codeGrey(), kit::ControlState::Normal);
  // Runs when the last disappearance left a countdown to pick up; otherwise the code button and
  // timer stay as they are.
  if (countdownLeft_) checkRegetVertifyCode();
}

void PXMFindPWDAndBindPhoneController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  // form_ is told whether a code is out, and its answer decides whether the next appearance
  // resumes the countdown.
  countdownLeft_ = form_.leave(isGetCode_);
}

void PXMFindPWDAndBindPhoneController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  phoneNumTF_->becomeFirstResponder();
}

void PXMFindPWDAndBindPhoneController::commitBtnClick(kit::Button* sender) {
  if (checkAllTextFiled()) findPassword(sender);
}

void PXMFindPWDAndBindPhoneController::findPassword(kit::Button* sender) {
  // Blocks a second submission while this one is open. A failed reply enables the button again;
  // after a successful one it stays disabled, as the page is popped.
  sender->setEnabled(false);
  auto self = shared<PXMFindPWDAndBindPhoneController>();
  PXMDBToNetManager::forgetPassword(
      {{"phone", phoneNumTF_->text()},
       {"password", passwordFirst_->text()},
       {"sms_check_code", vertifyCodeTF_->text()}},
      [self](bool success, std::optional<std::string>) {
        // The two callbacks share the work: this one acts on failure and the next one on success,
        // so each returns at once in the other's case.
        if (success) return;
        self->commitBtn_->setEnabled(true);
        LoadingClass::shared().showContent(kWrongCodeText, 1);
      },
      [self](bool success, std::optional<std::string>) {
        if (!success) return;
        // The page may have left its navigation stack by the time the reply comes, in which case
        // there is nothing to pop.
        if (kit::NavigationController* nav = self->navigationController())
          nav->popToRootViewController(true);
      });
}

void PXMFindPWDAndBindPhoneController::handleClickShowBtn(kit::Button* sender) {
  // The selected state means the password is readable. The old state is read before the flip: a
  // tap on an unselected button sets secure entry to false and then selects it. Flipping first
  // would turn the meaning round.
  passwordFirst_->setSecureTextEntry(sender->isSelected());
  sender->setSelected(!sender->isSelected());
}

void PXMFindPWDAndBindPhoneController::getVertifyCodeBtnClick(kit::Button* sender) {
  // A number that fails the check sends nothing and leaves the button enabled, so the user can
  // correct it and tap again.
  if (!CoBaseUtils::isChinaPhoneNumber(phoneNumTF_->text())) {
    LoadingClass::shared().showContent(PXMAccountForm::kBadPhoneText, 1);
    return;
  }
  // Disabled from the tap on, so one tap makes one request. A failure enables it again in the
  // reply; after a success it is left to form_ and the countdown.
  sender->setEnabled(false);
  LoadingClass::shared().showWaitingCircle();
  auto self = shared<PXMFindPWDAndBindPhoneController>();
  std::shared_ptr<kit::Button> button = getVertifyCodeBtn_;
  PXMDBToNetManager::requestGetVerificationCode(
      {{"type", "2"}, {"phone", phoneNumTF_->text()}},
      [self, button](bool success, std::optional<std::string> message) {
        // The waiting circle is taken down first, on success and failure alike, before either
        // shows its text.
        LoadingClass::shared().hideLoading();
        if (success) {
          // Set before the countdown starts, so that an edit of the phone number from here on is
          // judged with a code already sent.
          self->isGetCode_ = true;
          self->timerLabel_->setTextColor(PXMAccountForm::codeGrey());
          LoadingClass::shared().showContent(PXMAccountForm::kCodeSentText, 1);
          self->timerLabelStart();
          return;
        }
        self->isGetCode_ = false;
        // A failure without a message shows no text; the button is enabled again either way.
        if (message) LoadingClass::shared().showContent(*message, 1);
        button->setEnabled(true);
      });
}

void PXMFindPWDAndBindPhoneController::timerLabelStart() {
  form_.startCountdown(PXMAccountForm::kCountdownSeconds);
}

// The two delegate overloads differ just in the trailing type. This one empties the button's
// title, so that it doesn't show along with the timer label; the one without the type ends the
// countdown.
void PXMFindPWDAndBindPhoneController::timerLabel(PXMTimerLabel*, double, PXMTimerLabelType) {
  getVertifyCodeBtn_->setTitle(std::string(), kit::ControlState::Normal);
}

void PXMFindPWDAndBindPhoneController::timerLabel(PXMTimerLabel*, double) {
  form_.endCountdown();
  // With the flag cleared, later edits of the phone number are judged as if no code had been
  // requested, and a disappearance passes false to leave().
  isGetCode_ = false;
}

void PXMFindPWDAndBindPhoneController::checkRegetVertifyCode() {
  // Cleared first, so a countdown left behind is picked up once and not again at the following
  // appearance.
  countdownLeft_ = false;
  timerLabel_->setBackgroundColor(kit::Color::whiteColor());
  // Time has passed while the page was away, so form_ decides anew whether the code still counts
  // as sent, and its answer replaces the old flag.
  isGetCode_ = form_.resume();
}

bool PXMFindPWDAndBindPhoneController::checkAllTextFiled() {
  return form_.checkFields();
}

bool PXMFindPWDAndBindPhoneController::textFieldShouldChangeCharactersInRange(
    kit::TextField* field, kit::TextRange range, const std::string& replacement) {
  // Asked before the text changes. A refused edit leaves the field as it was, so the change
  // handlers below work on accepted text.
  return PXMAccountForm::shouldChange(*field, range, replacement);
}

void PXMFindPWDAndBindPhoneController::changePhoneNumber(kit::TextField*) {
  // The phone number bears on both buttons, so both are judged; the code and password handlers
  // judge submit alone.
  judgePasswordAndPhoneNum();
  form_.judgeCodeButton(isGetCode_);
}

void PXMFindPWDAndBindPhoneController::changeCodeNumber(kit::TextField*) {
  judgePasswordAndPhoneNum();
}
void PXMFindPWDAndBindPhoneController::changPassword(kit::TextField*) {
  judgePasswordAndPhoneNum();
}
void PXMFindPWDAndBindPhoneController::judgePasswordAndPhoneNum() {
  form_.judgeSubmit();
}

void PXMFindPWDAndBindPhoneController::textFieldDidBeginEditing(kit::TextField* field) {
  // The line is dereferenced without a check, so the field must be one that form_ knows. That
  // holds as long as the page is delegate of just the three fields given to form_ in loadView.
  PXMAccountForm::fieldDidBeginEditing(*field, *form_.lineOf(field));
}

void PXMFindPWDAndBindPhoneController::textFieldDidEndEditing(kit::TextField* field) {
  PXMAccountForm::fieldDidEndEditing(*field, *form_.lineOf(field));
}
